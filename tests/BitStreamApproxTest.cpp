/*
 * Approximates four smooth functions over rectangles, writes each resulting tree to an in-memory
 * bit stream, reads it into an empty root and compares the two trees. What was read is then
 * written to a second stream, which must equal the first. Each table row runs as its own named
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

#include "ApproxTestSupport.h"
#include "BitStreamTrees.h"
#include "LUMCompactApproxImp.h"
#include "LUMCompactMemoryStreamBits.h"

namespace {

using Root = LUMCompactFunctionImp;

struct ApproximationCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters googletest accepts there, such as letters and digits.
  const char* name;
  // Callbacks in the order value, x derivative, y derivative, mixed derivative; all four must
  // describe the same function.
  SampledFunction function;
  // A looser tolerance may stop refinement early, and the test needs more than nine compared
  // nodes.
  double xMin, xMax, yMin, yMax, tolerance;
};

const ApproximationCase cases[] = {
    {"SineCosine",
     SampledFunction{[](double x, double y) { return std::sin(x) * std::cos(y); },
                     [](double x, double y) { return std::cos(x) * std::cos(y); },
                     [](double x, double y) { return -std::sin(x) * std::sin(y); },
                     [](double x, double y) { return -std::cos(x) * std::sin(y); }},
     0.0, 3.0, -1.0, 2.0, 1e-3},
    {"ExpProduct",
     SampledFunction{[](double x, double y) { return std::exp(x * y); },
                     [](double x, double y) { return y * std::exp(x * y); },
                     [](double x, double y) { return x * std::exp(x * y); },
                     [](double x, double y) { return (1.0 + x * y) * std::exp(x * y); }},
     -1.0, 1.0, 0.0, 2.0, 1e-3},
    {"Bump",
     SampledFunction{[](double x, double y) { return 1.0 / (1.0 + 10.0 * (x * x + y * y)); },
                     [](double x, double y) {
                       const double d = 1.0 + 10.0 * (x * x + y * y);
                       return -20.0 * x / (d * d);
                     },
                     [](double x, double y) {
                       const double d = 1.0 + 10.0 * (x * x + y * y);
                       return -20.0 * y / (d * d);
                     },
                     [](double x, double y) {
                       const double d = 1.0 + 10.0 * (x * x + y * y);
                       // Differentiating -20x/d^2 by y gives 40x/d^3 times 20y; at x = y = 0.5, d
                       // is 6 and the result 200/216.
                       return 800.0 * x * y / (d * d * d);
                     }},
     -1.0, 1.0, -1.0, 1.0, 1e-3},
    {"Wave",
     SampledFunction{[](double x, double y) { return std::sin(3.0 * x + y * y); },
                     [](double x, double y) { return 3.0 * std::cos(3.0 * x + y * y); },
                     [](double x, double y) { return 2.0 * y * std::cos(3.0 * x + y * y); },
                     [](double x, double y) { return -6.0 * y * std::sin(3.0 * x + y * y); }},
     -1.0, 1.0, -1.0, 1.0, 1e-3},
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ApproximationCase.
void PrintTo(const ApproximationCase& c, std::ostream* out) { *out << c.name; }

class ApproximationRoundTrip : public ::testing::TestWithParam<ApproximationCase> {};

// An approximation reads back with its shape and every coefficient as stored, and writing what was
// read gives the same bits.
TEST_P(ApproximationRoundTrip, KeepsShapeAndStoredCoefficients) {
  const ApproximationCase& c = GetParam();
  const SampledHostFunction function(c.function);
  LUMCompactApproxImp engine;
  // The caller owns the root that Run returns, and the unique_ptr frees it even when an ASSERT
  // leaves the test early.
  const std::unique_ptr<Root> written(engine.Run(c.xMin, c.xMax, c.yMin, c.yMax, &function, c.tolerance, 0.0));
  ASSERT_NE(written, nullptr);
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(written->Stream(stream), 0);

  Root read;
  ASSERT_EQ(read.UnStream(stream), 0);
  EXPECT_EQ(read.IsValid(), 1);
  // Refined beyond the four corners, so that every record kind is exercised.
  EXPECT_GT(bitstream_trees::CompareRoots(*written, read), 9);

  LUMCompactMemoryStreamBits again;
  ASSERT_EQ(read.Stream(again), 0);
  // The stream has been read by now, so these comparisons need accessors that report everything
  // put, not just what remains.
  EXPECT_EQ(again.Doubles(), stream.Doubles());
  EXPECT_EQ(again.Bytes(), stream.Bytes());
  // Equal bytes alone could hide a different number of zero bits at the end: 9 and 10 bits both
  // fill two bytes.
  EXPECT_EQ(again.BitCount(), stream.BitCount());
}

INSTANTIATE_TEST_SUITE_P(Functions, ApproximationRoundTrip, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ApproximationCase>& info) { return info.param.name; });

}  // namespace
