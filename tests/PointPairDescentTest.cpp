// The descent of two points at once against the single descent, bit for bit: every output of both
// points, over the node classes and over the flat form, on random full and ragged trees and on
// approximations, for pairs that share their whole path, part at every level, lie on the lines
// where supports meet (local coordinate 0 and -0.0), outside the rectangle, hold a NaN, or follow
// chains longer than the descent's chain buffer; and the batch and the grid, which evaluate in pairs,
// against one point at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ApproxTestSupport.h"
#include "CompactFlatFunction.h"
#include "DyadicLinePoints.h"
#include "FlatTreeDescent.h"
#include "FoundationTestSupport.h"
#include "LUMCompactApproxImp.h"
#include "PointPairDescent.h"
#include "PointerTreeDescent.h"
#include "SmoothFunctions.h"

namespace {

using lum_descent::OutputBit;
using Root = LUMCompactFunctionImp;
using Point = std::pair<double, double>;

const double nan = std::numeric_limits<double>::quiet_NaN();

// The four outputs the approximation's residual needs: value, d/dx, d/dy, d2/dxdy.
constexpr unsigned kResidualOutputs = OutputBit(0, 0) | OutputBit(1, 0) | OutputBit(0, 1) | OutputBit(1, 1);

// Equal bits, NaNs included (a NaN must stay a NaN, of any payload).
bool SameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both points of a pair through EvaluatePair and each alone through Evaluate, one tree policy.
template <unsigned Mask, class Tree>
void ExpectPairAsSingles(const Tree& tree, const lum_descent::RootSlots<Tree>& slots, const lum_descent::Domain& domain,
                         const Point& p, const Point& q, const char* form) {
  const double x[2] = {p.first, q.first}, y[2] = {p.second, q.second};
  lum_descent::Sums<Mask> pair[2];
  lum_descent::EvaluatePair<Mask>(tree, slots, domain, x, y, pair);
  for (int k = 0; k < 2; ++k) {
    const lum_descent::Sums<Mask> single = lum_descent::Evaluate<Mask>(tree, slots, domain, x[k], y[k]);
    lum_descent::ForEachBit<Mask>([&](auto i) {
      EXPECT_PRED2(SameBits, pair[k].Get(i), single.Get(i))
          << form << " mask " << Mask << " output " << i << " of point " << k << " in the pair (" << x[0] << ", "
          << y[0] << "), (" << x[1] << ", " << y[1] << ")";
    });
  }
}

// The value alone, the residual's four outputs, all ten, and single orders of their own.
template <class Tree>
void ExpectEveryMask(const Tree& tree, const lum_descent::RootSlots<Tree>& slots, const lum_descent::Domain& domain,
                     const Point& p, const Point& q, const char* form) {
  ExpectPairAsSingles<lum_descent::kValueOutputs>(tree, slots, domain, p, q, form);
  ExpectPairAsSingles<kResidualOutputs>(tree, slots, domain, p, q, form);
  ExpectPairAsSingles<lum_descent::kAllOutputs>(tree, slots, domain, p, q, form);
  ExpectPairAsSingles<OutputBit(2, 0)>(tree, slots, domain, p, q, form);
  ExpectPairAsSingles<OutputBit(0, 3)>(tree, slots, domain, p, q, form);
}

// Each pair through the node classes and through the flat form of the same root.
void ExpectPairsAsSingles(const Root& root, const std::vector<std::pair<Point, Point>>& pairs) {
  const cf::FlatFunction flat(root);
  const auto flatTree = lum_descent::FlatAccess::Tree(flat);
  const auto flatSlots = lum_descent::FlatAccess::Slots(flat);
  const auto flatDomain = lum_descent::FlatAccess::DomainOf(flat);
  const auto slots = LUMCompactFunctionImpEvaluation::Slots(root);
  const auto domain = LUMCompactFunctionImpEvaluation::DomainOf(root);
  for (const auto& [p, q] : pairs) {
    ExpectEveryMask(lum_descent::PointerTree{}, slots, domain, p, q, "nodes");
    ExpectEveryMask(flatTree, flatSlots, flatDomain, p, q, "flat");
  }
}

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

Rectangle RectangleOf(const Root& root) {
  Rectangle r{};
  double quantum = 0.0;
  root.GetXYMinMaxQuantum(r.xMin, r.xMax, r.yMin, r.yMax, quantum);
  return r;
}

// Pairs that part at every level: a point and its neighbours 2^-k of the rectangle away in x, in y
// and in both (k up to beyond the trees' depth, so that the last ones share the whole path), the
// point with itself, and its mirror images about the centre lines of the levels.
std::vector<std::pair<Point, Point>> PartingPairs(const Rectangle& r, const Point& p) {
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  std::vector<std::pair<Point, Point>> pairs{{p, p}};
  for (int k = 0; k <= 20; ++k) {
    const double dx = std::ldexp(w, -k), dy = std::ldexp(h, -k);
    pairs.push_back({p, {p.first + dx, p.second}});
    pairs.push_back({p, {p.first, p.second - dy}});
    pairs.push_back({{p.first - dx, p.second + dy}, p});
    const double lineX = r.xMin + dx * std::round((p.first - r.xMin) / dx);
    const double lineY = r.yMin + dy * std::round((p.second - r.yMin) / dy);
    pairs.push_back({p, {2.0 * lineX - p.first, 2.0 * lineY - p.second}});
  }
  return pairs;
}

// Every pair of line points with each other, neighbours of random points, the parting pairs of a few
// points, and NaN in either point of a pair.
std::vector<std::pair<Point, Point>> TestPairs(const Rectangle& r, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  const auto random = [&] { return Point{r.xMin + w * unit(engine), r.yMin + h * unit(engine)}; };
  std::vector<std::pair<Point, Point>> pairs;
  const std::vector<Point> lines = DyadicLinePoints(r, 8, engine);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    for (std::size_t j = 0; j < lines.size(); j += 5) pairs.push_back({lines[i], lines[j]});
  }
  for (int i = 0; i < 200; ++i) {
    const Point p = random();
    const double scale = std::ldexp(1.0, -static_cast<int>(unit(engine) * 12.0));
    pairs.push_back({p, {p.first + scale * w * (unit(engine) - 0.5), p.second + scale * h * (unit(engine) - 0.5)}});
  }
  for (int i = 0; i < 4; ++i) {
    for (const auto& pair : PartingPairs(r, random())) pairs.push_back(pair);
  }
  const Point p = random();
  for (const Point& bad : {Point{nan, p.second}, Point{p.first, nan}, Point{nan, nan}}) {
    pairs.push_back({bad, p});
    pairs.push_back({p, bad});
    pairs.push_back({bad, bad});
  }
  return pairs;
}

