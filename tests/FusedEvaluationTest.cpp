// The fused descent against the evaluation as first written (ReferenceEvaluation.h): every output of
// every evaluator, bit for bit, on random trees at random points, on the lines where supports meet,
// at node centres (local coordinate 0 and -0), on and beyond the rectangle's borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "CompactEvaluation.h"
#include "CompactFlatFunction.h"
#include "DyadicLinePoints.h"
#include "FlatTreeDescent.h"
#include "FoundationTestSupport.h"
#include "PointerTreeDescent.h"
#include "ReferenceEvaluation.h"

namespace {

using Root = LUMCompactFunctionImp;

const double nan = std::numeric_limits<double>::quiet_NaN();

// Equal bits; any two NaNs count as equal.
bool SameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

const int treeDepth = 6;

// Random points, then the dyadic line points of every level the trees reach and two below.
std::vector<std::pair<double, double>> TestPoints(const Rectangle& r, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 150; ++i) points.emplace_back(r.xMin + w * unit(engine), r.yMin + h * unit(engine));
  const std::vector<std::pair<double, double>> lines = DyadicLinePoints(r, treeDepth + 2, engine);
  points.insert(points.end(), lines.begin(), lines.end());
  return points;
}

// The layouts of the outputs in the descent, each run explicitly whatever the CPU would choose.
enum class Layout { pairs, quads };

template <unsigned Mask, class Tree>
lum_descent::Sums<Mask> EvaluateIn([[maybe_unused]] Layout layout, const Tree& tree,
                                   const lum_descent::RootSlots<Tree>& slots, const lum_descent::Domain& domain,
                                   double x, double y) {
#ifdef LUM_QUAD_LAYOUT
  if constexpr (lum_descent::QuadsServe(Mask)) {
    if (layout == Layout::quads) return lum_descent::EvaluateInQuads<Mask>(tree, slots, domain, x, y);
  }
#endif
  return lum_descent::Evaluate<Mask>(tree, slots, domain, x, y);
}

// Every covering set of outputs in the layout, over the root's trees and over its flat form, against
// the first evaluation.
void ExpectLayoutMatches(Layout layout, const Root& root, const cf::FlatFunction& flat, double x, double y) {
  double expected[10];
  for (int k = 0; k < 10; ++k) {
    expected[k] = reference::Evaluate(root, lum_descent::kOrderX[k], lum_descent::kOrderY[k], x, y);
  }
  const auto slots = LUMCompactFunctionImpEvaluation::Slots(root);
  const lum_descent::Domain domain = LUMCompactFunctionImpEvaluation::DomainOf(root);
  const lum_descent::FlatTree flatTree = lum_descent::FlatAccess::Tree(flat);
  const auto flatSlots = lum_descent::FlatAccess::Slots(flat);
  for (unsigned groups = 1; groups < 16; ++groups) {
    const unsigned outputs = ((groups & 1u) ? lum_descent::kValueOutputs : 0u) |
                             ((groups & 2u) ? lum_descent::kFirstOrderOutputs : 0u) |
                             ((groups & 4u) ? lum_descent::kSecondOrderOutputs : 0u) |
                             ((groups & 8u) ? lum_descent::kThirdOrderOutputs : 0u);
    lum_descent::DispatchOutputs(outputs, [&](auto mask) {
      constexpr unsigned m = decltype(mask)::value;
      const auto pointer = EvaluateIn<m>(layout, lum_descent::PointerTree{}, slots, domain, x, y);
      const auto flatSums = EvaluateIn<m>(layout, flatTree, flatSlots, domain, x, y);
      lum_descent::ForEachBit<m>([&](auto i) {
        EXPECT_PRED2(SameBits, pointer.Get(i), expected[i])
            << "outputs " << m << ", output " << i << " at (" << x << ", " << y << ")";
        EXPECT_PRED2(SameBits, flatSums.Get(i), expected[i])
            << "flat, outputs " << m << ", output " << i << " at (" << x << ", " << y << ")";
      });
    });
  }
}

// Skips the calling test where the four-lane layout cannot run.
#define SKIP_UNLESS_QUADS_RUN() \
  if (!lum_descent::QuadLayoutRuns()) GTEST_SKIP() << "this CPU has no AVX2: the four-lane layout does not run here"

