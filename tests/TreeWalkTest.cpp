// The walks that take their slots from the slot table, against the hand-written walks they replaced
// (kept here as they were), on random trees over random rectangles: the same nodes in the same order
// with the same places bit for bit, the same counts, and the exact form reading every node back into
// the slot it was written from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BitStreamTrees.h"
#include "CompactFlatFunction.h"
#include "TreeSlots.h"
#include "cf/Function.h"
#include "cf/Nodes.h"

namespace {

using Root = LUMCompactFunctionImp;

// Random trees over random rectangles: five levels, every slot of the root filled with chance 0.9
// and every child below with chance 0.45.
class RandomTrees {
 public:
  // One seed starts both generators, so the tree number in a failure message is enough to find the
  // same tree again in the next run.
  explicit RandomTrees(unsigned seed) : rectangles_(seed), trees_(seed, 0.01, 4, 0.45) {}

  std::unique_ptr<Root> Next() {
    // The draws come in a fixed order, xMin, yMin, width, height, because each declarator is
    // evaluated before the next. A width of at least 1e-3 keeps the rectangle from being empty.
    std::uniform_real_distribution<double> corner(-100.0, 100.0), width(1e-3, 50.0);
    const double xMin = corner(rectangles_), yMin = corner(rectangles_);
    const double xMax = xMin + width(rectangles_), yMax = yMin + width(rectangles_);
    return trees_.Root(xMin, xMax, yMin, yMax);
  }

 private:
  std::mt19937 rectangles_;
  bitstream_trees::RandomTreeBuilder trees_;
};

// One step of a walk, in the form both walks are brought to for comparison. The brace initialisers
// fill it by position, so the field order matters. node points into the walked root, which has to
// outlive the record.
struct Visited {
  int slot, level;
  double x, y, hx, hy;
  const LUMCompactFunctionImpNode* node;
};

// Stricter than ==, which takes 0.0 and -0.0 as equal, and unlike == it accepts two NaNs with the
// same bits.
bool SameBits(double a, double b) {
  std::uint64_t ba, bb;
  std::memcpy(&ba, &a, sizeof a);
  std::memcpy(&bb, &b, sizeof b);
  return ba == bb;
}

// The walk of cf::visit_nodes as it was written before it took its slots and places from the table.
class HandWrittenWalk {
 public:
  // The centre of a node's area and its half extents, so the area runs from x - hx to x + hx and
  // from y - hy to y + hy.
  struct Place {
    double x, y, hx, hy;
    int level;
  };

  HandWrittenWalk(int slot, std::vector<Visited>& out) : slot_(slot), out_(out) {}

  // The overload is chosen by the static type of the pointer. A node of a kind with children,
  // passed as this base type, would be reported without its subtree.
  void Visit(const LUMCompactFunctionImpNode* node, const Place& p) {
    if (node != nullptr) Report(*node, p);
  }
  void Visit(const LUMCompactFunctionImpNodeU* node, const Place& p) {
    if (node == nullptr) return;
    Report(*node, p);
    Visit(node->_West, WestHalf(p));
    Visit(node->_East, EastHalf(p));
  }
  void Visit(const LUMCompactFunctionImpNodeV* node, const Place& p) {
    if (node == nullptr) return;
    Report(*node, p);
    Visit(node->_South, SouthHalf(p));
    Visit(node->_North, NorthHalf(p));
  }
  // Parent first, then the two halves in x, the two in y and the four quadrants. The test compares
  // the walks index by index, so this order is part of what it checks.
  void Visit(const LUMCompactFunctionImpNodeUV* node, const Place& p) {
    if (node == nullptr) return;
    Report(*node, p);
    Visit(node->_West, WestHalf(p));
    Visit(node->_East, EastHalf(p));
    Visit(node->_South, SouthHalf(p));
    Visit(node->_North, NorthHalf(p));
    Visit(node->_SouthWest, Quadrant(p, -1.0, -1.0));
    Visit(node->_SouthEast, Quadrant(p, 1.0, -1.0));
    Visit(node->_NorthWest, Quadrant(p, -1.0, 1.0));
    Visit(node->_NorthEast, Quadrant(p, 1.0, 1.0));
  }

