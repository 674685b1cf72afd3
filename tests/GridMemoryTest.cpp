// The data engine's memory: beyond the function it returns, a grid fit holds at most about twice the
// raster's own bytes at any moment. The allocation operators are replaced to count the live bytes and
// their peak.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <vector>

#include "cf/Grid.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  const std::size_t live = liveBytes += malloc_usable_size(block);
  for (std::size_t peak = peakBytes; live > peak && !peakBytes.compare_exchange_weak(peak, live);) {
  }
  return block;
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  liveBytes -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace {

// Rough terrain: a smooth swell with noise of +-10 from a fixed linear congruential sequence, so that
// a fit at a bound of a few units places a node for a good share of the samples.
std::vector<double> Terrain(std::size_t columns, std::size_t rows) {
  std::vector<double> z(columns * rows);
  std::uint64_t state = 12345;
  for (std::size_t k = 0; k < z.size(); ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double noise = static_cast<double>(state >> 11) / 9007199254740992.0 * 20.0 - 10.0;
    const double x = static_cast<double>(k % columns), y = static_cast<double>(k / columns);
    z[k] = 100.0 * std::sin(x / 37.0) * std::cos(y / 23.0) + noise;
  }
  return z;
}

struct MemoryCase {
  std::size_t columns, rows;
  double tolerance;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.columns << " x " << c.rows << " at " << c.tolerance; }

class GridMemory : public testing::TestWithParam<MemoryCase> {};

// The peak of the live bytes during the fit, less the bytes that the returned function keeps, is at
// most twice the raster's bytes as doubles: the running residual, the fitted nodes and the scratch
// of each stage all fit in it (the fitted nodes leave as the tree is built).
TEST_P(GridMemory, PeakBeyondTheFunctionReturnedIsAtMostTwiceTheRaster) {
  const MemoryCase c = GetParam();
  const std::vector<double> z = Terrain(c.columns, c.rows);
  std::vector<double> xs(c.columns), ys(c.rows);
  for (std::size_t i = 0; i < c.columns; ++i) xs[i] = static_cast<double>(i);
  for (std::size_t j = 0; j < c.rows; ++j) ys[j] = static_cast<double>(j);
  cf::GridOptions options;
  options.threads = 1;
  const std::size_t before = liveBytes;
  peakBytes = before;
  cf::Result<cf::GridApproximation> a = cf::approximate_grid(xs, ys, z, c.tolerance, options);
  ASSERT_TRUE(a) << a.message();
  EXPECT_TRUE(a->report.within_tolerance);
  const std::size_t kept = liveBytes - before, peak = peakBytes - before;
  const std::size_t raster = z.size() * sizeof(double);
  EXPECT_GT(a->report.nodes, z.size() / 20) << "too few nodes for the fitted nodes' memory to matter";
  EXPECT_LE(peak - kept, 2 * raster) << "peak " << peak << " bytes, the function " << kept << ", " << a->report.nodes
                                     << " nodes, the raster " << raster;
}

INSTANTIATE_TEST_SUITE_P(Rasters, GridMemory,
                         testing::Values(MemoryCase{384, 256, 2.0}, MemoryCase{384, 256, 6.0},
                                         MemoryCase{96, 768, 3.0}));

}  // namespace
