// The refinement nodes: which children they visit and with which factor, and how they free them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "FoundationTestSupport.h"

namespace {

using Node = LUMCompactFunctionImpNode;
using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

double LevelFactor(int order) { return order == 0 ? 1.0 : 2.0 * LevelFactor(order - 1); }

template <class Refined>
void ExpectEvaluatesLikeBaseNode() {
  const double c[2][2] = {{0.6, -0.9}, {1.4, 0.35}};
  const Refined refined(c);
  const Node base(c);
  const auto refinedEvaluators = TenEvaluators<Refined>();
  const auto baseEvaluators = TenEvaluators<Node>();
  for (std::size_t k = 0; k < baseEvaluators.size(); ++k) {
    for (double u : {-0.8, -0.0, 0.0, 0.4}) {
      for (double v : {-0.3, 0.0, 0.9}) {
        EXPECT_EQ((refined.*refinedEvaluators[k].evaluate)(u, v), (base.*baseEvaluators[k].evaluate)(u, v))
            << baseEvaluators[k].name << " at (" << u << ", " << v << ")";
      }
    }
  }
}

TEST(RefinementNode, WithoutChildrenEvaluatesLikeBaseNode) {
  ExpectEvaluatesLikeBaseNode<NodeU>();
  ExpectEvaluatesLikeBaseNode<NodeV>();
  ExpectEvaluatesLikeBaseNode<NodeUV>();
}

// A NodeU with zero coefficients whose West child has only the x-slope 1 (and the mirrored NodeV with
// a South child of y-slope 1): the child's slope at its centre doubled, nothing on the empty side,
// and the child's slope shape at -0.5.
TEST(RefinementNode, SingleHalfChildOnItsSideOnly) {
  const double xSlope[2][2] = {{0.0, 1.0}, {0.0, 0.0}};
  const double ySlope[2][2] = {{0.0, 0.0}, {1.0, 0.0}};
  NodeU nodeU;
  nodeU._West = new NodeU(xSlope);
  NodeV nodeV;
  nodeV._South = new NodeV(ySlope);
  struct Case {
    double along;
    double eval, firstDeriv;
  };
  const Case cases[] = {{-0.5, 0.0, 2.0}, {0.5, 0.0, 0.0}, {-0.75, -0.125, -0.5}, {-1.0, 0.0, 0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(nodeU.Eval(c.along, 0.0), c.eval) << "U at " << c.along;
    EXPECT_EQ(nodeU.EvalFirstDerivX(c.along, 0.0), c.firstDeriv) << "U at " << c.along;
    EXPECT_EQ(nodeV.Eval(0.0, c.along), c.eval) << "V at " << c.along;
    EXPECT_EQ(nodeV.EvalFirstDerivY(0.0, c.along), c.firstDeriv) << "V at " << c.along;
  }
}

// On the shared line u = 0 (v = 0) the East (North) child is visited at -1: it adds nothing to the
// value and first derivatives, and its one-sided second and third derivatives times 4 and 8.
TEST(RefinementNode, SharedLineTakesEastAndNorthOneSidedDerivatives) {
  const double own[2][2] = {{0.3, 0.5}, {-0.2, 0.7}};
  const double west[2][2] = {{0.9, -0.6}, {0.4, 0.1}};
  const double east[2][2] = {{-0.8, 0.25}, {0.6, -0.45}};
  NodeU nodeU(own);
  nodeU._West = new NodeU(west);
  nodeU._East = new NodeU(east);
  NodeV nodeV(own);
  nodeV._South = new NodeV(west);
  nodeV._North = new NodeV(east);
  const Node ownTerm(own);
  const Node eastTerm(east);
  for (double across : {-0.6, 0.0, 0.35}) {
    for (double zero : {0.0, -0.0}) {
      EXPECT_EQ(nodeU.Eval(zero, across), ownTerm.Eval(zero, across));
      EXPECT_EQ(nodeU.EvalFirstDerivX(zero, across), ownTerm.EvalFirstDerivX(zero, across));
      EXPECT_EQ(nodeU.EvalFirstDerivY(zero, across), ownTerm.EvalFirstDerivY(zero, across));
      EXPECT_EQ(nodeU.EvalSecondDerivX2(zero, across),
                ownTerm.EvalSecondDerivX2(zero, across) + 4.0 * eastTerm.EvalSecondDerivX2(-1.0, across));
      EXPECT_EQ(nodeU.EvalThirdDerivX3(zero, across),
                ownTerm.EvalThirdDerivX3(zero, across) + 8.0 * eastTerm.EvalThirdDerivX3(-1.0, across));
      EXPECT_NE(eastTerm.EvalSecondDerivX2(-1.0, across), 0.0);

      EXPECT_EQ(nodeV.Eval(across, zero), ownTerm.Eval(across, zero));
      EXPECT_EQ(nodeV.EvalFirstDerivY(across, zero), ownTerm.EvalFirstDerivY(across, zero));
      EXPECT_EQ(nodeV.EvalSecondDerivY2(across, zero),
                ownTerm.EvalSecondDerivY2(across, zero) + 4.0 * eastTerm.EvalSecondDerivY2(across, -1.0));
    }
  }
}

// A NodeUV with all eight children present: each point names the U, V and quadrant child it must
// reach and their local coordinates; the sum is own term + 2^a U + 2^b V + 2^(a+b) quadrant, added in
// that order.
TEST(RefinementNode, QuadrantNodeVisitsOneChildPerDirection) {
  RandomTreeBuilder random(7, 0.0);
  const std::unique_ptr<NodeUV> owner(random.Leaf<NodeUV>());
  NodeUV& node = *owner;
  node._West = random.Leaf<NodeU>();
  node._East = random.Leaf<NodeU>();
  node._South = random.Leaf<NodeV>();
  node._North = random.Leaf<NodeV>();
  node._SouthWest = random.Leaf<NodeUV>();
  node._SouthEast = random.Leaf<NodeUV>();
  node._NorthWest = random.Leaf<NodeUV>();
  node._NorthEast = random.Leaf<NodeUV>();

  struct Case {
    double u, v;
    const NodeU* halfU;
    double uOfHalfU;
    const NodeV* halfV;
    double vOfHalfV;
    const NodeUV* quadrant;
  };
  const Case cases[] = {
      {0.5, -0.5, node._East, 0.0, node._South, 0.0, node._SouthEast},
      {-0.5, 0.5, node._West, 0.0, node._North, 0.0, node._NorthWest},
      {-0.25, -0.75, node._West, 0.5, node._South, -0.5, node._SouthWest},
      {0.75, 0.25, node._East, 0.5, node._North, -0.5, node._NorthEast},
      {0.0, 0.0, node._East, -1.0, node._North, -1.0, node._NorthEast},
      {-0.0, -0.0, node._East, -1.0, node._North, -1.0, node._NorthEast},
      {-0.5, 0.0, node._West, 0.0, node._North, -1.0, node._NorthWest},
  };
  const auto own = TenEvaluators<Node>();
  const auto ofU = TenEvaluators<NodeU>();
  const auto ofV = TenEvaluators<NodeV>();
  const auto ofUV = TenEvaluators<NodeUV>();
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < own.size(); ++k) {
      const int a = own[k].a, b = own[k].b;
      double expected = (static_cast<const Node&>(node).*own[k].evaluate)(c.u, c.v);
      expected = expected + LevelFactor(a) * (c.halfU->*ofU[k].evaluate)(c.uOfHalfU, c.v);
      expected = expected + LevelFactor(b) * (c.halfV->*ofV[k].evaluate)(c.u, c.vOfHalfV);
      expected = expected + LevelFactor(a + b) * (c.quadrant->*ofUV[k].evaluate)(c.uOfHalfU, c.vOfHalfV);
      EXPECT_EQ((node.*ofUV[k].evaluate)(c.u, c.v), expected) << own[k].name << " at (" << c.u << ", " << c.v << ")";
    }
  }
}