  // Walks the nine trees in slot order, each starting at level 1. For a rectangle 0..8 by 0..4,
  // slot 0 is centred on the corner (0, 0) with half extents 8 and 4, slot 4 on (0, 2) with 8 and
  // 2, and slot 8 on (4, 2) with 4 and 2.
  static std::vector<Visited> All(const Root& root) {
    double xMin, xMax, yMin, yMax, quantum;
    root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
    const double dx = xMax - xMin;
    const double dy = yMax - yMin;
    // The form of this expression matters: (xMin + xMax) / 2 can round differently, and places are
    // compared bit for bit.
    const double xMiddle = xMin + dx / 2.0;
    const double yMiddle = yMin + dy / 2.0;
    std::vector<Visited> out;
    // Generic in the node so that each slot keeps its own pointer type and reaches the matching
    // Visit. Each call makes a walker for one slot, and all append to the same vector.
    auto walk = [&](int slot, const auto* node, Place place) { HandWrittenWalk(slot, out).Visit(node, place); };
    walk(0, root.GetSouthWest(), {xMin, yMin, dx, dy, 1});
    walk(1, root.GetSouthEast(), {xMax, yMin, dx, dy, 1});
    walk(2, root.GetNorthWest(), {xMin, yMax, dx, dy, 1});
    walk(3, root.GetNorthEast(), {xMax, yMax, dx, dy, 1});
    walk(4, root.GetWest(), {xMin, yMiddle, dx, dy / 2.0, 1});
    walk(5, root.GetEast(), {xMax, yMiddle, dx, dy / 2.0, 1});
    walk(6, root.GetSouth(), {xMiddle, yMin, dx / 2.0, dy, 1});
    walk(7, root.GetNorth(), {xMiddle, yMax, dx / 2.0, dy, 1});
    walk(8, root.GetCenter(), {xMiddle, yMiddle, dx / 2.0, dy / 2.0, 1});
    return out;
  }

 private:
  // Halves the extent and moves the centre by the new half extent: x = 4, hx = 4 gives x = 2, hx =
  // 2 here and x = 6, hx = 2 in EastHalf.
  static Place WestHalf(const Place& p) { return {p.x - p.hx / 2.0, p.y, p.hx / 2.0, p.hy, p.level + 1}; }
  static Place EastHalf(const Place& p) { return {p.x + p.hx / 2.0, p.y, p.hx / 2.0, p.hy, p.level + 1}; }
  // east and north are signs, -1 or 1. Multiplying by them is exact, so the centres get the same
  // bits as the plain sums and differences in the half functions.
  static Place Quadrant(const Place& p, double east, double north) {
    return {p.x + east * (p.hx / 2.0), p.y + north * (p.hy / 2.0), p.hx / 2.0, p.hy / 2.0, p.level + 1};
  }
  static Place SouthHalf(const Place& p) { return {p.x, p.y - p.hy / 2.0, p.hx, p.hy / 2.0, p.level + 1}; }
  static Place NorthHalf(const Place& p) { return {p.x, p.y + p.hy / 2.0, p.hx, p.hy / 2.0, p.level + 1}; }

  void Report(const LUMCompactFunctionImpNode& node, const Place& p) {
    out_.push_back({slot_, p.level, p.x, p.y, p.hx, p.hy, &node});
  }