struct TreeCase {
  Rectangle rectangle;
  unsigned seed;
  double fill;  // 1.0: full trees; below: ragged
  int depth;
};

const TreeCase treeCases[] = {
    {{0.0, 1.0, 0.0, 1.0}, 3, 1.0, 4},
    {{-1.0, 3.0, 0.5, 1.75}, 5, 0.8, 6},
    {{0.0, 2.0, 0.0, 4.0}, 7, 0.5, 7},
    {{-3.0, -1.0, 10.0, 10.5}, 11, 0.65, 6},
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << "seed " << c.seed << " fill " << c.fill; }

class PairOnRandomTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(PairOnRandomTrees, EveryOutputOfBothPointsAsTheSingleDescent) {
  const TreeCase& c = GetParam();
  Root root(c.rectangle.xMin, c.rectangle.xMax, c.rectangle.yMin, c.rectangle.yMax, 0.5);
  RandomTreeBuilder(c.seed, c.fill).Fill(root, c.depth);
  ExpectPairsAsSingles(root, TestPairs(c.rectangle, c.seed + 1));
}

INSTANTIATE_TEST_SUITE_P(FullAndRagged, PairOnRandomTrees, testing::ValuesIn(treeCases));

// Approximations, whose trees are deep where the function bends and empty elsewhere.
TEST(PairOnApproximations, EveryOutputOfBothPointsAsTheSingleDescent) {
  for (const SmoothFunction& smooth : smoothFunctions) {
    const SampledHostFunction host(smooth.f);
    LUMCompactApproxImp engine;
    const std::unique_ptr<Root> root(engine.Run(smooth.xMin, smooth.xMax, smooth.yMin, smooth.yMax, &host, 1e-5, 0.0));
    ASSERT_NE(root, nullptr) << smooth.name;
    SCOPED_TRACE(smooth.name);
    ExpectPairsAsSingles(*root, TestPairs(RectangleOf(*root), 41));
  }
}