// A missing U child does not stop the V and quadrant children from being visited.
TEST(RefinementNode, EmptySlotAddsNothingAndStopsNothing) {
  const double c[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  const double value[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
  NodeUV node(c);
  node._North = new NodeV(value);
  node._NorthEast = new NodeUV(value);
  // At (0.5, 0.5): North at (0.5, 0) gives B0(0.5) = 0.5, NorthEast at (0, 0) gives 1.
  EXPECT_EQ(node.Eval(0.5, 0.5), 1.5);
}

TEST(RefinementNode, DestructorFreesChildrenInReverseSlotOrder) {
  DestructionLog().clear();
  auto* nodeU = new LoggedNodeU("U");
  nodeU->_West = new LoggedNodeU("West");
  nodeU->_East = new LoggedNodeU("East");
  delete nodeU;
  EXPECT_EQ(DestructionLog(), (std::vector<std::string>{"U", "East", "West"}));

  DestructionLog().clear();
  auto* nodeV = new LoggedNodeV("V");
  nodeV->_South = new LoggedNodeV("South");
  nodeV->_North = new LoggedNodeV("North");
  delete nodeV;
  EXPECT_EQ(DestructionLog(), (std::vector<std::string>{"V", "North", "South"}));

  DestructionLog().clear();
  auto* nodeUV = new LoggedNodeUV("UV");
  nodeUV->_West = new LoggedNodeU("West");
  nodeUV->_East = new LoggedNodeU("East");
  nodeUV->_South = new LoggedNodeV("South");
  nodeUV->_North = new LoggedNodeV("North");
  nodeUV->_SouthWest = new LoggedNodeUV("SouthWest");
  nodeUV->_SouthEast = new LoggedNodeUV("SouthEast");
  nodeUV->_NorthWest = new LoggedNodeUV("NorthWest");
  nodeUV->_NorthEast = new LoggedNodeUV("NorthEast");
  delete nodeUV;
  EXPECT_EQ(DestructionLog(), (std::vector<std::string>{"UV", "NorthEast", "NorthWest", "SouthEast", "SouthWest",
                                                        "North", "South", "East", "West"}));
}

// Full trees of logged nodes, named by their path, so that every freed node is seen once.
class LoggedTreeBuilder {
 public:
  NodeU* TreeU(const std::string& path, int depth) {
    auto* node = Count(new LoggedNodeU(path));
    if (depth > 0) {
      node->_West = TreeU(path + "W", depth - 1);
      node->_East = TreeU(path + "E", depth - 1);
    }
    return node;
  }
  NodeV* TreeV(const std::string& path, int depth) {
    auto* node = Count(new LoggedNodeV(path));
    if (depth > 0) {
      node->_South = TreeV(path + "S", depth - 1);
      node->_North = TreeV(path + "N", depth - 1);
    }
    return node;
  }
  NodeUV* TreeUV(const std::string& path, int depth) {
    auto* node = Count(new LoggedNodeUV(path));
    if (depth > 0) {
      node->_West = TreeU(path + "w", depth - 1);
      node->_East = TreeU(path + "e", depth - 1);
      node->_South = TreeV(path + "s", depth - 1);
      node->_North = TreeV(path + "n", depth - 1);
      node->_SouthWest = TreeUV(path + "1", depth - 1);
      node->_SouthEast = TreeUV(path + "2", depth - 1);
      node->_NorthWest = TreeUV(path + "3", depth - 1);
      node->_NorthEast = TreeUV(path + "4", depth - 1);
    }
    return node;
  }
  // A chain of East children, as deep as the recursion of destruction and evaluation may go.
  NodeU* ChainU(int length) {
    NodeU* top = Count(new LoggedNodeU("chain0"));
    NodeU* last = top;
    for (int i = 1; i < length; ++i) last = last->_East = Count(new LoggedNodeU("chain" + std::to_string(i)));
    return top;
  }
  std::size_t built = 0;

 private:
  template <class T>
  T* Count(T* node) {
    ++built;
    return node;
  }
};

TEST(RefinementNode, DeepSubtreeIsFreedOnceNodeByNode) {
  DestructionLog().clear();
  LoggedTreeBuilder builder;
  NodeUV* tree = builder.TreeUV("c", 6);
  NodeU* chain = builder.ChainU(5000);
  ASSERT_GT(builder.built, 8000u);
  delete tree;
  delete chain;
  EXPECT_EQ(DestructionLog().size(), builder.built);
  const std::set<std::string> distinct(DestructionLog().begin(), DestructionLog().end());
  EXPECT_EQ(distinct.size(), builder.built);
}

}  // namespace
