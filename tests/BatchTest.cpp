// Batches on several threads: every chunk of the points lands in its own part of the outputs, bit
// for bit what one thread gives, and a cf::Function's batch keeps its outside policy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApproxTestSupport.h"
#include "SmoothFunctions.h"
#include "cf/Batch.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// The first of the points i < count whose bits differ, or count.
std::size_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b, std::size_t count) {
  std::size_t i = 0;
  while (i < count && SameBits(a[i], b[i])) ++i;
  return i;
}

cf::Function Front() {
  const SmoothFunction& front = smoothFunctions[1];
  const SampledHostFunction host(front.f);
  return cf::approximate(host, {front.xMin, front.xMax, front.yMin, front.yMax}, 1e-4).value();
}

// Points over the rectangle [0, 1]^2 and a tenth beyond each side.
void RandomPoints(std::size_t count, std::vector<double>& xs, std::vector<double>& ys) {
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> coordinate(-0.1, 1.1);
  for (std::size_t i = 0; i < count; ++i) {
    xs.push_back(coordinate(engine));
    ys.push_back(coordinate(engine));
  }
}

struct Outputs {
  explicit Outputs(std::size_t count) : value(count, -1.0), dxy(count, -1.0), dyyy(count, -1.0) {
    arrays[static_cast<int>(cf::Derivative::value)] = value.data();
    arrays[static_cast<int>(cf::Derivative::dxy)] = dxy.data();
    arrays[static_cast<int>(cf::Derivative::dyyy)] = dyyy.data();
  }
  std::vector<double> value, dxy, dyyy;
  cf::OutputArrays arrays{};
};

// Batches of no point, of fewer points than the least block of a thread, of just under and over
// two and three such blocks, of a few runs, of one block of the tree order and a part, of just under
// and over two full blocks, and of several blocks, on a few threads, on more threads than there are
// blocks, and on one per core (0): the one-thread bits at every point, nothing written beyond.
TEST(ParallelBatch, EveryThreadCountGivesTheOneThreadBits) {
  const cf::Function f = Front();
  const cf::FlatFunction flat(f.root());
  std::vector<double> xs, ys;
  RandomPoints(140004, xs, ys);
  Outputs serial(xs.size());
  flat.evaluate_points(xs.data(), ys.data(), xs.size(), serial.arrays);
  const std::size_t block = cf::FlatFunction::kOrderedPoints;
  for (std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{1023}, std::size_t{1025}, std::size_t{10000},
                            std::size_t{70001}, 2 * block - 1, 2 * block + 1, xs.size() - 1}) {
    for (unsigned threads : {2u, 3u, 8u, 64u, 0u}) {
      Outputs parallel(xs.size());
      cf::evaluate_points(flat, xs.data(), ys.data(), count, parallel.arrays, threads);
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " points");
      EXPECT_EQ(FirstDifference(parallel.value, serial.value, count), count);
      EXPECT_EQ(FirstDifference(parallel.dxy, serial.dxy, count), count);
      EXPECT_EQ(FirstDifference(parallel.dyyy, serial.dyyy, count), count);
      EXPECT_EQ(parallel.value[count], -1.0);
      EXPECT_EQ(parallel.dyyy[count], -1.0);
    }
  }
}

TEST(ParallelBatch, FunctionKeepsItsOutsidePolicy) {
  const cf::Function f = Front();
  std::vector<double> xs, ys;
  RandomPoints(50000, xs, ys);
  for (cf::Outside policy : {cf::Outside::nan, cf::Outside::extrapolate}) {
    const cf::Function g = f.with_outside(policy);
    Outputs out(xs.size());
    cf::evaluate_points(g, xs.data(), ys.data(), xs.size(), out.arrays, 4);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const cf::Jet jet = g.jet(xs[i], ys[i]);
      ASSERT_PRED2(SameBits, out.value[i], jet.value) << i;
      ASSERT_PRED2(SameBits, out.dxy[i], jet.dxy) << i;
      ASSERT_PRED2(SameBits, out.dyyy[i], jet.dyyy) << i;
    }
  }
}

// The vector forms and the grid: the point evaluation's bits under both policies, the grid's rows
// of ys, and a batch of mismatched sizes refused.
TEST(VectorBatch, PointsAndGridsGiveThePointEvaluation) {
  const cf::Function f = Front();
  std::vector<double> xs, ys;
  RandomPoints(3000, xs, ys);
  const std::vector<double> gridXs = {-0.1, 0.0, 0.3, 0.7, 1.0, 1.05}, gridYs = {-0.2, 0.0, 0.5, 1.0, 1.2};
  for (cf::Outside policy : {cf::Outside::nan, cf::Outside::extrapolate}) {
    const cf::Function g = f.with_outside(policy);
    const std::vector<double> slopes = cf::evaluate_points(g, xs, ys, cf::Derivative::dx, 3);
    ASSERT_EQ(slopes.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) ASSERT_PRED2(SameBits, slopes[i], g.jet(xs[i], ys[i]).dx) << i;
    const std::vector<double> grid = g.evaluate_grid(gridXs, gridYs, cf::Derivative::dxy);
    ASSERT_EQ(grid.size(), gridXs.size() * gridYs.size());
    for (std::size_t j = 0; j < gridYs.size(); ++j) {
      for (std::size_t i = 0; i < gridXs.size(); ++i) {
        ASSERT_PRED2(SameBits, grid[j * gridXs.size() + i], g.jet(gridXs[i], gridYs[j]).dxy) << i << " " << j;
      }
    }
  }
  EXPECT_THROW(cf::evaluate_points(f, xs, std::vector<double>(2)), std::invalid_argument);
}

}  // namespace
