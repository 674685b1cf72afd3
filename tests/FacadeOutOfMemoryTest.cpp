// Every allocation that the facade's creation and encoding paths make may fail: each failure reaches
// the caller as cf::errc::out_of_memory, with nothing leaked, and the next attempt succeeds. The
// allocation operators are replaced so that the n-th request of an attempt fails.
#include <gtest/gtest.h>

#include "FailingAllocation.h"

#include <functional>
#include <vector>

#include "ApproxTestSupport.h"
#include "BitStreamTrees.h"
#include "cf/Function.h"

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
  EXPECT_GT(FailEachAllocationInTurn([&] { return cf::approximate(host, {-1.0, 1.0, 0.0, 1.0}, 2e-3).error(); }),
            25);
  // The roots to adopt are made beforehand: only adopt's own allocations are to fail.
  std::vector<std::unique_ptr<LUMCompactFunctionImp>> roots;
  for (int k = 0; k < 20; ++k) roots.push_back(std::make_unique<LUMCompactFunctionImp>(0.0, 1.0, 0.0, 1.0, 1.0));
  std::size_t next = 0;
  EXPECT_GT(FailEachAllocationInTurn([&] { return cf::adopt(std::move(roots.at(next++))).error(); }), 1);
}

}  // namespace