  int slot_;
  std::vector<Visited>& out_;
};

// The node count as it was written before it took its slots from the table.
std::size_t HandCount(const LUMCompactFunctionImpNode* node) { return node != nullptr ? 1 : 0; }
// The order of these overloads matters: a call sees just those declared above it, and a pointer to
// a kind declared later would convert to the base type and count as a single node.
std::size_t HandCount(const LUMCompactFunctionImpNodeU* node) {
  return node == nullptr ? 0 : 1 + HandCount(node->_West) + HandCount(node->_East);
}
std::size_t HandCount(const LUMCompactFunctionImpNodeV* node) {
  return node == nullptr ? 0 : 1 + HandCount(node->_South) + HandCount(node->_North);
}
std::size_t HandCount(const LUMCompactFunctionImpNodeUV* node) {
  if (node == nullptr) return 0;
  return 1 + HandCount(node->_West) + HandCount(node->_East) + HandCount(node->_South) + HandCount(node->_North) +
         HandCount(node->_SouthWest) + HandCount(node->_SouthEast) + HandCount(node->_NorthWest) +
         HandCount(node->_NorthEast);
}
std::size_t HandCount(const Root& root) {
  return HandCount(root.GetSouthWest()) + HandCount(root.GetSouthEast()) + HandCount(root.GetNorthWest()) +
         HandCount(root.GetNorthEast()) + HandCount(root.GetWest()) + HandCount(root.GetEast()) +
         HandCount(root.GetSouth()) + HandCount(root.GetNorth()) + HandCount(root.GetCenter());
}

constexpr int treeCount = 200;

TEST(TableWalks, PlaceEveryNodeAsTheHandWrittenWalkDid) {
  RandomTrees trees(2027);
  for (int t = 0; t < treeCount; ++t) {
    const std::unique_ptr<Root> root = trees.Next();
    const std::vector<Visited> expected = HandWrittenWalk::All(*root);
    std::vector<Visited> visited;
    // Keeps the address of the node, so the comparison below asks for the very same node and not
    // for one with equal contents.
    cf::visit_nodes(*root, [&](const cf::PlacedNode& n) {
      visited.push_back({n.slot, n.level, n.x, n.y, n.hx, n.hy, &n.node});
    });
    // Fatal, because the loop indexes both vectors by the size of the first.
    ASSERT_EQ(visited.size(), expected.size()) << "tree " << t;
    for (std::size_t i = 0; i < visited.size(); ++i) {
      const Visited &a = visited[i], &b = expected[i];
      EXPECT_EQ(a.node, b.node) << "tree " << t << " node " << i;
      EXPECT_EQ(a.slot, b.slot) << "tree " << t << " node " << i;
      EXPECT_EQ(a.level, b.level) << "tree " << t << " node " << i;
      EXPECT_TRUE(SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.hx, b.hx) && SameBits(a.hy, b.hy))
          << "tree " << t << " node " << i << ": (" << a.x << ", " << a.y << ") half " << a.hx << ", " << a.hy
          << " against (" << b.x << ", " << b.y << ") half " << b.hx << ", " << b.hy;
    }
  }
}

TEST(TableWalks, CountTheNodesAsTheHandWrittenCountDid) {
  RandomTrees trees(7);
  for (int t = 0; t < treeCount; ++t) {
    const std::unique_ptr<Root> root = trees.Next();
    const std::size_t expected = HandCount(*root);
    EXPECT_EQ(cf::FlatFunction(*root).node_count(), expected) << "tree " << t;
    // adopt takes ownership, so it gets a copy and root stays with the test. The count therefore
    // also depends on the copy having every node.
    const cf::Result<cf::Function> f = cf::adopt(std::make_unique<Root>(*root));
    ASSERT_TRUE(f) << "tree " << t;
    EXPECT_EQ(f->node_count(), expected) << "tree " << t;
  }
}

// Every node's coefficients in the same slot of both roots; the trees have the same shape.
template <class Node>
void ExpectSameTree(const Node* a, const Node* b, const std::string& path) {
  // Once this holds, a null a means a null b, so one test for null covers both. A failure leaves
  // just this call, and the sibling subtrees are still compared.
  ASSERT_EQ(a == nullptr, b == nullptr) << path;
  if (a == nullptr) return;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(SameBits(a->_Coefficients[j][i], b->_Coefficients[j][i])) << path;
  // The path grows by a dot and the slot's name at each level, so a failure names the way from the
  // root slot down to the node.
  ForEachChildPair(*a, *b, [&](const auto* childA, const auto* childB, const char* name) {
    ExpectSameTree(childA, childB, path + "." + name);
  });
}

TEST(TableWalks, ExactFormReadsEveryNodeBackIntoItsSlot) {
  RandomTrees trees(99);
  // A quarter of the trees, 50 of the 200.
  for (int t = 0; t < treeCount / 4; ++t) {
    const std::unique_ptr<Root> root = trees.Next();
    const cf::Result<cf::Function> f = cf::adopt(std::make_unique<Root>(*root));
    ASSERT_TRUE(f) << "tree " << t;
    const std::vector<unsigned char> bytes = f->to_exact_bytes().value();
    const cf::Result<cf::Function> read = cf::from_exact_bytes(bytes.data(), bytes.size());
    ASSERT_TRUE(read) << "tree " << t;
    // Compares with the original root and not with the adopted copy, so a loss in copying would
    // show as well as one in writing or reading.
    ForEachRootSlotPair(*root, read->root(), [&](const auto* a, const auto* b, const char* name) {
      ExpectSameTree(a, b, "tree " + std::to_string(t) + " " + name);
    });
  }
}

}  // namespace
