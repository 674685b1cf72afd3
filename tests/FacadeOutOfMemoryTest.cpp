// Every allocation that the facade's creation and encoding paths make may fail: each failure reaches
// the caller as cf::errc::out_of_memory, with nothing leaked, and the next attempt succeeds. The
// allocation operators are replaced so that the n-th request of an attempt fails.
#include <gtest/gtest.h>

#include "FailingAllocation.h"

#include <cmath>
#include <functional>
#include <new>
#include <random>
#include <vector>

#include "ApproxTestSupport.h"
#include "BitStreamTrees.h"
#include "cf/Batch.h"
#include "cf/Function.h"
#include "cf/Grid.h"

namespace {

// Runs attempt with the first, second, ... allocation failing until one attempt needs no more than
// it is given; every attempt before that must report a lack of memory. Returns the attempts made.
int FailEachAllocationInTurn(const std::function<std::error_code()>& attempt) {
  for (int failing = 1; failing < 100000; ++failing) {
    failing_allocation::requestsServed = 0;
    failing_allocation::failAt = failing - 1;
    const std::error_code error = attempt();
    const bool allGranted = failing_allocation::requestsServed < failing;
    failing_allocation::failAt = -1;
    if (allGranted) {
      EXPECT_FALSE(error) << error.message();
      return failing;
    }
    EXPECT_EQ(error, cf::errc::out_of_memory) << "allocation " << failing << ": " << error.message();
  }
  ADD_FAILURE() << "no attempt succeeded";
  return 0;
}

TEST(FacadeOutOfMemory, EveryFailedAllocationIsReported) {
  const cf::Function f = cf::adopt(bitstream_trees::RandomTreeBuilder(5, 1e-3, 3, 0.6).Root()).value();
  for (const cf::Format format : {cf::Format::bits, cf::Format::compact}) {
    SCOPED_TRACE(format == cf::Format::bits ? "bits" : "compact");
    const std::vector<unsigned char> bytes = f.to_bytes(format).value();
    EXPECT_GT(FailEachAllocationInTurn([&] { return f.to_bytes(format).error(); }), 1);
    EXPECT_GT(FailEachAllocationInTurn([&] { return cf::from_bytes(bytes).error(); }), 1);
  }
  SampledHostFunction host(sinCos);
  EXPECT_GT(FailEachAllocationInTurn([&] { return cf::approximate(host, {-1.0, 1.0, 0.0, 1.0}, 2e-3).error(); }), 25);
  // The roots to adopt are made beforehand: only adopt's own allocations are to fail.
  std::vector<std::unique_ptr<LUMCompactFunctionImp>> roots;
  for (int k = 0; k < 20; ++k) roots.push_back(std::make_unique<LUMCompactFunctionImp>(0.0, 1.0, 0.0, 1.0, 1.0));
  std::size_t next = 0;
  EXPECT_GT(FailEachAllocationInTurn([&] { return cf::adopt(std::move(roots.at(next++))).error(); }), 1);
}

// A grid fit whose memory fails at any one request reports the lack of memory and leaks nothing. On
// several threads (the bytes encoded on a thread of their own beside the check) a thread that cannot
// be started is no failure: the fit then gives the bytes it gives with every request granted.
TEST(FacadeOutOfMemory, GridFitReportsEveryFailedAllocation) {
  const std::size_t columns = 12, rows = 9;
  std::vector<double> xs(columns), ys(rows), z(columns * rows);
  for (std::size_t i = 0; i < columns; ++i) xs[i] = static_cast<double>(i);
  for (std::size_t j = 0; j < rows; ++j) ys[j] = 0.5 * static_cast<double>(j);
  for (std::size_t k = 0; k < z.size(); ++k) z[k] = std::sin(0.7 * static_cast<double>(k % columns)) * ys[k / columns];
  const long liveBefore = failing_allocation::liveBlocks;
  cf::GridOptions options;
  options.threads = 1;
  EXPECT_GT(FailEachAllocationInTurn([&] { return cf::approximate_grid(xs, ys, z, 0.01, options).error(); }), 1);
  EXPECT_EQ(failing_allocation::liveBlocks.load(), liveBefore);
  options.threads = 3;
  const std::vector<unsigned char> expected =
      cf::approximate_grid(xs, ys, z, 0.01, options).value().function.to_bytes(cf::Format::bits).value();
  const long liveWithExpected = failing_allocation::liveBlocks;
  for (long failing = 0; failing < 100000; ++failing) {
    failing_allocation::requestsServed = 0;
    failing_allocation::failAt = failing;
    cf::Result<cf::GridApproximation> a = cf::approximate_grid(xs, ys, z, 0.01, options);
    const bool allGranted = failing_allocation::requestsServed <= failing;
    failing_allocation::failAt = -1;
    const bool fitted = static_cast<bool>(a);
    if (fitted) {
      EXPECT_EQ(a->function.to_bytes(cf::Format::bits).value(), expected) << "request " << failing;
    } else {
      EXPECT_EQ(a.error(), cf::errc::out_of_memory) << "request " << failing << ": " << a.message();
    }
    a = cf::errc::out_of_memory;  // frees the fit before the count of live blocks
    EXPECT_EQ(failing_allocation::liveBlocks.load(), liveWithExpected) << "request " << failing;
    if (allGranted) {
      EXPECT_TRUE(fitted);
      return;
    }
  }
  ADD_FAILURE() << "no fit had all its requests granted";
}

// A batch on several threads whose memory fails at any one request, whichever thread makes it, throws
// std::bad_alloc once every thread has stopped and leaks nothing; a thread that cannot be started is
// no failure: the others take its work. With every request granted the batch gives the one-thread bits.
TEST(FacadeOutOfMemory, ParallelBatchThrowsWhenItsMemoryFails) {
  const cf::Function f = cf::adopt(bitstream_trees::RandomTreeBuilder(5, 1e-3, 3, 0.6).Root()).value();
  const cf::FlatFunction flat(f.root());
  const cf::Rect rect = f.rect();
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> x(rect.xmin, rect.xmax), y(rect.ymin, rect.ymax);
  const std::size_t count = 3 * cf::FlatFunction::kOrderedPoints + 5;
  std::vector<double> xs(count), ys(count), serial(count), values(count);
  for (std::size_t i = 0; i < count; ++i) {
    xs[i] = x(engine);
    ys[i] = y(engine);
  }
  cf::OutputArrays out{};
  out[0] = serial.data();
  flat.evaluate_points(xs.data(), ys.data(), count, out);
  out[0] = values.data();
  const long liveBefore = failing_allocation::liveBlocks;
  for (long failing = 0; failing < 1000; ++failing) {
    std::fill(values.begin(), values.end(), -1.0);
    failing_allocation::requestsServed = 0;
    failing_allocation::failAt = failing;
    bool threw = false;
    try {
      cf::evaluate_points(flat, xs.data(), ys.data(), count, out, 4);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool allGranted = failing_allocation::requestsServed <= failing;
    failing_allocation::failAt = -1;
    EXPECT_EQ(failing_allocation::liveBlocks.load(), liveBefore) << "request " << failing;
    if (!threw) {
      EXPECT_EQ(values, serial) << "request " << failing;
    }
    if (allGranted) {
      EXPECT_FALSE(threw);
      EXPECT_GT(failing, 10);
      return;
    }
  }
  ADD_FAILURE() << "no batch had all its requests granted";
}

}  // namespace
