/*
 * Approximates a smooth function on a rectangle, writes the resulting tree to a compact stream,
 * reads it back and compares the two trees. The same check runs with and without a previous
 * function, and the writer and the reader have to be given the same one, since the bytes may refer
 * to it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ApproxTestSupport.h"
#include "CompactStreamTrees.h"
#include "LUMCompactApproxImp.h"

namespace {

double Wave(double x, double y) { return std::sin(3.0 * x) * std::cos(2.0 * y) + 0.5 * x * y; }
double WaveDX(double x, double y) { return 3.0 * std::cos(3.0 * x) * std::cos(2.0 * y) + 0.5 * y; }
double WaveDY(double x, double y) { return -2.0 * std::sin(3.0 * x) * std::sin(2.0 * y) + 0.5 * x; }
double WaveDXY(double x, double y) { return -6.0 * std::cos(3.0 * x) * std::sin(2.0 * y) + 0.5; }

class ApproximatedRoundTrips : public ::testing::TestWithParam<bool> {};

// An approximated function comes back with every code and sign, and still evaluates close to f.
TEST_P(ApproximatedRoundTrips, KeepEveryCode) {
  const RecordingFunction f({Wave, WaveDX, WaveDY, WaveDXY});
  LUMCompactApproxImp engine;
  LUMCompactFunctionImp* root = engine.Run(0.0, 2.0, -1.0, 1.0, &f, 1e-3, 0.0);
  ASSERT_NE(root, nullptr);
  // Covers the rectangle handed to Run, so the writer can refer to it instead of storing the
  // bounds.
  const LUMCompactFunctionImp previous(0.0, 2.0, -1.0, 1.0, 5e-4);
  const LUMCompactFunctionImp* given = GetParam() ? &previous : nullptr;

  LUMMathStream writer;
  root->StreamCompact(given, writer);
  ASSERT_FALSE(writer.HasFailed());
  LUMMathStream reader(writer.Bytes().data(), writer.Bytes().size());
  LUMCompactFunctionImp read;
  read.UnStreamCompact(given, reader);
  ASSERT_TRUE(read.IsValid());
  EXPECT_TRUE(reader.AtEnd());
  CompactTreeComparison(*root, read).ExpectSameTrees();
  // Truncation to whole quanta keeps the function close to the approximation and to f.
  EXPECT_NEAR(read.Eval(0.7, 0.3), root->Eval(0.7, 0.3), 0.1);
  // Wave is about 0.817 here, so the approximation error and the truncation error together have to
  // stay below 0.1.
  EXPECT_NEAR(read.Eval(0.7, 0.3), Wave(0.7, 0.3), 0.1);
  root->Release();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPrevious, ApproximatedRoundTrips, ::testing::Bool());

}  // namespace
