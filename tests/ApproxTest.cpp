// The approximation engine against host functions that record their evaluations: node counts per
// slot, examined nodes, the order of sampling, the failure cases and the accuracy reached.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "ApproxTestSupport.h"
#include "LUMCompactApprox.h"
#include "LUMCompactApproxImp.h"
#include "LUMCompactFunction.h"

namespace {

// Of degree 3 in each variable, so the corner terms reproduce it.
const SampledFunction bicubic{[](double x, double y) { return 1.0 + x * y + x * x * x * y * y * y; },
                              [](double x, double y) { return y + 3.0 * x * x * y * y * y; },
                              [](double x, double y) { return x + 3.0 * x * x * x * y * y; },
                              [](double x, double y) { return 1.0 + 9.0 * x * x * y * y; }};

const SampledFunction zero{[](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                           [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};

// A kink of the third derivative along x = 0.3, finer than any level can resolve.
const SampledFunction kinkedCubic{[](double x, double) { return std::pow(std::fmax(0.0, x - 0.3), 3.0); },
                                  [](double x, double) { return 3.0 * std::pow(std::fmax(0.0, x - 0.3), 2.0); },
                                  [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};

const SampledFunction gaussian{[](double x, double y) { return std::exp(-(x * x + y * y)); },
                               [](double x, double y) { return -2.0 * x * std::exp(-(x * x + y * y)); },
                               [](double x, double y) { return -2.0 * y * std::exp(-(x * x + y * y)); },
                               [](double x, double y) { return 4.0 * x * y * std::exp(-(x * x + y * y)); }};

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

using RootPointer = std::unique_ptr<LUMCompactFunctionImp>;

RootPointer Approximate(const RecordingFunction& f, const Rectangle& r, double tolerance, double unused = 0.0) {
  LUMCompactApproxImp engine;
  return RootPointer(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, tolerance, unused));
}

// Nodes examined by the refinement: every examined node asks once for the value, the corners four times.
long ExaminedNodes(const RecordingFunction& f) { return f.ValueCount() - 4; }

struct PinnedCase {
  std::string name;
  SampledFunction f;
  Rectangle rectangle;
  double tolerance;
  RefinementCounts nodes;  // West, East, South, North, Center
  long examined;
};
void PrintTo(const PinnedCase& c, std::ostream* out) { *out << c.name; }

class PinnedRun : public testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedRun, NodeAndEvaluationCounts) {
  const PinnedCase& c = GetParam();
  RecordingFunction f(c.f);
  RootPointer root = Approximate(f, c.rectangle, c.tolerance);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->IsValid(), 1);
  EXPECT_EQ(CountCorners(*root), 4);
  EXPECT_EQ(CountRefinementNodes(*root), c.nodes);
  EXPECT_EQ(ExaminedNodes(f), c.examined);
  EXPECT_EQ(static_cast<long>(f.Evaluations().size()), 16 + 4 * c.examined);
}

INSTANTIATE_TEST_SUITE_P(
    Approximation, PinnedRun,
    testing::Values(PinnedCase{"SinCos", sinCos, {-1.0, 1.0, 0.0, 1.0}, 2e-3, {2, 2, 7, 7, 3}, 413},
                    PinnedCase{"ExpXY", expXY, {0.0, 2.0, 0.0, 1.5}, 1e-2, {0, 5, 0, 5, 5}, 701},
                    PinnedCase{"Bicubic", bicubic, {0.0, 1.0, 0.0, 2.0}, 1e-6, {0, 0, 0, 0, 0}, 77},
                    PinnedCase{"Zero", zero, {0.0, 1.0, 0.0, 1.0}, 1e-6, {0, 0, 0, 0, 0}, 77},
                    PinnedCase{"ToleranceAboveEveryTerm", sinCos, {-1.0, 1.0, 0.0, 1.0}, 100.0, {0, 0, 0, 0, 0}, 77}),
    [](const testing::TestParamInfo<PinnedCase>& info) { return info.param.name; });

TEST(Approximation, SinCosExampleEvaluatesTheHostFunction1668Times) {
  RecordingFunction f(sinCos);
  RootPointer root = Approximate(f, {-1.0, 1.0, 0.0, 1.0}, 2e-3);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(CountAllNodes(*root), 25);
  EXPECT_EQ(f.Evaluations().size(), 1668u);
}

// Each sampled position asks for the value, d/dx, d/dy and d2/dxdy in that order, and nothing else.
TEST(Approximation, SamplesFourEvaluatorsInOrderAtEachPosition) {
  RecordingFunction f(expXY);
  RootPointer root = Approximate(f, {0.0, 2.0, 0.0, 1.5}, 1e-2);
  const std::vector<Evaluation>& calls = f.Evaluations();
  ASSERT_EQ(calls.size() % 4, 0u);
  const Evaluator order[4] = {Evaluator::Value, Evaluator::DX, Evaluator::DY, Evaluator::DXY};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ASSERT_EQ(calls[i].evaluator, order[i % 4]) << "call " << i;
    ASSERT_EQ(calls[i].x, calls[i - i % 4].x) << "call " << i;
    ASSERT_EQ(calls[i].y, calls[i - i % 4].y) << "call " << i;
  }
  // The corners come first: SouthWest, SouthEast, NorthWest, NorthEast.
  const double corners[4][2] = {{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.5}, {2.0, 1.5}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(calls[4 * k].x, corners[k][0]);
    EXPECT_EQ(calls[4 * k].y, corners[k][1]);
  }
}

