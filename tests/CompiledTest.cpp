// The compiled form against the root's own evaluator and against an independent long double sum of
// the terms: every output within 16 ulp of the output's largest magnitude, at random points, on the
// lines and corners of the cells, on and beyond the borders; the operations over boxes against the
// sum's own integral and against dense samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ApproxTestSupport.h"
#include "CompactCompiled.h"
#include "CompiledReference.h"
#include "DyadicLinePoints.h"
#include "FoundationTestSupport.h"
#include "LUMCompactApproxImp.h"
#include "SmoothFunctions.h"

namespace {

using Root = LUMCompactFunctionImp;
// NaN stands in the tests below for a coordinate, a box bound or a level without an answer.
// Comparisons with it go through SameBits or std::isnan, since NaN == NaN is false.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double eps = std::numeric_limits<double>::epsilon();
const cf::Derivative allOutputs[] = {
    cf::Derivative::value, cf::Derivative::dx,   cf::Derivative::dy,   cf::Derivative::dxx,  cf::Derivative::dxy,
    cf::Derivative::dyy,   cf::Derivative::dxxx, cf::Derivative::dxxy, cf::Derivative::dxyy, cf::Derivative::dyyy};
// Row k holds how often output k is differentiated in x and in y, in the order in which the tests
// index a Jet from its value member. Output 7 has {2, 1}, so it is dxxy.
constexpr int orders[10][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};

bool SameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// A random tree (coefficients of magnitude 1 at every level: the roughest sums) or an approximation.
struct CompiledCase {
  const char* name;
  // Read only for a random tree. The approximations leave zeros here and take their rectangle from
  // smooth.
  double xMin, xMax, yMin, yMax;
  unsigned seed;  // a random tree when not 0
  // Must point to a function when seed is 0, because MakeRoot then dereferences it; null for the
  // random trees.
  const SmoothFunction* smooth;
  double tolerance;
};

// Builds the root by one of two routes, chosen by the seed: a tree filled at random on the case's
// own rectangle, or the result of an approximation run. The caller owns the root in both.
std::unique_ptr<Root> MakeRoot(const CompiledCase& c) {
  if (c.seed != 0) {
    auto root = std::make_unique<Root>(c.xMin, c.xMax, c.yMin, c.yMax, 0.5);
    RandomTreeBuilder(c.seed, 0.7).Fill(*root, 6);
    // The interval bounds are refreshed once the nodes are in place, so this must stay after Fill
    // and before the root is handed out.
    root->RefreshIntervalBounds();
    return root;
  }
  const SampledHostFunction host(c.smooth->f);
  LUMCompactApproxImp engine;
  // Run returns a raw pointer; the unique_ptr takes it over at once.
  return std::unique_ptr<Root>(
      engine.Run(c.smooth->xMin, c.smooth->xMax, c.smooth->yMin, c.smooth->yMax, &host, c.tolerance, 0.0));
}

// The order matters beyond this table. MissingOrNaNBoxesGiveNaN takes entry 0 and relies on its
// unit square, and OneFormServesManyThreads takes entry 3. New cases belong at the end.
const CompiledCase compiledCases[] = {
    {"random_unit", 0.0, 1.0, 0.0, 1.0, 3, nullptr, 0.0},     {"random_offset", -1.0, 3.0, 0.5, 1.75, 5, nullptr, 0.0},
    {"random_far", -3.0, -1.0, 10.0, 10.5, 11, nullptr, 0.0}, {"bump", 0, 0, 0, 0, 0, &smoothFunctions[0], 1e-5},
    {"front", 0, 0, 0, 0, 0, &smoothFunctions[1], 1e-4},      {"franke", 0, 0, 0, 0, 0, &smoothFunctions[2], 1e-5},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the bytes of the struct.
void PrintTo(const CompiledCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest constructs a new fixture for each test and case, so the root, the compiled form and
// the points are rebuilt every time and no test can see another's changes.
class Compiled : public testing::TestWithParam<CompiledCase> {
 protected:
  Compiled() : root(MakeRoot(GetParam())), cells(*root) {
    // The rectangle is read back from the root and not from the parameter, because the parameter
    // of an approximation holds zeros there.
    root->GetXYMinMaxQuantum(r.xMin, r.xMax, r.yMin, r.yMax, quantum);
    // The seed is fixed per case, so a failure comes back at the same points on the next run. The
    // three approximations have seed 0 and therefore share engine seed 7.
    std::mt19937 engine(GetParam().seed + 7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 3000; ++i) {
      points.emplace_back(r.xMin + (r.xMax - r.xMin) * unit(engine), r.yMin + (r.yMax - r.yMin) * unit(engine));
    }
    // Lines of every level down to two below the deepest cells, their crossings (cell corners)
    // and the four borders.
    for (const auto& [x, y] : DyadicLinePoints(r, 12, engine)) {
      // The generator's points are filtered to the closed rectangle, so those exactly on a border
      // stay in. Points beyond it have their own test and would distort the magnitudes taken
      // below.
      if (r.xMin <= x && x <= r.xMax && r.yMin <= y && y <= r.yMax) points.emplace_back(x, y);
    }
    // Each step adds five points: one on each of the four borders and one on the diagonal. With i
    // from 0 to 64 that is 325 points, the corners among them more than once.
    for (int i = 0; i <= 64; ++i) {
      const double a = r.xMin + (r.xMax - r.xMin) * i / 64.0, b = r.yMin + (r.yMax - r.yMin) * i / 64.0;
      for (double y : {r.yMin, r.yMax, b}) points.emplace_back(a, y);
      for (double x : {r.xMin, r.xMax}) points.emplace_back(x, b);
    }
    // This must follow the last insertion into points. Allowed scales with these maxima, and a
    // point added later could hold a larger value than the tolerance was taken from.
    for (int k = 0; k < 10; ++k) {
      for (const auto& [x, y] : points) largest[k] = std::max(largest[k], std::fabs(Exact(k, x, y)));
    }
  }

  // The mask 1u << k asks the root's evaluator for a single output, which lands in slot k. The
  // other nine slots are uninitialised and must not be read.
  double Exact(int k, double x, double y) const {
    double out[10];
    cf::evaluate(*root, x, y, 1u << k, out);
    return out[k];
  }
  // 16 ulp of the largest magnitude of output k over the points.
  double Allowed(int k) const { return 16.0 * eps * largest[k]; }

  // Declared before cells, because members are initialised in the order of declaration and cells
  // is built from *root. Swapping the two would dereference an unset pointer.
  std::unique_ptr<Root> root;
  cf::CompiledCells cells;
  struct {
    double xMin, xMax, yMin, yMax;
  } r{};
  double quantum = 0.0;
  std::vector<std::pair<double, double>> points;
  // Largest magnitude of each output over the points, starting from 0. For a largest value of 1,
  // Allowed gives 16 * 2.2e-16, about 3.6e-15.
  double largest[10] = {};
};

// On approximations the root's evaluator is itself within a few ulp of the sum, and the compiled
// form within 16 ulp of the largest magnitude of the root's evaluator. A random tree with terms of
// magnitude 1 down to its deepest level is rougher than any approximation: there the root's
// evaluator may lie further from the sum, by up to its own rounding bound (the enclosure's), and
// the 16 ulp hold against the sum.
TEST_P(Compiled, EveryOutputIsWithinSixteenUlpOfTheExactEvaluator) {
  for (const auto& [x, y] : points) {
    const cf::Jet jet = cells.jet(x, y);
    // The jet is read as an array of ten doubles from its first member. This needs the members to
    // lie next to each other in the order of orders.
    const double* outputs = &jet.value;
    EXPECT_PRED2(SameBits, outputs[0], cells(x, y));
    // A box shrunk to the point itself, so that rounding[k] bounds the root's own evaluation there
    // and not over a neighbourhood.
    const cf::Enclosure atPoint = cf::enclose(*root, {x, x}, {y, y});
    for (int k = 0; k < 10; ++k) {
      const double allowed = Allowed(k) + (GetParam().seed != 0 ? atPoint.rounding[k] : 0.0);
      ASSERT_LE(std::fabs(outputs[k] - Exact(k, x, y)), allowed) << "output " << k << " at (" << x << ", " << y << ")";
    }
  }
}

TEST_P(Compiled, BothEvaluatorsAreWithinTheirBoundsOfTheLongDoubleSum) {
  const std::vector<compiled_reference::PlacedNode> nodes = compiled_reference::Nodes(*root);
  const double invX = 1.0 / (r.xMax - r.xMin), invY = 1.0 / (r.yMax - r.yMin);
  for (const auto& [x, y] : points) {
    // The sum works in root coordinates, where the rectangle is the unit square whatever its real
    // size.
    const double X = (x - r.xMin) * invX, Y = (y - r.yMin) * invY;
    if (!(X < 1.0 && Y < 1.0)) continue;  // beyond the cells: the terms' outer pieces
    const cf::Jet jet = cells.jet(x, y);
    const cf::Enclosure atPoint = cf::enclose(*root, {x, x}, {y, y});
    for (int k = 0; k < 10; ++k) {
      // Chain rule: each derivative in x brings a factor invX and each in y a factor invY. On
      // random_offset, 4 wide and 1.25 high, dxxy is scaled by 0.25 * 0.25 * 0.8 = 0.05.
      const long double scale = std::pow(static_cast<long double>(invX), orders[k][0]) *
                                std::pow(static_cast<long double>(invY), orders[k][1]);
      const long double sum = compiled_reference::Sum(nodes, orders[k][0], orders[k][1], X, Y) * scale;
      // Against the sum the compiled form gets no extra allowance, not even on a random tree. The
      // root's evaluator is held to its own rounding bound instead.
      EXPECT_LE(std::fabs((&jet.value)[k] - sum), Allowed(k))
          << "compiled, output " << k << " at (" << x << ", " << y << ")";
      EXPECT_LE(std::fabs(Exact(k, x, y) - sum), atPoint.rounding[k])
          << "exact, output " << k << " at (" << x << ", " << y << ")";
    }
  }
}

TEST_P(Compiled, OutsideTheCellsItAnswersAsTheRootBitForBit) {
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  // The cells are half-open, so points exactly on xMax or yMax already count as outside, while
  // xMin and yMin are inside. That is why the left point is moved out by 0.2 w. NaN coordinates
  // belong to no cell either.
  const std::pair<double, double> outside[] = {{r.xMax, r.yMin + 0.3 * h},
                                               {r.xMin + 0.3 * w, r.yMax},
                                               {r.xMax, r.yMax},
                                               {r.xMin - 0.2 * w, r.yMin + 0.5 * h},
                                               {r.xMin + 0.5 * w, r.yMax + 0.7 * h},
                                               {nan, r.yMin},
                                               {r.xMin, nan}};
  for (const auto& [x, y] : outside) {
    const cf::Jet jet = cells.jet(x, y);
    for (int k = 0; k < 10; ++k)
      EXPECT_PRED2(SameBits, (&jet.value)[k], Exact(k, x, y)) << k << " at " << x << ", " << y;
  }
}

TEST_P(Compiled, EverySetOfOutputsBatchAndGridGiveThePointsOwnResults) {
  std::vector<double> xs, ys;
  // The stride of 7 reaches all the groups the constructor added, in turn: random points, level
  // lines and borders.
  for (std::size_t i = 0; i < points.size(); i += 7) {
    xs.push_back(points[i].first);
    ys.push_back(points[i].second);
  }
  // Bit k asks for output k. 0x6 is both slopes, 0x38 the second derivatives and 0x3C0 the third;
  // 0x155 sets bits 0, 2, 4, 6 and 8, which gives value, dy, dxy, dxxx and dxyy.
  for (cf::Derivatives which : {cf::kValueOnly, 0x6u, 0x7u, 0x38u, 0x3C0u, 0x155u, cf::kAllDerivatives}) {
    std::vector<std::vector<double>> results(10, std::vector<double>(xs.size(), -7.0));
    cf::OutputArrays out{};
    // An output that was not asked for gets a null array, so the batch has to leave it out rather
    // than write somewhere.
    for (int k = 0; k < 10; ++k) out[k] = (which & (1u << k)) ? results[k].data() : nullptr;
    cells.evaluate_points(xs.data(), ys.data(), xs.size(), out);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      double single[10];
      // The -7 marks untouched slots. evaluate must leave every output outside the mask as it
      // found it, and the comparison below expects the marker there.
      for (double& s : single) s = -7.0;
      cells.evaluate(xs[i], ys[i], which, single);
      const cf::Jet jet = cells.jet(xs[i], ys[i]);
      for (int k = 0; k < 10; ++k) {
        const double expected = (which & (1u << k)) ? (&jet.value)[k] : -7.0;
        EXPECT_PRED2(SameBits, single[k], expected) << "outputs " << which << ", output " << k;
        if (which & (1u << k)) {
          EXPECT_PRED2(SameBits, results[k][i], expected) << "batch, output " << k;
        }
      }
    }
  }
  // Both lists are the first random coordinates and so in no particular order: the grid may not
  // count on ascending input.
  const std::vector<double> gx(xs.begin(), xs.begin() + 13), gy(ys.begin(), ys.begin() + 9);
  std::vector<double> values(gx.size() * gy.size()), slopes(values.size());
  cf::OutputArrays out{};
  // Only value and dy are requested; the braces above left the other entries null.
  out[0] = values.data();
  out[2] = slopes.data();
  cells.evaluate_grid(gx.data(), gx.size(), gy.data(), gy.size(), out);
  for (std::size_t j = 0; j < gy.size(); ++j) {
    for (std::size_t i = 0; i < gx.size(); ++i) {
      // Rows follow y and x runs fastest, so entry (i, j) lies at j * 13 + i. The third x of the
      // second row is entry 15.
      EXPECT_PRED2(SameBits, values[j * gx.size() + i], cells(gx[i], gy[j]));
      EXPECT_PRED2(SameBits, slopes[j * gx.size() + i], cells.jet(gx[i], gy[j]).dy);
    }
  }
}

// Boxes: the rectangle, a quarter off the centre lines, a thin strip, a line and one box half outside.
std::vector<cf::Rect> TestBoxes(double xMin, double xMax, double yMin, double yMax) {
  // The fourth box has no height. The last reaches one width and one height beyond the rectangle,
  // which leaves the quarter with x in the upper half and y in the lower half.
  const double w = xMax - xMin, h = yMax - yMin;
  return {{xMin, xMax, yMin, yMax},
          {xMin + 0.13 * w, xMin + 0.61 * w, yMin + 0.27 * h, yMin + 0.9 * h},
          {xMin + 0.4 * w, xMin + 0.41 * w, yMin, yMax},
          {xMin + 0.3 * w, xMin + 0.7 * w, yMin + 0.55 * h, yMin + 0.55 * h},
          {xMin + 0.5 * w, xMax + w, yMin - h, yMin + 0.5 * h}};
}

TEST_P(Compiled, IntegralsMatchTheSumsOwnIntegral) {
  const std::vector<compiled_reference::PlacedNode> nodes = compiled_reference::Nodes(*root);
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  for (const cf::Rect& box : TestBoxes(r.xMin, r.xMax, r.yMin, r.yMax)) {
    // Clamping cuts the box to the rectangle, since nothing outside contributes to the integral.
    // The same step maps to root coordinates, which is why the result is multiplied by w * h
    // again.
    const auto toX = [&](double x) { return std::clamp((x - r.xMin) / w, 0.0, 1.0); };
    const auto toY = [&](double y) { return std::clamp((y - r.yMin) / h, 0.0, 1.0); };
    const long double expected =
        compiled_reference::Integral(nodes, toX(box.xmin), toX(box.xmax), toY(box.ymin), toY(box.ymax)) * w * h;
    const double area = (toX(box.xmax) - toX(box.xmin)) * (toY(box.ymax) - toY(box.ymin)) * w * h;
    const double got = cells.integrate(box);
    // The error is measured against the larger of the integral and area times largest value, so
    // that positive and negative parts cancelling do not demand an impossible accuracy. For the
    // box without height both are 0, and the result must be exactly 0.
    EXPECT_LE(std::fabs(got - expected), 1e-12 * std::max<double>(std::fabs(expected), area * largest[0]))
        << box.xmin << " " << box.xmax << " " << box.ymin << " " << box.ymax;
    // The bounds taken in order.
    EXPECT_EQ(cells.integrate({box.xmax, box.xmin, box.ymax, box.ymin}), got);
  }
}

// Every value the root's evaluator returns at a grid over the box and at the test points within it.
std::vector<std::pair<double, double>> Samples(const cf::Rect& box,
                                               const std::vector<std::pair<double, double>>& points) {
  std::vector<std::pair<double, double>> samples;
  // 41 by 41 samples, both ends included. For a box without height the 41 rows fall on the same
  // line. Callers pass a box already cut to the rectangle.
  for (int j = 0; j <= 40; ++j) {
    for (int i = 0; i <= 40; ++i) {
      samples.emplace_back(box.xmin + (box.xmax - box.xmin) * i / 40.0, box.ymin + (box.ymax - box.ymin) * j / 40.0);
    }
  }
  for (const auto& p : points) {
    if (box.xmin <= p.first && p.first <= box.xmax && box.ymin <= p.second && p.second <= box.ymax)
      samples.push_back(p);
  }
  return samples;
}

TEST_P(Compiled, ExtremaAreCertifiedAndNeverPassedBySamples) {
  const double rounding = cf::enclose(*root, {r.xMin, r.xMax}, {r.yMin, r.yMax}).rounding[0];
  // A 2^-30 part of the largest value, about 9.3e-10 of it, but not below four times the rounding
  // bound, so that the tolerance stays above the noise of the values themselves.
  const double tolerance = std::max(std::ldexp(largest[0], -30), 4.0 * rounding);
  // The box is copied because it is cut to the rectangle further down, after the searches have
  // received it uncut.
  for (cf::Rect box : TestBoxes(r.xMin, r.xMax, r.yMin, r.yMax)) {
    const cf::Extremum high = cells.maximum(box, tolerance), low = cells.minimum(box, tolerance);
    EXPECT_TRUE(cells.maximum(box).certified);
    // The extremum has to lie in the part of the box inside the rectangle, and the samples are
    // drawn from that part alone.
    box = {std::max(box.xmin, r.xMin), std::min(box.xmax, r.xMax), std::max(box.ymin, r.yMin),
           std::min(box.ymax, r.yMax)};
    for (const cf::Extremum& e : {high, low}) {
      EXPECT_TRUE(e.certified);
      EXPECT_TRUE(box.xmin <= e.x && e.x <= box.xmax && box.ymin <= e.y && e.y <= box.ymax);
      // The reported value is the one the root's own evaluator gives at the reported place, not a
      // nearby value of the compiled form.
      EXPECT_PRED2(SameBits, e.value, root->Eval(e.x, e.y));
      EXPECT_LE(std::fabs(e.bound - e.value), tolerance);
    }
    EXPECT_LE(high.value, high.bound);
    EXPECT_GE(low.value, low.bound);
    for (const auto& [x, y] : Samples(box, points)) {
      const double value = root->Eval(x, y);
      // Samples are held to the bound and not to the value. A sample may exceed high.value, though
      // by no more than the tolerance, because the bound lies within it.
      ASSERT_LE(value, high.bound) << x << ", " << y;
      ASSERT_GE(value, low.bound) << x << ", " << y;
    }
  }
}

TEST_P(Compiled, RangesHoldEverySampledValueAndSlope) {
  for (cf::Rect box : TestBoxes(r.xMin, r.xMax, r.yMin, r.yMax)) {
    const cf::Range range = cells.range(box);
    box = {std::max(box.xmin, r.xMin), std::min(box.xmax, r.xMax), std::max(box.ymin, r.yMin),
           std::min(box.ymax, r.yMax)};
    for (const auto& [x, y] : Samples(box, points)) {
      // The range is read as three intervals in a row from its value member, in the order of
      // outputs 0 to 2: value, dx and dy.
      const cf::Interval* bounds = &range.value;
      for (int k = 0; k < 3; ++k) {
        const double sample = Exact(k, x, y);
        ASSERT_LE(bounds[k].lower, sample) << "output " << k << " at " << x << ", " << y;
        ASSERT_GE(bounds[k].upper, sample) << "output " << k << " at " << x << ", " << y;
      }
    }
  }
}

// The name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, Compiled, testing::ValuesIn(compiledCases),
                         [](const testing::TestParamInfo<CompiledCase>& info) { return std::string(info.param.name); });

// Boxes that give no answer, and the invalid root.
TEST(CompiledBoxes, MissingOrNaNBoxesGiveNaN) {
  auto root = MakeRoot(compiledCases[0]);
  const cf::CompiledCells cells(*root);
  // On the unit square the first box lies wholly beyond the right border. The other two have one
  // NaN bound, once in x and once in y.
  for (const cf::Rect& box :
       {cf::Rect{2.0, 3.0, 0.0, 1.0}, cf::Rect{nan, 0.5, 0.0, 1.0}, cf::Rect{0.0, 1.0, 0.2, nan}}) {
    EXPECT_TRUE(std::isnan(cells.maximum(box).bound));
    EXPECT_TRUE(std::isnan(cells.minimum(box).value));
    EXPECT_TRUE(std::isnan(cells.range(box).value.lower));
    EXPECT_FALSE(cells.maximum(box).certified);
  }
  EXPECT_TRUE(std::isnan(cells.integrate({nan, 0.5, 0.0, 1.0})));
  // A box beyond the rectangle covers nothing, so its integral is a proper 0, whereas an extremum
  // over nothing has no answer and is NaN above.
  EXPECT_EQ(cells.integrate({2.0, 3.0, 0.0, 1.0}), 0.0);
}

TEST(CompiledInvalidRoot, AnswersZeroEverywhere) {
  const Root invalid;
  const cf::CompiledCells cells(invalid);
  EXPECT_FALSE(cells.valid());
  EXPECT_EQ(cells.cell_count(), 0u);
  const cf::Jet jet = cells.jet(0.3, 0.4);
  for (int k = 0; k < 10; ++k) EXPECT_EQ((&jet.value)[k], 0.0);
  // The level equals the answer at every point here, and still no line may come out.
  EXPECT_TRUE(cells.contour(0.0).lines.empty());
}

// A chain of U nodes halving in x far more often than the partition resolves.
TEST(CompiledDepth, TooFineAPartitionIsRefused) {
  // The n-th node of the chain is centred at 1 - 2^-n with half-width 2^-n. At 60 that width is
  // far below the spacing of doubles next to 1, which is about 2^-53; at 45 it is still above it.
  for (int levels : {45, 60}) {
    Root root(0.0, 1.0, 0.0, 1.0, 0.5);
    const double c[2][2] = {{0.5, 0.25}, {0.0, 0.0}};
    auto* top = new LUMCompactFunctionImpNodeU(c);
    LUMCompactFunctionImpNodeU* node = top;
    // Reads from the right: a new node is hung as the east child and becomes the current one. The
    // loop starts at 1 because top is the first of the levels nodes.
    for (int level = 1; level < levels; ++level) node = node->_East = new LUMCompactFunctionImpNodeU(c);
    root.SetSouth(top);
    root.SetSouthWest(new LUMCompactFunctionImpNode(c));
    if (levels == 45) {
      const cf::CompiledCells cells(root);
      // The n-th support is [1 - 2^(1-n), 1), so 0.999 lies in the first ten nodes. The eleventh
      // begins at about 0.99902.
      EXPECT_LE(std::fabs(cells(0.999, 0.5) - root.Eval(0.999, 0.5)), 1e-14);
    } else {
      EXPECT_THROW(cf::CompiledCells{root}, std::length_error);
    }
  }
}

TEST(CompiledThreads, OneFormServesManyThreads) {
  auto root = MakeRoot(compiledCases[3]);
  const cf::CompiledCells cells(*root);
  std::vector<double> expected(1000), xs(1000), ys(1000);
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = unit(engine);
    ys[i] = unit(engine);
    // The expected values are computed before any thread starts, on the same form the threads then
    // share.
    expected[i] = cells(xs[i], ys[i]);
  }
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index t is captured by value because the loop changes it. Each thread writes its own
    // element of mismatches, so no lock is needed, and the assertions wait until all have been
    // joined.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < xs.size(); ++i) mismatches[t] += !SameBits(cells(xs[i], ys[i]), expected[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace

namespace contours {

// The four functions are the value, the slope in x, the slope in y and the mixed derivative.
const SampledFunction paraboloid{[](double x, double y) { return x * x + y * y; },
                                 [](double x, double) { return 2 * x; }, [](double, double y) { return 2 * y; },
                                 [](double, double) { return 0.0; }};
const SampledFunction plane{[](double x, double y) { return x + y; }, [](double, double) { return 1.0; },
                            [](double, double) { return 1.0; }, [](double, double) { return 0.0; }};
double Sech2(double x, double y) { return 1.0 / std::pow(std::cosh(5.0 * (x + y)), 2.0); }
// With s = 5(x + y) the slopes are 5 sech²(s). Differentiating once more in the other variable
// gives 5 * 5 * (-2) = -50 times sech²(s) tanh(s).
const SampledFunction front{[](double x, double y) { return std::tanh(5.0 * (x + y)); },
                            [](double x, double y) { return 5.0 * Sech2(x, y); },
                            [](double x, double y) { return 5.0 * Sech2(x, y); },
                            [](double x, double y) { return -50.0 * Sech2(x, y) * std::tanh(5.0 * (x + y)); }};
const SampledFunction saddle{[](double x, double y) { return x * y; }, [](double, double y) { return y; },
                             [](double x, double) { return x; }, [](double, double) { return 1.0; }};

std::unique_ptr<Root> Approximation(const SampledFunction& f, double tolerance) {
  const SampledHostFunction host(f);
  LUMCompactApproxImp engine;
  return std::unique_ptr<Root>(engine.Run(-1.0, 1.0, -1.0, 1.0, &host, tolerance, 0.0));
}

// Every point on the level line within the stated distance: the value there differs from the level
// by at most the slope times the distance and the polynomials' rounding.
void ExpectOnTheLevel(const cf::CompiledCells& cells, const cf::Contour& contour) {
  for (const auto& line : contour.lines) {
    for (const cf::ContourPoint& p : line) {
      const cf::Jet jet = cells.jet(p.x, p.y);
      // The added 1 keeps the allowance in step with the distance where both slopes vanish, as at
      // a saddle point. At (0.5, 0) on the paraboloid the slope counts as 1 + 0 + 1 = 2.
      const double slope = std::fabs(jet.dx) + std::fabs(jet.dy) + 1.0;
      ASSERT_LE(std::fabs(jet.value - contour.level), slope * contour.distance + 64 * eps) << p.x << ", " << p.y;
    }
  }
}

struct ContourCase {
  const char* name;
  const SampledFunction* f;
  double level;
  std::size_t closed, open;  // lines of each kind where the topology is proven everywhere
};

// The counts follow from the square [-1, 1]². Level 0.3 is a circle of radius 0.55, inside it.
// Level 1.5 has radius 1.22, between 1 and 1.41, so one arc crosses each of the four corners. The
// paraboloid ends at 2 and the saddle at -1, which leaves 3.0 and -2.0 without lines.
const ContourCase contourCases[] = {
    {"circle", &paraboloid, 0.3, 1, 0},
    {"two_circle_arcs_through_corners", &paraboloid, 1.5, 0, 4},
    {"hyperbola", &saddle, 0.1, 0, 2},
    {"line_through_the_squares_corners", &plane, 0.0, 0, 1},
    {"front_across_many_cells", &front, 0.0, 0, 1},
    {"above_everything", &paraboloid, 3.0, 0, 0},
    {"below_everything", &saddle, -2.0, 0, 0},
};

class Contours : public testing::TestWithParam<ContourCase> {};

TEST_P(Contours, LinesLieOnTheLevelWithTheirTopology) {
  const auto root = Approximation(*GetParam().f, 1e-6);
  const cf::CompiledCells cells(*root);
  const cf::Contour contour = cells.contour(GetParam().level);
  // The line counts below hold only if no square was left undecided.
  EXPECT_TRUE(contour.undecided.empty());
  std::size_t closed = 0, open = 0;
  for (const auto& line : contour.lines) {
    // Needed before the closedness check: a line of a single point would have equal ends and pass
    // as closed.
    ASSERT_GE(line.size(), 2u);
    // A closed line repeats its first point as its last, exactly, so equality without a tolerance
    // tells the two kinds apart.
    const bool isClosed = line.front().x == line.back().x && line.front().y == line.back().y;
    ++(isClosed ? closed : open);
    if (!isClosed) {
      // An open line ends on the rectangle's border at both ends.
      for (const cf::ContourPoint& end : {line.front(), line.back()}) {
        // The larger coordinate magnitude is 1 exactly on the border of the square [-1, 1]².
        EXPECT_NEAR(std::max(std::fabs(end.x), std::fabs(end.y)), 1.0, 1e-12) << end.x << ", " << end.y;
      }
    }
  }
  EXPECT_EQ(closed, GetParam().closed);
  EXPECT_EQ(open, GetParam().open);
  ExpectOnTheLevel(cells, contour);
}

INSTANTIATE_TEST_SUITE_P(Levels, Contours, testing::ValuesIn(contourCases),
                         [](const testing::TestParamInfo<ContourCase>& info) { return std::string(info.param.name); });

// Through a saddle point the enclosures cannot decide the topology: the squares around it are said,
// and the lines still lie on the level.
TEST(ContourSaddle, UndecidedSquaresAreReportedAroundTheSaddle) {
  const auto root = Approximation(saddle, 1e-6);
  const cf::CompiledCells cells(*root);
  // For x * y itself the two branches of this level come nearest at x = y = ±3.2e-5, about 9e-5
  // apart, which makes them almost cross.
  const cf::Contour contour = cells.contour(1e-9, {2, 4});
  ASSERT_FALSE(contour.undecided.empty());
  for (const cf::Rect& box : contour.undecided) {
    // The four conditions ask that the box meets the square [-0.1, 0.1]² around the saddle, not
    // that it lies within it.
    EXPECT_LE(box.xmin, 0.1);
    EXPECT_GE(box.xmax, -0.1);
    EXPECT_LE(box.ymin, 0.1);
    EXPECT_GE(box.ymax, -0.1);
  }
  EXPECT_FALSE(contour.lines.empty());
  ExpectOnTheLevel(cells, contour);
  EXPECT_TRUE(cells.contour(std::numeric_limits<double>::quiet_NaN()).lines.empty());
}

}  // namespace contours
