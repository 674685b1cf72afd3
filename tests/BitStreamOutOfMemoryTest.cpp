// Node allocations of the bit-stream reader that fail. The nothrow operator new is replaced here so
// that its n-th call fails.
#include <gtest/gtest.h>

#include "FailingNothrowNew.h"

#include <cstddef>
#include <new>

#include "BitStreamTrees.h"
#include "LUMCompactMemoryStreamBits.h"

namespace {

using namespace failing_nothrow_new;

using Root = LUMCompactFunctionImp;

// Whichever node cannot be allocated, the read fails with its own code and keeps, invalid, the nodes
// built before it.
TEST(BitStreamOutOfMemory, FailedNodeAllocationEndsTheRead) {
  const std::unique_ptr<Root> written = bitstream_trees::RandomTreeBuilder(5, 0.1, 3, 0.5).Root();
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(written->Stream(stream), 0);
  const int nodes = CountAllNodes(*written);
  ASSERT_GT(nodes, 9);  // children below the root slots too

  nothrowAllocations = 0;
  LUMCompactMemoryStreamBits whole = stream;
  Root complete;
  ASSERT_EQ(complete.UnStream(whole), 0);
  ASSERT_EQ(nothrowAllocations, nodes);

  for (int failing = 1; failing <= nodes; ++failing) {
    LUMCompactMemoryStreamBits source = stream;
    Root read;
    failingAllocation = failing;
    const int result = read.UnStream(source);
    failingAllocation = 0;
    EXPECT_EQ(result, Root::kStreamNoMemory) << failing;
    EXPECT_EQ(read.IsValid(), 0) << failing;
    EXPECT_EQ(CountAllNodes(read), failing - 1) << failing;
  }
}

}  // namespace