// A corner node's half-extents are the whole width and height.
TEST(Approximation, CornerCoefficientsScaleDerivativesByTheRectangle) {
  RecordingFunction f(expXY);
  RootPointer root = Approximate(f, {0.0, 2.0, 0.0, 1.5}, 1e-2);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->GetNorthEast(), nullptr);
  const double(&c)[2][2] = root->GetNorthEast()->_Coefficients;
  EXPECT_EQ(c[0][0], expXY.value(2.0, 1.5));
  EXPECT_EQ(c[0][1], expXY.dX(2.0, 1.5) * 2.0);
  EXPECT_EQ(c[1][0], expXY.dY(2.0, 1.5) * 1.5);
  EXPECT_EQ(c[1][1], expXY.dXY(2.0, 1.5) * 2.0 * 1.5);
}

// Which root slot's tree an examined position belongs to, told from where it lies: the South and
// North trees stay on the lower and upper edge, West and East on the left and right edge, the Center
// tree inside.
enum Slot { West, East, South, North, Center };

Slot SlotOf(const Evaluation& e, const Rectangle& r) {
  if (e.y == r.yMin) return South;
  if (e.y == r.yMax) return North;
  if (e.x == r.xMin) return West;
  if (e.x == r.xMax) return East;
  return Center;
}

RefinementCounts ExaminedPerSlot(const RecordingFunction& f, const Rectangle& r) {
  RefinementCounts examined{};
  const std::vector<Evaluation>& calls = f.Evaluations();
  for (std::size_t i = 16; i < calls.size(); i += 4) ++examined[SlotOf(calls[i], r)];
  return examined;
}

// Without significant terms each slot examines its node, the children and the grandchildren, and
// discards them all: 1 + 2 + 4 for an edge slot, 1 + 8 + 64 - 24 for the Center, whose NodeU and
// NodeV descendants branch in two only.
TEST(Approximation, NegligibleTreesAreExaminedThreeLevelsDeep) {
  const Rectangle r{0.0, 1.0, 0.0, 2.0};
  RecordingFunction f(bicubic);
  RootPointer root = Approximate(f, r, 1e-6);
  EXPECT_EQ(ExaminedPerSlot(f, r), (RefinementCounts{7, 7, 7, 7, 49}));
}

}  // namespace

// Private steps of the engine and the root, for running one refinement on its own.
class LUMCompactFunctionImpTestAccess {
 public:
  static LUMCompactFunctionImpNodeU*& South(LUMCompactFunctionImp& root) { return root._South; }
};

