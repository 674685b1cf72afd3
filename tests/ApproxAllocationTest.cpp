// The approximation engine when allocations fail: the global allocation operators of this executable
// can be told to fail one request, or every request from some point on, and they count what is live
// so that a test sees whatever a failure leaked.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include "ApproxTestSupport.h"
#include "FailingAllocation.h"
#include "LUMCompactApprox.h"
#include "LUMCompactApproxImp.h"
#include "LUMCompactFunction.h"

namespace {

using namespace failing_allocation;

// Requests counted from the next one; the recording function reserves room for its log beforehand,
// so that requests made during a run are the engine's own.
struct Failure {
  long at;
  bool onward;
};

class AllocationFailure : public testing::Test {
 protected:
  AllocationFailure() : _F(sinCos) { _F.Reserve(4096); }

  // Runs the engine on the sin(3x)cos(2y) example with the given failure armed; the root, if any, is
  // the caller's.
  LUMCompactFunctionImp* RunWith(Failure failure) {
    _F.Clear();
    requestsServed = 0;
    failAt = failure.at;
    failOnward = failure.onward;
    LUMCompactFunctionImp* root = _engine.Run(-1.0, 1.0, 0.0, 1.0, &_F, 2e-3, 0.0);
    failAt = -1;
    return root;
  }

  RecordingFunction _F;
  LUMCompactApproxImp _engine;
};

TEST_F(AllocationFailure, RootThatCannotBeAllocatedGivesNull) {
  const long liveBefore = liveBlocks;
  EXPECT_EQ(RunWith({0, false}), nullptr);
  EXPECT_TRUE(_F.Evaluations().empty());
  EXPECT_EQ(liveBlocks, liveBefore);
}

TEST_F(AllocationFailure, NoNodeAllocatedLeavesEverySlotEmpty) {
  const long liveBefore = liveBlocks;
  std::unique_ptr<LUMCompactFunctionImp> root(RunWith({1, true}));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->IsValid(), 1);
  EXPECT_EQ(CountAllNodes(*root), 0);
  EXPECT_EQ(root->Eval(0.2, 0.4), 0.0);
  // Every slot was still sampled once: four corners and five refinement nodes.
  EXPECT_EQ(_F.ValueCount(), 9);
  EXPECT_EQ(_engine.GetReport().missingNodes, 9);
  root.reset();
  EXPECT_EQ(liveBlocks, liveBefore);
}

TEST_F(AllocationFailure, CornerThatCannotBeAllocatedStaysEmpty) {
  std::unique_ptr<LUMCompactFunctionImp> root(RunWith({1, false}));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetSouthWest(), nullptr);
  EXPECT_NE(root->GetSouthEast(), nullptr);
  EXPECT_NE(root->GetNorthWest(), nullptr);
  EXPECT_NE(root->GetNorthEast(), nullptr);
}

// Failing any single request of a full run still gives a valid root and leaks nothing. (The trees
// then differ from the full run's in either direction: a missing node changes the residuals after it.)
TEST_F(AllocationFailure, AnySingleFailedNodeLeavesARootAndNoLeak) {
  const long liveBefore = liveBlocks;
  std::unique_ptr<LUMCompactFunctionImp> full(RunWith({-1, false}));
  ASSERT_NE(full, nullptr);
  const long requests = requestsServed;
  ASSERT_EQ(CountAllNodes(*full), 25);
  full.reset();
  ASSERT_EQ(liveBlocks, liveBefore);
  // The root, then one node per corner and per examined refinement node.
  ASSERT_EQ(requests, 1 + 4 + 413);

  for (long at = 1; at < requests; ++at) {
    std::unique_ptr<LUMCompactFunctionImp> root(RunWith({at, false}));
    ASSERT_NE(root, nullptr) << "request " << at;
    EXPECT_EQ(root->IsValid(), 1) << "request " << at;
    EXPECT_EQ(_engine.GetReport().missingNodes, 1) << "request " << at;
    root.reset();
    EXPECT_EQ(liveBlocks, liveBefore) << "request " << at;
  }
}

// A host function that throws at its n-th evaluation.
class ThrowingFunction : public SampledHostFunction {
 public:
  ThrowingFunction(SampledFunction f, long throwAt) : SampledHostFunction(f), _Left(throwAt) {}

 protected:
  void Observe(const Evaluation&) const override {
    if (--_Left == 0) throw std::runtime_error("host failure");
  }

 private:
  mutable long _Left;
};

// Whichever of the 1668 evaluations of the example throws, the exception reaches the caller and
// every node built so far is freed with the root.
TEST(ThrowingHost, ExceptionReachesTheCallerAndNothingLeaks) {
  const long liveBefore = liveBlocks;
  LUMCompactApproxImp engine;
  for (long at = 1; at <= 1668; ++at) {
    ThrowingFunction f(sinCos, at);
    EXPECT_THROW(engine.Run(-1.0, 1.0, 0.0, 1.0, &f, 2e-3, 0.0), std::runtime_error) << "evaluation " << at;
    EXPECT_EQ(liveBlocks, liveBefore) << "evaluation " << at;
  }
  ThrowingFunction never(sinCos, 1669);
  std::unique_ptr<LUMCompactFunctionImp> root(engine.Run(-1.0, 1.0, 0.0, 1.0, &never, 2e-3, 0.0));
  EXPECT_NE(root, nullptr);
}

TEST(OwnerAllocationFailure, EngineThatCannotBeAllocatedGivesNull) {
  RecordingFunction f(sinCos);
  requestsServed = 0;
  failAt = 0;
  LUMCompactApprox owner;
  failAt = -1;
  EXPECT_EQ(owner.Run(-1.0, 1.0, 0.0, 1.0, &f, 2e-3, 0.0), nullptr);
  EXPECT_TRUE(f.Evaluations().empty());
}

// The function object is the last request of a run; when it fails the root goes too.
TEST(OwnerAllocationFailure, FunctionObjectThatCannotBeAllocatedFreesTheRoot) {
  RecordingFunction f(sinCos);
  f.Reserve(4096);
  LUMCompactApprox owner;
  const long liveBefore = liveBlocks;
  requestsServed = 0;
  delete owner.Run(-1.0, 1.0, 0.0, 1.0, &f, 2e-3, 0.0);
  const long requests = requestsServed;
  ASSERT_EQ(liveBlocks, liveBefore);

  f.Clear();
  requestsServed = 0;
  failAt = requests - 1;
  LUMCompactFunction* function = owner.Run(-1.0, 1.0, 0.0, 1.0, &f, 2e-3, 0.0);
  failAt = -1;
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(liveBlocks, liveBefore);
  delete function;
}

}  // namespace