struct TreeCase {
  Rectangle rectangle;
  unsigned seed;
  double fill;
};

const TreeCase treeCases[] = {
    {{0.0, 1.0, 0.0, 1.0}, 3, 0.7},
    {{-1.0, 3.0, 0.5, 1.75}, 5, 0.8},
    {{0.0, 2.0, 0.0, 4.0}, 7, 0.5},
    {{-3.0, -1.0, 10.0, 10.5}, 11, 1.0},
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << "seed " << c.seed; }

class FusedDescent : public testing::TestWithParam<TreeCase> {
 protected:
  FusedDescent()
      : root(GetParam().rectangle.xMin, GetParam().rectangle.xMax, GetParam().rectangle.yMin, GetParam().rectangle.yMax,
             0.5) {
    RandomTreeBuilder(GetParam().seed, GetParam().fill).Fill(root, treeDepth);
    points = TestPoints(GetParam().rectangle, GetParam().seed + 100);
  }

  double Expected(int output, double x, double y) const {
    return reference::Evaluate(root, lum_orders[output][0], lum_orders[output][1], x, y);
  }

  // A batch of `count` points: the test points, then random ones over the rectangle and a tenth
  // beyond each side, every `nanEvery`-th with a NaN y.
  void BatchPoints(std::size_t count, std::size_t nanEvery, std::vector<double>& xs, std::vector<double>& ys) const {
    for (const auto& [x, y] : points) {
      xs.push_back(x);
      ys.push_back(y);
    }
    const Rectangle& r = GetParam().rectangle;
    std::mt19937 engine(GetParam().seed);
    std::uniform_real_distribution<double> unit(-0.1, 1.1);
    while (xs.size() < count) {
      xs.push_back(r.xMin + (r.xMax - r.xMin) * unit(engine));
      ys.push_back(xs.size() % nanEvery == 0 ? nan : r.yMin + (r.yMax - r.yMin) * unit(engine));
    }
  }

  static constexpr int lum_orders[10][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1},
                                            {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};

  Root root;
  std::vector<std::pair<double, double>> points;
};

TEST_P(FusedDescent, SingleEvaluatorsAndJetMatchTheFirstEvaluation) {
  const auto evaluators = TenEvaluators<Root>();
  for (const auto& [x, y] : points) {
    const cf::Jet jet = cf::jet(root, x, y);
    const double jetOutputs[10] = {jet.value, jet.dx,   jet.dy,   jet.dxx,  jet.dxy,
                                   jet.dyy,   jet.dxxx, jet.dxxy, jet.dxyy, jet.dyyy};
    for (int k = 0; k < 10; ++k) {
      const double expected = Expected(k, x, y);
      EXPECT_PRED2(SameBits, (root.*evaluators[k].evaluate)(x, y), expected)
          << evaluators[k].name << " at (" << x << ", " << y << ")";
      EXPECT_PRED2(SameBits, jetOutputs[k], expected)
          << "jet " << evaluators[k].name << " at (" << x << ", " << y << ")";
    }
  }
}

// Every set of outputs writes exactly its outputs, each as the jet has it.
TEST_P(FusedDescent, EverySetOfOutputsWritesItsOwn) {
  const double untouched = -12345.0;
  for (std::size_t p = 0; p < points.size(); p += 37) {
    const auto [x, y] = points[p];
    for (cf::Derivatives which = 0; which < (1u << 10); ++which) {
      double out[10];
      for (double& o : out) o = untouched;
      cf::evaluate(root, x, y, which | (1u << 12), out);
      for (int k = 0; k < 10; ++k) {
        if ((which >> k) & 1u) {
          EXPECT_PRED2(SameBits, out[k], Expected(k, x, y)) << "set " << which << " output " << k;
        } else {
          EXPECT_EQ(out[k], untouched) << "set " << which << " output " << k;
        }
      }
    }
  }
}