class LUMCompactApproxImpTestAccess {
 public:
  // Refines the South slot of a root holding only its four corner nodes, as Run does right after the
  // corners. The tolerances that reach the twelfth level give trees for memory only.
  static RootPointer SouthTreeOverCorners(const LUMMathFunctionXY& f, const Rectangle& r, double tolerance) {
    RootPointer root(new LUMCompactFunctionImp(r.xMin, r.xMax, r.yMin, r.yMax, 0.5 * tolerance));
    LUMCompactApproxImp engine;
    engine.SetStopAtUnstorable(false);
    engine._Result = root.get();
    engine._Function = &f;
    engine._Tolerance = tolerance;
    const double dx = r.xMax - r.xMin;
    const double dy = r.yMax - r.yMin;
    root->SetSouthWest(engine.ApproxNode(r.xMin, r.yMin, dx, dy));
    root->SetSouthEast(engine.ApproxNode(r.xMax, r.yMin, dx, dy));
    root->SetNorthWest(engine.ApproxNode(r.xMin, r.yMax, dx, dy));
    root->SetNorthEast(engine.ApproxNode(r.xMax, r.yMax, dx, dy));
    engine.ApproxNodeU(LUMCompactFunctionImpTestAccess::South(*root), r.xMin + dx / 2.0, r.yMin, dx / 2.0, dy, 0, 0);
    return root;
  }
};

namespace {

// Over the corners of this function, the South tree follows x = 0.3 down to the twelfth level: one
// node per level, each in the half that holds x = 0.3 (a point on a dividing line belongs to the East
// half). The thirteenth level is sampled and discarded.
TEST(Approximation, RefinementStopsAtTheTwelfthLevel) {
  const Rectangle r{0.0, 1.0, 0.0, 1.0};
  RecordingFunction f(kinkedCubic);
  RootPointer root = LUMCompactApproxImpTestAccess::SouthTreeOverCorners(f, r, 1e-14);
  EXPECT_EQ(ExaminedNodes(f), 87);

  const LUMCompactFunctionImpNodeU* node = root->GetSouth();
  double x = 0.5;
  double halfWidth = 0.5;
  int levels = 0;
  while (node != nullptr) {
    ++levels;
    halfWidth = halfWidth / 2.0;
    const bool west = 0.3 < x;
    const LUMCompactFunctionImpNodeU* onTheKink = west ? node->_West : node->_East;
    const LUMCompactFunctionImpNodeU* other = west ? node->_East : node->_West;
    EXPECT_EQ(other, nullptr) << "level " << levels;
    x = west ? x - halfWidth : x + halfWidth;
    node = onTheKink;
  }
  EXPECT_EQ(levels, 12);
}

struct InvalidCase {
  std::string name;
  Rectangle rectangle;
  double tolerance;
};
void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.name; }

class InvalidRun : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidRun, ReturnsNullWithoutSampling) {
  const InvalidCase& c = GetParam();
  RecordingFunction f(sinCos);
  EXPECT_EQ(Approximate(f, c.rectangle, c.tolerance), nullptr);
  EXPECT_TRUE(f.Evaluations().empty());

