// The engine's fused sampling against the sampling as first done (ReferenceApproximation.h): the same
// host calls in the same order, the same trees with the same coefficients bit for bit, the same
// second-derivative ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "ApproxTestSupport.h"
#include "FoundationTestSupport.h"
#include "LUMCompactApproxImp.h"
#include "ReferenceApproximation.h"
#include "SmoothFunctions.h"

namespace {

struct SamplingCase {
  const char* name;
  SampledFunction f;
  double xMin, xMax, yMin, yMax, tolerance;
};

void PrintTo(const SamplingCase& c, std::ostream* out) { *out << c.name << " at " << c.tolerance; }

// sin(3X) cos(2Y) in the local coordinates of a rectangle so narrow against its distance from the
// origin that its positions round to a few units in the last place: a sibling's position may fall on
// its parent's centre line, and the descent's rounded coordinates across it, so that some siblings'
// root samples taken with their first sibling's differ from those taken in their turn.
constexpr double narrowOrigin = 1.0, narrowWidth = 3e-14;
double Local(double t) { return (t - narrowOrigin) / narrowWidth; }
const SampledFunction narrowSinCos{
    [](double x, double y) { return std::sin(3.0 * Local(x)) * std::cos(2.0 * Local(y)); },
    [](double x, double y) { return 3.0 / narrowWidth * std::cos(3.0 * Local(x)) * std::cos(2.0 * Local(y)); },
    [](double x, double y) { return -2.0 / narrowWidth * std::sin(3.0 * Local(x)) * std::sin(2.0 * Local(y)); },
    [](double x, double y) {
      return -6.0 / (narrowWidth * narrowWidth) * std::cos(3.0 * Local(x)) * std::sin(2.0 * Local(y));
    }};

const SamplingCase samplingCases[] = {
    {"SinCos", sinCos, -1.0, 1.0, 0.0, 1.0, 2e-3},
    {"ExpXY", expXY, 0.0, 2.0, 0.0, 1.5, 1e-2},
    {"Bump", smoothFunctions[0].f, -1.0, 1.0, -1.0, 1.0, 1e-4},
    {"Front", smoothFunctions[1].f, 0.0, 1.0, 0.0, 1.0, 1e-5},
    {"Franke", smoothFunctions[2].f, 0.0, 1.0, 0.0, 1.0, 1e-4},
    // Widths that are not powers of two: positions and local coordinates round.
    {"FrankeOffset", smoothFunctions[2].f, -0.3, 0.7, 0.1, 1.2, 1e-3},
    {"NarrowSinCos", narrowSinCos, narrowOrigin, narrowOrigin + narrowWidth, narrowOrigin, narrowOrigin + narrowWidth,
     3e-4},
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class Node>
void ExpectSameTree(const Node* engine, const Node* reference, const std::string& path, int& nodes) {
  ASSERT_EQ(engine == nullptr, reference == nullptr) << path;
  if (engine == nullptr) return;
  ++nodes;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_PRED2(SameBits, engine->_Coefficients[j][i], reference->_Coefficients[j][i])
          << path << " [" << j << "][" << i << "]";
    }
  }
  ForEachChildPair(*engine, *reference, [&](const auto* a, const auto* b, const char* name) {
    ExpectSameTree(a, b, path + "." + name, nodes);
  });
}

// The engine's first `count` host calls are the reference's, and it made no others.
void ExpectCallsOf(const RecordingFunction& engineHost, const RecordingFunction& referenceHost, std::size_t count) {
  const auto& calls = engineHost.Evaluations();
  const auto& expectedCalls = referenceHost.Evaluations();
  ASSERT_EQ(calls.size(), count);
  ASSERT_LE(count, expectedCalls.size());
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(calls[i].evaluator == expectedCalls[i].evaluator && SameBits(calls[i].x, expectedCalls[i].x) &&
                SameBits(calls[i].y, expectedCalls[i].y))
        << "host call " << i;
  }
}

class FusedSampling : public testing::TestWithParam<SamplingCase> {};

TEST_P(FusedSampling, BuildsTheTreeOfTheFirstSampling) {
  const SamplingCase& c = GetParam();
  RecordingFunction engineHost(c.f), referenceHost(c.f);
  LUMCompactApproxImp engine;
  const std::unique_ptr<LUMCompactFunctionImp> built(
      engine.Run(c.xMin, c.xMax, c.yMin, c.yMax, &engineHost, c.tolerance, 0.0));
  const std::unique_ptr<LUMCompactFunctionImp> expected =
      reference::Approximation(referenceHost, c.tolerance).Run(c.xMin, c.xMax, c.yMin, c.yMax);
  ASSERT_TRUE(built && expected);

  ExpectCallsOf(engineHost, referenceHost, referenceHost.Evaluations().size());
  int nodes = 0;
  ForEachRootSlotPair(*built, *expected,
                      [&](const auto* a, const auto* b, const char* name) { ExpectSameTree(a, b, name, nodes); });
  EXPECT_GT(nodes, 4);

  const SecondDerivRanges ranges = TestAccess::Ranges(*built);
  const reference::Ranges expectedRanges(*expected);
  const double got[3][2] = {{ranges.x2Min, ranges.x2Max}, {ranges.xyMin, ranges.xyMax}, {ranges.y2Min, ranges.y2Max}};
  for (int d = 0; d < 3; ++d) {
    for (int e = 0; e < 2; ++e) EXPECT_PRED2(SameBits, got[d][e], expectedRanges.range[d][e]) << d << " " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Approximation, FusedSampling, testing::ValuesIn(samplingCases),
                         [](const testing::TestParamInfo<SamplingCase>& info) { return info.param.name; });

// From its n-th value on, answers NaN for the value, or throws.
class FailingFrom : public RecordingFunction {
 public:
  FailingFrom(SampledFunction f, long n, bool throws) : RecordingFunction(f), _N(n), _Throws(throws) {}
  double Eval(const double& x, const double& y) const override {
    const double value = RecordingFunction::Eval(x, y);
    if (ValueCount() < _N) return value;
    if (_Throws) throw std::runtime_error("host failure");
    return std::numeric_limits<double>::quiet_NaN();
  }

 private:
  long _N;
  bool _Throws;
};

// A run that stops, at a corner, in an edge tree or deep in the center tree, has made exactly the first
// sampling's host calls up to the failing one: a NaN value ends its four calls, a throw ends them at once.
TEST(FusedSamplingStop, MakesTheFirstSamplingsCallsUpToTheFailure) {
  for (const bool throws : {false, true}) {
    for (const long n : {3L, 40L, 200L, 400L}) {
      SCOPED_TRACE(testing::Message() << "value " << n << (throws ? " throws" : " is NaN"));
      FailingFrom engineHost(sinCos, n, throws);
      RecordingFunction referenceHost(sinCos);
      LUMCompactApproxImp engine;
      if (throws) {
        EXPECT_THROW(engine.Run(-1.0, 1.0, 0.0, 1.0, &engineHost, 2e-3, 0.0), std::runtime_error);
      } else {
        EXPECT_EQ(engine.Run(-1.0, 1.0, 0.0, 1.0, &engineHost, 2e-3, 0.0), nullptr);
        EXPECT_EQ(engine.GetReport().outcome, cf::ApproxOutcome::nonFiniteSample);
      }
      ASSERT_NE(reference::Approximation(referenceHost, 2e-3).Run(-1.0, 1.0, 0.0, 1.0), nullptr);
      ExpectCallsOf(engineHost, referenceHost, static_cast<std::size_t>(4 * (n - 1) + (throws ? 1 : 4)));
    }
  }
}

}  // namespace