TEST_P(FusedDescent, MultiOutputEvalMatchesTheFirstEvaluation) {
  for (const auto& [x, y] : points) {
    for (long option = 1; option < 8; ++option) {
      double out[6] = {0, 0, 0, 0, 0, 0};
      root.Eval(x, y, option, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
      for (int k = 0; k < 6; ++k) {
        const bool selected = (k == 0 && (option & 1)) || (k > 0 && k < 3 && (option & 2)) || (k >= 3 && (option & 4));
        if (selected) {
          EXPECT_PRED2(SameBits, out[k], Expected(k, x, y)) << "option " << option << " output " << k;
        }
      }
    }
  }
}

// The node classes' own evaluators walk the same descent.
TEST_P(FusedDescent, NodeEvaluatorsMatchTheFirstEvaluation) {
  const auto corner = TenEvaluators<LUMCompactFunctionImpNode>();
  const auto u = TenEvaluators<LUMCompactFunctionImpNodeU>();
  const auto v = TenEvaluators<LUMCompactFunctionImpNodeV>();
  const auto uv = TenEvaluators<LUMCompactFunctionImpNodeUV>();
  const Rectangle& r = GetParam().rectangle;
  for (const auto& [x, y] : points) {
    const double s = 2.0 * (x - r.xMin) / (r.xMax - r.xMin) - 1.0, t = 2.0 * (y - r.yMin) / (r.yMax - r.yMin) - 1.0;
    for (int k = 0; k < 10; ++k) {
      const int a = lum_orders[k][0], b = lum_orders[k][1];
      EXPECT_PRED2(SameBits, (root.GetSouthWest()->*corner[k].evaluate)(s, t),
                   reference::Term(root.GetSouthWest()->_Coefficients, a, b, s, t));
      EXPECT_PRED2(SameBits, (root.GetSouth()->*u[k].evaluate)(s, t), reference::SumU(*root.GetSouth(), a, b, s, t));
      EXPECT_PRED2(SameBits, (root.GetWest()->*v[k].evaluate)(s, t), reference::SumV(*root.GetWest(), a, b, s, t));
      EXPECT_PRED2(SameBits, (root.GetCenter()->*uv[k].evaluate)(s, t),
                   reference::SumUV(*root.GetCenter(), a, b, s, t));
    }
  }
}

// The flat form walks the same descent over its own copy of the trees.
TEST_P(FusedDescent, FlatFormMatchesTheFirstEvaluation) {
  const cf::FlatFunction flat(root);
  EXPECT_TRUE(flat.valid());
  for (const auto& [x, y] : points) {
    double out[10];
    flat.evaluate(x, y, cf::kAllDerivatives, out);
    const cf::Jet jet = flat.jet(x, y);
    const double jetOutputs[10] = {jet.value, jet.dx,   jet.dy,   jet.dxx,  jet.dxy,
                                   jet.dyy,   jet.dxxx, jet.dxxy, jet.dxyy, jet.dyyy};
    for (int k = 0; k < 10; ++k) {
      EXPECT_PRED2(SameBits, out[k], Expected(k, x, y)) << "output " << k << " at (" << x << ", " << y << ")";
      EXPECT_PRED2(SameBits, jetOutputs[k], out[k]) << "jet output " << k << " at (" << x << ", " << y << ")";
    }
    EXPECT_PRED2(SameBits, flat(x, y), out[0]);
  }
}

// Every output of every point of a batch lands at the point's place, the same bits as one point at a
// time; enough points for several blocks of the tree ordering, in random order, NaNs among them.
TEST_P(FusedDescent, BatchPutsEveryResultAtItsPointsPlace) {
  const cf::FlatFunction flat(root);
  std::vector<double> xs, ys;
  BatchPoints(150000, 9973, xs, ys);
  const std::size_t n = xs.size();
  std::vector<std::vector<double>> all(10, std::vector<double>(n, -1.0));
  cf::OutputArrays out{};
  for (int k = 0; k < 10; ++k) out[k] = all[k].data();
  flat.evaluate_points(xs.data(), ys.data(), n, out);
  // Two outputs only: the others are not asked for.
  std::vector<double> value(n), twist(n);
  cf::OutputArrays some{};
  some[static_cast<int>(cf::Derivative::value)] = value.data();
  some[static_cast<int>(cf::Derivative::dxy)] = twist.data();
  flat.evaluate_points(xs.data(), ys.data(), n, some);
  for (std::size_t i = 0; i < n; ++i) {
    double expected[10];
    flat.evaluate(xs[i], ys[i], cf::kAllDerivatives, expected);
    for (int k = 0; k < 10; ++k) ASSERT_PRED2(SameBits, all[k][i], expected[k]) << "output " << k << " of point " << i;
    ASSERT_PRED2(SameBits, value[i], expected[0]) << i;
    ASSERT_PRED2(SameBits, twist[i], expected[4]) << i;
  }
}

// An ordered block of a part of a batch, its runs cut at any length (odd ones pair the points
// differently) and evaluated in any order, gives each of its points the batch's bits at the point's
// place and writes nothing outside the part.
TEST_P(FusedDescent, OrderedBlockRunsGiveTheBatchBits) {
  const cf::FlatFunction flat(root);
  std::vector<double> xs, ys;
  BatchPoints(6000, 997, xs, ys);
  std::mt19937 engine(GetParam().seed);
  const std::size_t n = xs.size(), first = 1001, count = 3001;
  std::vector<double> value(n), dxxy(n);
  cf::OutputArrays out{};
  out[static_cast<int>(cf::Derivative::value)] = value.data();
  out[static_cast<int>(cf::Derivative::dxxy)] = dxxy.data();
  flat.evaluate_points(xs.data(), ys.data(), n, out);
  const std::vector<double> batchValue = value, batchDxxy = dxxy;
  for (std::size_t run : {count, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1024}}) {
    std::fill(value.begin(), value.end(), -1.0);
    std::fill(dxxy.begin(), dxxy.end(), -1.0);
    cf::OrderedBlock block(flat, out, count);
    block.order(xs.data(), ys.data(), first, count);
    ASSERT_EQ(block.size(), count);
    std::vector<std::size_t> starts;
    for (std::size_t begin = 0; begin < count; begin += run) starts.push_back(begin);
    std::shuffle(starts.begin(), starts.end(), engine);
    for (std::size_t begin : starts) block.evaluate(begin, std::min(begin + run, count));
    for (std::size_t i = 0; i < n; ++i) {
      const bool inPart = i >= first && i < first + count;
      ASSERT_PRED2(SameBits, value[i], inPart ? batchValue[i] : -1.0) << "run " << run << ", point " << i;
      ASSERT_PRED2(SameBits, dxxy[i], inPart ? batchDxxy[i] : -1.0) << "run " << run << ", point " << i;
    }
  }
}