  LUMCompactApprox owner;
  const Rectangle& r = c.rectangle;
  EXPECT_EQ(owner.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, c.tolerance, 0.0), nullptr);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Approximation, InvalidRun,
                         testing::Values(InvalidCase{"ZeroTolerance", {0.0, 1.0, 0.0, 1.0}, 0.0},
                                         InvalidCase{"NegativeTolerance", {0.0, 1.0, 0.0, 1.0}, -1e-3},
                                         InvalidCase{"NanTolerance", {0.0, 1.0, 0.0, 1.0}, nan},
                                         InvalidCase{"EmptyWidth", {1.0, 1.0, 0.0, 1.0}, 1e-3},
                                         InvalidCase{"ReversedHeight", {0.0, 1.0, 1.0, 0.0}, 1e-3},
                                         InvalidCase{"WidthAtTheThreshold", {0.0, 1e-20, 0.0, 1.0}, 1e-3},
                                         InvalidCase{"NanHeight", {0.0, 1.0, 0.0, nan}, 1e-3}),
                         [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

TEST(Approximation, NullFunctionGivesNull) {
  LUMCompactApproxImp engine;
  EXPECT_EQ(engine.Run(0.0, 1.0, 0.0, 1.0, nullptr, 1e-3, 0.0), nullptr);
  LUMCompactApprox owner;
  EXPECT_EQ(owner.Run(0.0, 1.0, 0.0, 1.0, nullptr, 1e-3, 0.0), nullptr);
}

// A run stops at the first sample that is not finite, or the first kept coefficient of 2^31 quanta
// or more, and reports where, which output and the number met; it gives no root.
struct StopCase {
  const char* name;
  SampledFunction f;
  Rectangle rectangle;
  double tolerance;
  cf::ApproxReport expected;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StoppedRun : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, ReportsTheFirstOffendingNumber) {
  const StopCase& c = GetParam();
  RecordingFunction f(c.f);
  LUMCompactApproxImp engine;
  const Rectangle& r = c.rectangle;
  EXPECT_EQ(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, c.tolerance, 0.0), nullptr);
  const cf::ApproxReport& report = engine.GetReport();
  EXPECT_EQ(report.outcome, c.expected.outcome);
  EXPECT_EQ(report.x, c.expected.x);
  EXPECT_EQ(report.y, c.expected.y);
  EXPECT_EQ(report.output, c.expected.output);
  if (std::isnan(c.expected.number)) {
    EXPECT_TRUE(std::isnan(report.number)) << report.number;
  } else {
    EXPECT_EQ(report.number, c.expected.number);
  }
  // Nothing is sampled after the stop.
  ASSERT_FALSE(f.Evaluations().empty());
  const Evaluation& last = f.Evaluations().back();
  EXPECT_EQ(last.x, report.x);
  EXPECT_EQ(last.y, report.y);
  EXPECT_EQ(last.evaluator, Evaluator::DXY);
}

const double inf = std::numeric_limits<double>::infinity();
using cf::ApproxOutcome;
using cf::SampledOutput;

const SampledFunction reciprocalOfX{[](double x, double) { return 1.0 / x; },
                                    [](double x, double) { return -1.0 / (x * x); }, [](double, double) { return 0.0; },
                                    [](double, double) { return 0.0; }};
