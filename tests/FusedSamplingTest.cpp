// The engine's fused sampling against the sampling as first done (ReferenceApproximation.h): the same
// host calls in the same order, the same trees with the same coefficients bit for bit, the same
// second-derivative ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

const SamplingCase samplingCases[] = {
    {"SinCos", sinCos, -1.0, 1.0, 0.0, 1.0, 2e-3},
    {"ExpXY", expXY, 0.0, 2.0, 0.0, 1.5, 1e-2},
    {"Bump", smoothFunctions[0].f, -1.0, 1.0, -1.0, 1.0, 1e-4},
    {"Front", smoothFunctions[1].f, 0.0, 1.0, 0.0, 1.0, 1e-5},
    {"Franke", smoothFunctions[2].f, 0.0, 1.0, 0.0, 1.0, 1e-4},
    // Widths that are not powers of two: positions and local coordinates round.
    {"FrankeOffset", smoothFunctions[2].f, -0.3, 0.7, 0.1, 1.2, 1e-3},
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class Node>
void ExpectSameTree(const Node* engine, const Node* reference, const std::string& path, int& nodes) {
  ASSERT_EQ(engine == nullptr, reference == nullptr) << path;
  if (engine == nullptr) return;
  ++nodes;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_PRED2(SameBits, engine->_Coefficients[j][i], reference->_Coefficients[j][i]) << path << " [" << j << "][" << i << "]";
    }
  }
  ForEachChildPair(*engine, *reference, [&](const auto* a, const auto* b, const char* name) {
    ExpectSameTree(a, b, path + "." + name, nodes);
  });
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

  const auto& calls = engineHost.Evaluations();
  const auto& expectedCalls = referenceHost.Evaluations();
  ASSERT_EQ(calls.size(), expectedCalls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ASSERT_TRUE(calls[i].evaluator == expectedCalls[i].evaluator && SameBits(calls[i].x, expectedCalls[i].x) &&
                SameBits(calls[i].y, expectedCalls[i].y))
        << "host call " << i;
  }
  int nodes = 0;
  ForEachRootSlotPair(*built, *expected, [&](const auto* a, const auto* b, const char* name) {
    ExpectSameTree(a, b, name, nodes);
  });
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

}  // namespace