// Chains of 40 levels, every node on the side of one point, below each edge slot and the centre:
// pairs near that point part inside the chains, before and after the chain buffer fills.
TEST(PairOnDeepChains, PartingAtEveryDepthAsTheSingleDescent) {
  Root root(0.0, 1.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder random(29, 0.0);
  const double x0 = 0.3141592653589793, y0 = 0.7071067811865476;
  const auto chain = [&](auto* top, double t, auto lowerSlot, auto upperSlot) {
    auto* node = top;
    for (int level = 1; level < 40; ++level, t = t < 0.0 ? 2.0 * t + 1.0 : 2.0 * t - 1.0) {
      auto*& slot = t < 0.0 ? node->*lowerSlot : node->*upperSlot;
      slot = random.Leaf<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>();
      node = slot;
    }
    return top;
  };
  using U = LUMCompactFunctionImpNodeU;
  using V = LUMCompactFunctionImpNodeV;
  using UV = LUMCompactFunctionImpNodeUV;
  root.SetSouth(chain(random.Leaf<U>(), 2.0 * x0 - 1.0, &U::_West, &U::_East));
  root.SetNorth(chain(random.Leaf<U>(), 2.0 * x0 - 1.0, &U::_West, &U::_East));
  root.SetWest(chain(random.Leaf<V>(), 2.0 * y0 - 1.0, &V::_South, &V::_North));
  // The quadrant chain of the centre follows the point in both coordinates.
  auto* center = random.Leaf<UV>();
  UV* quadrant = center;
  double u = 2.0 * x0 - 1.0, v = 2.0 * y0 - 1.0;
  for (int level = 1; level < 40; ++level) {
    UV*& slot = v < 0.0 ? (u < 0.0 ? quadrant->_SouthWest : quadrant->_SouthEast)
                        : (u < 0.0 ? quadrant->_NorthWest : quadrant->_NorthEast);
    slot = random.Leaf<UV>();
    quadrant = slot;
    u = u < 0.0 ? 2.0 * u + 1.0 : 2.0 * u - 1.0;
    v = v < 0.0 ? 2.0 * v + 1.0 : 2.0 * v - 1.0;
  }
  center->_West = chain(random.Leaf<U>(), 2.0 * (2.0 * x0 - 1.0) + 1.0, &U::_West, &U::_East);
  center->_North = chain(random.Leaf<V>(), 2.0 * (2.0 * y0 - 1.0) - 1.0, &V::_South, &V::_North);
  root.SetCenter(center);
  std::vector<std::pair<Point, Point>> pairs;
  for (int k = 1; k <= 45; ++k) {
    const double d = std::ldexp(1.0, -k);
    pairs.push_back({{x0, y0}, {x0 + d, y0}});
    pairs.push_back({{x0 - d, y0}, {x0, y0}});
    pairs.push_back({{x0, y0 + d}, {x0, y0}});
    pairs.push_back({{x0 + d, y0 - d}, {x0 - d, y0 + d}});
  }
  ExpectPairsAsSingles(root, pairs);
}

// A root whose slots are all empty, and one with the corners only: no term below the root to add.
TEST(PairOnSparseRoots, AsTheSingleDescent) {
  Root empty(0.0, 1.0, 0.0, 1.0, 0.5);
  Root corners(-2.0, 2.0, -1.0, 0.0, 0.5);
  RandomTreeBuilder random(31, 0.0);
  corners.SetSouthWest(random.Leaf<LUMCompactFunctionImpNode>());
  corners.SetNorthEast(random.Leaf<LUMCompactFunctionImpNode>());
  for (const Root* root : {&empty, &corners}) {
    ExpectPairsAsSingles(*root, TestPairs(RectangleOf(*root), 43));
  }
}

// Output sets of the batch and the grid: the value alone, the residual's four, all ten.
const cf::Derivatives outputSets[] = {cf::Bit(cf::Derivative::value), kResidualOutputs, cf::kAllDerivatives};

// Runs of identical points, NaN at odd and even places, points outside, an odd count over several
// blocks of the tree ordering: each output of each point as flat.evaluate gives it alone.
TEST(BatchInPairs, EveryPointAsThePointLoop) {
  Root root(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(37, 0.8).Fill(root, 7);
  const cf::FlatFunction flat(root);
  std::mt19937 engine(39);
  std::uniform_real_distribution<double> x(-1.2, 3.2), y(0.4, 1.85);
  std::vector<double> xs, ys;
  while (xs.size() < 200001) {
    xs.push_back(xs.size() % 7 == 3 && !xs.empty() ? xs.back() : x(engine));
    ys.push_back(xs.size() % 7 == 3 && !ys.empty() ? ys.back() : y(engine));
    if (xs.size() % 10007 == 0) xs.back() = nan;
    if (xs.size() % 10009 == 0) ys.back() = nan;
  }
  const std::size_t n = xs.size();
  for (const cf::Derivatives which : outputSets) {
    std::vector<std::vector<double>> results(cf::kDerivativeCount);
    cf::OutputArrays out{};
    for (int k = 0; k < cf::kDerivativeCount; ++k) {
      if ((which >> k) & 1u) out[k] = (results[k] = std::vector<double>(n, -7.0)).data();
    }
    flat.evaluate_points(xs.data(), ys.data(), n, out);
    for (std::size_t i = 0; i < n; ++i) {
      double expected[cf::kDerivativeCount];
      flat.evaluate(xs[i], ys[i], which, expected);
      for (int k = 0; k < cf::kDerivativeCount; ++k) {
        if (out[k] != nullptr) {
          ASSERT_PRED2(SameBits, results[k][i], expected[k]) << "set " << which << " output " << k << " point " << i;
        }
      }
    }
  }
}

// Odd column counts leave a last column of a tile alone; NaN columns and rows pair with others.
TEST(GridInPairs, EveryPointAsThePointLoop) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.5);
  RandomTreeBuilder(41, 0.7).Fill(root, 7);
  const cf::FlatFunction flat(root);
  const std::size_t columns = 45, rows = 19;
  std::vector<double> xs(columns), ys(rows);
  for (std::size_t i = 0; i < columns; ++i) xs[i] = -0.1 + 2.2 * static_cast<double>(i) / (columns - 1);
  for (std::size_t j = 0; j < rows; ++j) ys[j] = 4.0 * static_cast<double>(j) / (rows - 1);
  xs[0] = -0.0;
  xs[20] = nan;
  ys[5] = nan;
  for (const cf::Derivatives which : outputSets) {
    std::vector<std::vector<double>> results(cf::kDerivativeCount);
    cf::OutputArrays out{};
    for (int k = 0; k < cf::kDerivativeCount; ++k) {
      if ((which >> k) & 1u) out[k] = (results[k] = std::vector<double>(columns * rows, -7.0)).data();
    }
    flat.evaluate_grid(xs.data(), columns, ys.data(), rows, out);
    for (std::size_t j = 0; j < rows; ++j) {
      for (std::size_t i = 0; i < columns; ++i) {
        double expected[cf::kDerivativeCount];
        flat.evaluate(xs[i], ys[j], which, expected);
        for (int k = 0; k < cf::kDerivativeCount; ++k) {
          if (out[k] != nullptr) {
            EXPECT_PRED2(SameBits, results[k][j * columns + i], expected[k])
                << "set " << which << " output " << k << " at " << i << ", " << j;
          }
        }
      }
    }
  }
}

}  // namespace