const SampledFunction squareRootOfX{[](double x, double) { return std::sqrt(x); },
                                    [](double x, double) { return 0.5 / std::sqrt(x); },
                                    [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};
const SampledFunction logarithmOfX{[](double x, double) { return std::log(x); },
                                   [](double x, double) { return 1.0 / x; }, [](double, double) { return 0.0; },
                                   [](double, double) { return 0.0; }};
const SampledFunction hugeTwist{[](double x, double y) { return 1e300 * x * y; },
                                [](double, double y) { return 1e300 * y; }, [](double x, double) { return 1e300 * x; },
                                [](double, double) { return 1e300; }};

INSTANTIATE_TEST_SUITE_P(Approximation, StoppedRun,
                         testing::Values(
                             // The centre of the South edge lies on the pole.
                             StopCase{"PoleInside",
                                      reciprocalOfX,
                                      {-1.0, 1.0, 0.0, 1.0},
                                      1e-3,
                                      {ApproxOutcome::nonFiniteSample, 0.0, 0.0, SampledOutput::value, inf}},
                             StopCase{"InfiniteSlopeAtACorner",
                                      squareRootOfX,
                                      {0.0, 1.0, 0.0, 1.0},
                                      1e-3,
                                      {ApproxOutcome::nonFiniteSample, 0.0, 0.0, SampledOutput::dx, inf}},
                             StopCase{"NanOutsideTheDomain",
                                      squareRootOfX,
                                      {-1.0, 1.0, 0.0, 1.0},
                                      1e-3,
                                      {ApproxOutcome::nonFiniteSample, -1.0, 0.0, SampledOutput::value, std::nan("")}},
                             StopCase{"InfiniteValueAtACorner",
                                      logarithmOfX,
                                      {0.0, 1.0, 0.0, 1.0},
                                      1e-3,
                                      {ApproxOutcome::nonFiniteSample, 0.0, 0.0, SampledOutput::value, -inf}},
                             // At (-1, 0) the value and the x-slope are 0; the y-slope is -1e300 * dy.
                             StopCase{"CoefficientBeyondTheFormats",
                                      hugeTwist,
                                      {-1.0, 1.0, 0.0, 1.0},
                                      2e-3,
                                      {ApproxOutcome::coefficientTooLarge, -1.0, 0.0, SampledOutput::dy, -1e300}},
                             // 0.5 / 1e-300 quanta: the first corner already.
                             StopCase{"ToleranceBelowEveryStorableCode",
                                      sinCos,
                                      {-1.0, 1.0, 0.0, 1.0},
                                      1e-300,
                                      {ApproxOutcome::coefficientTooLarge, -1.0, 0.0, SampledOutput::value,
                                       std::sin(-3.0)}}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The run after a stopped one starts afresh.
TEST(Approximation, ReportOfACompleteRunSaysComplete) {
  LUMCompactApproxImp engine;
  RecordingFunction pole(reciprocalOfX);
  ASSERT_EQ(engine.Run(-1.0, 1.0, 0.0, 1.0, &pole, 1e-3, 0.0), nullptr);
  RecordingFunction f(sinCos);
  RootPointer root(engine.Run(-1.0, 1.0, 0.0, 1.0, &f, 2e-3, 0.0));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(engine.GetReport().outcome, ApproxOutcome::complete);
  EXPECT_EQ(CountAllNodes(*root), 25);
}

// Values and slopes on a grid, bit for bit, with the node counts: equal trees give equal lists.
std::vector<double> Fingerprint(const LUMCompactFunctionImp& root, const Rectangle& r) {
  std::vector<double> values;
  for (int i = 0; i <= 16; ++i) {
    for (int j = 0; j <= 16; ++j) {
      const double x = r.xMin + (r.xMax - r.xMin) * i / 16.0;
      const double y = r.yMin + (r.yMax - r.yMin) * j / 16.0;
      values.push_back(root.Eval(x, y));
      values.push_back(root.EvalFirstDerivX(x, y));
      values.push_back(root.EvalSecondDerivXY(x, y));
    }
  }
  for (int count : CountRefinementNodes(root)) values.push_back(count);
  return values;
}

TEST(Approximation, LastArgumentHasNoEffect) {
  const Rectangle r{-1.0, 1.0, 0.0, 1.0};
  RecordingFunction f(sinCos);
  RootPointer reference = Approximate(f, r, 2e-3, 0.0);
  ASSERT_NE(reference, nullptr);
  for (double unused : {-1.0, 1e300, nan}) {
    RootPointer root = Approximate(f, r, 2e-3, unused);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Fingerprint(*root, r), Fingerprint(*reference, r)) << unused;
  }
}

TEST(Approximation, SecondRunOnOneEngineLeavesTheFirstRootAlone) {
  const Rectangle first{-1.0, 1.0, 0.0, 1.0};
  const Rectangle second{0.0, 2.0, 0.0, 1.5};
  RecordingFunction firstFunction(sinCos);
  RecordingFunction secondFunction(expXY);
  LUMCompactApproxImp engine;
  RootPointer firstRoot(engine.Run(first.xMin, first.xMax, first.yMin, first.yMax, &firstFunction, 2e-3, 0.0));
  ASSERT_NE(firstRoot, nullptr);
  const std::vector<double> before = Fingerprint(*firstRoot, first);

  RootPointer secondRoot(engine.Run(second.xMin, second.xMax, second.yMin, second.yMax, &secondFunction, 1e-2, 0.0));
  ASSERT_NE(secondRoot, nullptr);
  EXPECT_NE(secondRoot.get(), firstRoot.get());
  EXPECT_EQ(Fingerprint(*firstRoot, first), before);
  EXPECT_EQ(CountAllNodes(*firstRoot), 25);
  RootPointer fresh = Approximate(secondFunction, second, 1e-2);
  EXPECT_EQ(Fingerprint(*secondRoot, second), Fingerprint(*fresh, second));
}

TEST(Approximation, OwnerClassWrapsTheRootInAFunctionObject) {
  const Rectangle r{-1.0, 1.0, 0.0, 1.0};
  RecordingFunction f(sinCos);
  RootPointer root = Approximate(f, r, 2e-3);
  const long liveBefore = LUMKEPVirtual::LiveObjectCount();
  {
    LUMCompactApprox owner;
    std::unique_ptr<LUMCompactFunction> function(owner.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, 2e-3, 0.0));
    ASSERT_NE(function, nullptr);
    ASSERT_NE(function->GetImp(), nullptr);
    EXPECT_EQ(Fingerprint(*function->GetImp(), r), Fingerprint(*root, r));
    EXPECT_EQ(function->Eval(0.3, 0.6), root->Eval(0.3, 0.6));
    EXPECT_EQ(function->EvalFirstDerivY(0.3, 0.6), root->EvalFirstDerivY(0.3, 0.6));
  }
  // The function object held the only reference: destroying it freed the root.
  EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), liveBefore);
}