TEST_P(FusedDescent, GridPutsEveryResultAtItsPlace) {
  const cf::FlatFunction flat(root);
  const Rectangle& r = GetParam().rectangle;
  const std::size_t columns = 37, rows = 21;
  std::vector<double> xs(columns), ys(rows);
  for (std::size_t i = 0; i < columns; ++i) xs[i] = r.xMin + (r.xMax - r.xMin) * static_cast<double>(i) / (columns - 1);
  for (std::size_t j = 0; j < rows; ++j) ys[j] = r.yMin + (r.yMax - r.yMin) * static_cast<double>(j) / (rows - 1);
  std::vector<double> dx(columns * rows), dyyy(columns * rows);
  cf::OutputArrays out{};
  out[static_cast<int>(cf::Derivative::dx)] = dx.data();
  out[static_cast<int>(cf::Derivative::dyyy)] = dyyy.data();
  flat.evaluate_grid(xs.data(), columns, ys.data(), rows, out);
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < columns; ++i) {
      EXPECT_PRED2(SameBits, dx[j * columns + i], Expected(1, xs[i], ys[j])) << i << ", " << j;
      EXPECT_PRED2(SameBits, dyyy[j * columns + i], Expected(9, xs[i], ys[j])) << i << ", " << j;
    }
  }
}

TEST_P(FusedDescent, PairLayoutMatchesTheFirstEvaluation) {
  const cf::FlatFunction flat(root);
  for (const auto& [x, y] : points) ExpectLayoutMatches(Layout::pairs, root, flat, x, y);
}

TEST_P(FusedDescent, QuadLayoutMatchesTheFirstEvaluation) {
  SKIP_UNLESS_QUADS_RUN();
  const cf::FlatFunction flat(root);
  for (const auto& [x, y] : points) ExpectLayoutMatches(Layout::quads, root, flat, x, y);
}

INSTANTIATE_TEST_SUITE_P(RandomTrees, FusedDescent, testing::ValuesIn(treeCases));

