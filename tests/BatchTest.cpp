// Batches on several threads: every chunk of the points lands in its own part of the outputs, bit
// for bit what one thread gives, and a cf::Function's batch keeps its outside policy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ApproxTestSupport.h"
#include "SmoothFunctions.h"
#include "cf/Batch.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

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

TEST(ParallelBatch, EveryThreadCountGivesTheOneThreadBits) {
  const cf::Function f = Front();
  const cf::FlatFunction flat(f.root());
  std::vector<double> xs, ys;
  RandomPoints(100003, xs, ys);
  Outputs serial(xs.size());
  flat.evaluate_points(xs.data(), ys.data(), xs.size(), serial.arrays);
  for (unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
    Outputs parallel(xs.size());
    cf::evaluate_points(flat, xs.data(), ys.data(), xs.size(), parallel.arrays, threads);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      ASSERT_PRED2(SameBits, parallel.value[i], serial.value[i]) << threads << " threads, point " << i;
      ASSERT_PRED2(SameBits, parallel.dxy[i], serial.dxy[i]) << threads << " threads, point " << i;
      ASSERT_PRED2(SameBits, parallel.dyyy[i], serial.dyyy[i]) << threads << " threads, point " << i;
    }
  }
  // Fewer points than a chunk, and none.
  Outputs few(3);
  cf::evaluate_points(flat, xs.data(), ys.data(), 3, few.arrays, 8);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_PRED2(SameBits, few.value[i], serial.value[i]);
  cf::evaluate_points(flat, xs.data(), ys.data(), 0, few.arrays, 8);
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

}  // namespace