// Largest error of the value over a 201 x 201 grid, in units of the tolerance.
double LargestErrorInTolerances(const RecordingFunction& f, const LUMCompactFunctionImp& root, const Rectangle& r,
                                double tolerance) {
  double largest = 0.0;
  for (int i = 0; i <= 200; ++i) {
    for (int j = 0; j <= 200; ++j) {
      const double x = r.xMin + (r.xMax - r.xMin) * i / 200.0;
      const double y = r.yMin + (r.yMax - r.yMin) * j / 200.0;
      largest = std::fmax(largest, std::fabs(root.Eval(x, y) - f.Value(x, y)));
    }
  }
  return largest / tolerance;
}

struct AccuracyCase {
  std::string name;
  SampledFunction f;
  Rectangle rectangle;
  double tolerance;
};
void PrintTo(const AccuracyCase& c, std::ostream* out) { *out << c.name; }

class Accuracy : public testing::TestWithParam<AccuracyCase> {};

// The refinement keeps a term only while it weighs at least half the tolerance, so what it leaves out
// is a sum of terms each below that, few of them overlapping at a point: the algorithm does not
// promise an error below the tolerance. On these smooth functions the largest error observed is 0.78
// tolerances (SinCosFine); the bound of 2 leaves room for that and still catches residual arithmetic
// that goes wrong.
TEST_P(Accuracy, LargestGridErrorStaysWithinAFewTolerances) {
  const AccuracyCase& c = GetParam();
  RecordingFunction f(c.f);
  RootPointer root = Approximate(f, c.rectangle, c.tolerance);
  ASSERT_NE(root, nullptr);
  EXPECT_LE(LargestErrorInTolerances(f, *root, c.rectangle, c.tolerance), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Approximation, Accuracy,
                         testing::Values(AccuracyCase{"SinCos", sinCos, {-1.0, 1.0, 0.0, 1.0}, 2e-3},
                                         AccuracyCase{"SinCosFine", sinCos, {-1.0, 1.0, 0.0, 1.0}, 1e-5},
                                         AccuracyCase{"ExpXY", expXY, {0.0, 2.0, 0.0, 1.5}, 1e-2},
                                         AccuracyCase{"ExpXYFine", expXY, {0.0, 2.0, 0.0, 1.5}, 1e-5},
                                         AccuracyCase{"Gaussian", gaussian, {-2.0, 2.0, -2.0, 2.0}, 1e-4},
                                         AccuracyCase{"Rational", rational, {-1.0, 1.0, -1.0, 1.0}, 1e-4}),
                         [](const testing::TestParamInfo<AccuracyCase>& info) { return info.param.name; });

}  // namespace