#ifdef LUM_QUAD_LAYOUT
// The four-lane shape factors of one coordinate, out of the registers of their target.
LUM_AVX2 LUM_NO_IPA void QuadShapesOf(double t, double (&value)[4], double (&slope)[4]) {
  const lum_descent::QuadShapes shapes = lum_descent::QuadShapesAt(lum_hermite::SideOf(t));
  for (int k = 0; k < 4; ++k) value[k] = shapes.value[k], slope[k] = shapes.slope[k];
}

// All four orders formed in four lanes at once give the bits of each order's own shape functions,
// NaN payloads and signs included: at zeros, the support's ends, tiny, huge and infinite coordinates,
// NaNs, random coordinates and random bit patterns.
TEST(QuadShapes, MatchEachOrdersShapeFunctions) {
  SKIP_UNLESS_QUADS_RUN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> ts = {
      0.0,   -0.0,   1.0, -1.0, 0.5, -0.5, 2.0, -3.0, 1e-310, -1e-310, std::numeric_limits<double>::denorm_min(),
      1e300, -1e300, inf, -inf, nan, -nan};
  std::mt19937_64 engine(41);
  std::uniform_real_distribution<double> unit(-1.5, 1.5);
  for (int i = 0; i < 20000; ++i) {
    ts.push_back(unit(engine));
    const std::uint64_t bits = engine();
    double t;
    std::memcpy(&t, &bits, sizeof t);
    ts.push_back(t);
  }
  for (double t : ts) {
    const auto expected = lum_hermite::ShapesAt<15u>(lum_hermite::SideOf(t));
    double value[4], slope[4];
    QuadShapesOf(t, value, slope);
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(std::memcmp(&value[k], &expected.order[k].valueShape, sizeof(double)), 0)
          << "order " << k << " at " << t;
      ASSERT_EQ(std::memcmp(&slope[k], &expected.order[k].slopeShape, sizeof(double)), 0)
          << "order " << k << " at " << t;
    }
  }
}
#endif

// Chains of each length around the buffer of terms (whose end or whose rest may be taken at the
// wrong level) up to far deeper than approximation builds (40 levels), each node on the side of one
// point, so that the descent sums long runs of levels; at that point and near it, where the point
// leaves the chains at other depths.
class DeepChains : public testing::TestWithParam<int> {};

