// Evaluation allocates nothing: every point, multi-output and interval evaluation of a deep tree,
// through the root and through a function object, and every enclosure over a box, runs without a single request to the global
// allocator, as counted by the replaced operators.
#include <gtest/gtest.h>

#include "FailingAllocation.h"

#include "CompactEnclosure.h"
#include "FoundationTestSupport.h"
#include "LUMCompactFunction.h"
#include "LUMMathInterval.h"

namespace {

// Counts the allocation requests made while it lives.
class AllocationCounter {
 public:
  long Requests() const { return failing_allocation::requestsServed - start_; }

 private:
  long start_ = failing_allocation::requestsServed;
};

}  // namespace

TEST(Evaluation, AllocatesNothing) {
  auto* root = new LUMCompactFunctionImp(-1.0, 3.0, 0.5, 1.75, 1e-3);
  RandomTreeBuilder(11, 0.7).Fill(*root, 6);
  root->RefreshIntervalBounds();
  const LUMCompactFunction f(root);
  const auto evaluators = TenEvaluators<LUMCompactFunctionImp>();
  const auto objectEvaluators = TenEvaluators<LUMMathFunctionXY>();

  double sum = 0.0;
  AllocationCounter counter;
  for (int j = 0; j <= 16; ++j) {
    for (int i = 0; i <= 16; ++i) {
      const double x = -1.0 + 4.0 * i / 16.0;
      const double y = 0.5 + 1.25 * j / 16.0;
      for (const auto& evaluator : evaluators) sum += (root->*evaluator.evaluate)(x, y);
      for (const auto& evaluator : objectEvaluators) sum += (f.*evaluator.evaluate)(x, y);
      double out[6];
      f.Eval(x, y, 7, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
      LUMMathInterval box[6];
      f.Eval(LUMMathInterval(x, x + 0.1), LUMMathInterval(y, y + 0.1), 0x70, &box[0], &box[1], &box[2], &box[3],
             &box[4], &box[5]);
      const LUMMathInterval dX = f.EvalFirstDerivX(LUMMathInterval(x, x + 0.1), LUMMathInterval(y, y + 0.1));
      const cf::Enclosure e = cf::enclose(*root, {x, x + 0.1}, {y, y + 0.1});
      sum += out[0] + box[0]._Low + dX._High + e.value.lower + e.dyyy.upper;
    }
  }
  EXPECT_EQ(counter.Requests(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}