TEST_P(DeepChains, MatchTheFirstEvaluation) {
  const int depth = GetParam();
  Root root(0.0, 1.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder random(29 + depth, 0.0);
  const double x0 = 0.3141592653589793, y0 = 0.7071067811865476;
  auto chainU = [&](double u) {
    LUMCompactFunctionImpNodeU* top = random.Leaf<LUMCompactFunctionImpNodeU>();
    LUMCompactFunctionImpNodeU* node = top;
    for (int level = 1; level < depth; ++level, u = u < 0.0 ? 2.0 * u + 1.0 : 2.0 * u - 1.0) {
      (u < 0.0 ? node->_West : node->_East) = random.Leaf<LUMCompactFunctionImpNodeU>();
      node = u < 0.0 ? node->_West : node->_East;
    }
    return top;
  };
  auto chainV = [&](double v) {
    LUMCompactFunctionImpNodeV* top = random.Leaf<LUMCompactFunctionImpNodeV>();
    LUMCompactFunctionImpNodeV* node = top;
    for (int level = 1; level < depth; ++level, v = v < 0.0 ? 2.0 * v + 1.0 : 2.0 * v - 1.0) {
      (v < 0.0 ? node->_South : node->_North) = random.Leaf<LUMCompactFunctionImpNodeV>();
      node = v < 0.0 ? node->_South : node->_North;
    }
    return top;
  };
  root.SetSouth(chainU(2.0 * x0 - 1.0));
  root.SetWest(chainV(2.0 * y0 - 1.0));
  auto* center = random.Leaf<LUMCompactFunctionImpNodeUV>();
  center->_West = chainU(2.0 * (2.0 * x0 - 1.0) + 1.0);
  center->_North = chainV(2.0 * (2.0 * y0 - 1.0) - 1.0);
  root.SetCenter(center);
  const cf::FlatFunction flat(root);
  const auto evaluators = TenEvaluators<Root>();
  for (double dx : {0.0, 1e-13, -3e-9, 2e-5, 0.01}) {
    for (double dy : {0.0, -1e-12, 4e-7, -0.02}) {
      const double x = x0 + dx, y = y0 + dy;
      double out[10];
      flat.evaluate(x, y, cf::kAllDerivatives, out);
      for (int k = 0; k < 10; ++k) {
        const double expected = reference::Evaluate(root, evaluators[k].a, evaluators[k].b, x, y);
        EXPECT_PRED2(SameBits, (root.*evaluators[k].evaluate)(x, y), expected) << evaluators[k].name;
        EXPECT_PRED2(SameBits, out[k], expected) << evaluators[k].name;
      }
      ExpectLayoutMatches(Layout::pairs, root, flat, x, y);
      if (lum_descent::QuadLayoutRuns()) ExpectLayoutMatches(Layout::quads, root, flat, x, y);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ChainLengths, DeepChains, testing::Values(1, 2, 3, 4, 5, 8, 15, 16, 17, 18, 31, 32, 33, 40));

// Coordinates far outside the rectangle, infinite ones among them, and x = -0.0 where the rectangle
// starts at +0.0 (so that X is -0.0): the sides, the children's coordinates and the mirrored pieces
// see the numbers the first evaluation sees, whatever the pieces make of them.
TEST(FarCoordinates, MatchTheFirstEvaluation) {
  Root root(0.0, 2.0, -1.0, 1.0, 0.5);
  RandomTreeBuilder(31, 0.9).Fill(root, 5);
  const cf::FlatFunction flat(root);
  const double inf = std::numeric_limits<double>::infinity();
  const double far[] = {-inf, -1e300, -3.5, -0.0, 0.0, 2.0, 7.25, 1e300, inf};
  for (double x : far) {
    for (double y : far) {
      ExpectLayoutMatches(Layout::pairs, root, flat, x, y);
      if (lum_descent::QuadLayoutRuns()) ExpectLayoutMatches(Layout::quads, root, flat, x, y);
    }
  }
}

// The flat form keeps nothing of its root, and threads sharing one get what one thread gets.
TEST(FlatFunction, OutlivesItsRootAndIsSharedByThreads) {
  auto root = std::make_unique<Root>(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(19, 0.8).Fill(*root, 6);
  std::vector<double> xs, ys, before;
  std::mt19937 engine(23);
  std::uniform_real_distribution<double> x(-1.0, 3.0), y(0.5, 1.75);
  for (int i = 0; i < 20000; ++i) {
    xs.push_back(x(engine));
    ys.push_back(y(engine));
    before.push_back(root->EvalSecondDerivXY(xs.back(), ys.back()));
  }
  const cf::FlatFunction flat(*root);
  root.reset();
  std::vector<std::vector<double>> results(4, std::vector<double>(xs.size()));
  std::vector<std::thread> threads;
  for (std::vector<double>& result : results) {
    threads.emplace_back([&] {
      cf::OutputArrays out{};
      out[static_cast<int>(cf::Derivative::dxy)] = result.data();
      flat.evaluate_points(xs.data(), ys.data(), xs.size(), out);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<double>& result : results) EXPECT_EQ(result, before);
}

TEST(FlatFunction, InvalidRootAnswersZeroEverywhere) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.0);
  RandomTreeBuilder(3, 0.8).Fill(root, 3);
  const cf::FlatFunction flat(root);
  EXPECT_FALSE(flat.valid());
  EXPECT_EQ(flat(0.5, 0.5), 0.0);
  EXPECT_EQ(flat.jet(nan, 0.5).dxxx, 0.0);
  const double xs[] = {0.5, nan, 7.0};
  const double ys[] = {0.5, 1.0, 1.0};
  double values[3] = {9, 9, 9}, grid[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  cf::OutputArrays out{};
  out[0] = values;
  flat.evaluate_points(xs, ys, 3, out);
  out[0] = grid;
  flat.evaluate_grid(xs, 3, ys, 3, out);
  for (double v : values) EXPECT_EQ(v, 0.0);
  for (double v : grid) EXPECT_EQ(v, 0.0);
  double ordered[3] = {9, 9, 9};
  out[0] = ordered;
  cf::OrderedBlock block(flat, out, 3);
  block.order(xs, ys, 0, 3);
  block.evaluate(0, 3);
  for (double v : ordered) EXPECT_EQ(v, 0.0);
}

// The sign of a zero survives a node term only when every part of it is zero: coefficients of +0.0,
// -0.0 and 1 at local coordinates of both zeros, the support's ends and inside it. The mirrored
// pieces must treat -0.0 as the upper side, as the test t < 0.0 does.
TEST(FusedTerm, SignedZerosAsTheFirstEvaluation) {
  const double values[] = {0.0, -0.0, 1.0};
  const double coordinates[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5};
  const auto evaluators = TenEvaluators<LUMCompactFunctionImpNode>();
  for (int code = 0; code < 81; ++code) {
    const double c[2][2] = {{values[code % 3], values[code / 3 % 3]}, {values[code / 9 % 3], values[code / 27]}};
    const LUMCompactFunctionImpNode node(c);
    for (double u : coordinates) {
      for (double v : coordinates) {
        for (const auto& evaluator : evaluators) {
          EXPECT_PRED2(SameBits, (node.*evaluator.evaluate)(u, v), reference::Term(c, evaluator.a, evaluator.b, u, v))
              << evaluator.name << " coefficients " << code << " at (" << u << ", " << v << ")";
        }
      }
    }
  }
}

// A NaN coordinate makes every output NaN, the third derivatives included (their shape factors are
// constants, so without the check a NaN in one coordinate left them finite); an empty root too.
TEST(NaNCoordinates, EveryOutputOfEveryEvaluatorIsNaN) {
  Root full(0.0, 2.0, -1.0, 1.0, 0.5);
  RandomTreeBuilder(13, 0.8).Fill(full, 4);
  const Root empty(0.0, 2.0, -1.0, 1.0, 0.5);
  const double points[][2] = {{nan, 0.3}, {1.2, nan}, {nan, nan}};
  for (const Root* root : {static_cast<const Root*>(&full), &empty}) {
    for (const auto& point : points) {
      const double x = point[0], y = point[1];
      for (const auto& evaluator : TenEvaluators<Root>())
        EXPECT_TRUE(std::isnan((root->*evaluator.evaluate)(x, y))) << evaluator.name;
      double out[10];
      cf::evaluate(*root, x, y, cf::kAllDerivatives, out);
      for (double o : out) EXPECT_TRUE(std::isnan(o));
      const cf::Jet jet = cf::jet(*root, x, y);
      EXPECT_TRUE(std::isnan(jet.value) && std::isnan(jet.dxxx) && std::isnan(jet.dyyy) && std::isnan(jet.dxxy));
      double six[6] = {0, 0, 0, 0, 0, 0};
      root->Eval(x, y, 7, &six[0], &six[1], &six[2], &six[3], &six[4], &six[5]);
      for (double o : six) EXPECT_TRUE(std::isnan(o));
      const cf::FlatFunction flat(*root);
      flat.evaluate(x, y, cf::kAllDerivatives, out);
      for (double o : out) EXPECT_TRUE(std::isnan(o));
      std::vector<double> batch(10, 0.0);
      cf::OutputArrays arrays{};
      for (int k = 0; k < 10; ++k) arrays[k] = &batch[k];
      flat.evaluate_points(&x, &y, 1, arrays);
      for (double o : batch) EXPECT_TRUE(std::isnan(o));
      flat.evaluate_grid(&x, 1, &y, 1, arrays);
      for (double o : batch) EXPECT_TRUE(std::isnan(o));
    }
  }
}

// A root that is not valid answers 0.0 through the jet and the output sets, as its single evaluators do.
TEST(InvalidRoot, JetAndOutputSetsAnswerZero) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.0);
  RandomTreeBuilder(3, 0.8).Fill(root, 3);
  const cf::Jet jet = cf::jet(root, 0.7, 1.3);
  EXPECT_EQ(jet.value, 0.0);
  EXPECT_EQ(jet.dyyy, 0.0);
  double out[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  cf::evaluate(root, nan, 1.3, cf::Bit(cf::Derivative::dxy), out);
  EXPECT_EQ(out[static_cast<int>(cf::Derivative::dxy)], 0.0);
  EXPECT_EQ(out[0], 7.0);
}

}  // namespace
