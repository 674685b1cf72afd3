// One root evaluated from several threads at once gives, bit for bit, what serial evaluation gives:
// evaluation reads the tree and keeps no state.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "FoundationTestSupport.h"
#include "LUMCompactFunction.h"
#include "LUMMathInterval.h"

namespace {

using Root = LUMCompactFunctionImp;

// Every evaluation at one grid point: the ten point evaluators, the multi-output evaluation and the
// interval evaluation over a small box there, through the root and through a function object.
std::vector<double> EvaluateAt(const Root& root, const LUMCompactFunction& f, double x, double y) {
  std::vector<double> results;
  for (const auto& evaluator : TenEvaluators<Root>()) results.push_back((root.*evaluator.evaluate)(x, y));
  double out[6];
  root.Eval(x, y, 7, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  results.insert(results.end(), out, out + 6);
  LUMMathInterval box[6];
  root.Eval(LUMMathInterval(x - 0.01, x + 0.02), LUMMathInterval(y - 0.03, y), 0x70, &box[0], &box[1], &box[2], &box[3],
            &box[4], &box[5]);
  for (const LUMMathInterval& interval : box) results.insert(results.end(), {interval._Low, interval._High});
  const LUMMathInterval value = f.Eval(LUMMathInterval(x, x + 0.1), LUMMathInterval(y, y + 0.1));
  results.insert(results.end(), {value._Low, value._High, f.EvalThirdDerivX2Y(x, y)});
  return results;
}

std::vector<double> EvaluateGrid(const Root& root, const LUMCompactFunction& f, int row, int rows) {
  std::vector<double> results;
  for (int j = row; j < 64; j += rows) {
    for (int i = 0; i < 64; ++i) {
      const std::vector<double> at = EvaluateAt(root, f, -1.0 + 4.0 * i / 63.0, 0.5 + 1.25 * j / 63.0);
      results.insert(results.end(), at.begin(), at.end());
    }
  }
  return results;
}

TEST(ConcurrentEvaluation, ThreadsMatchSerialResultsBitForBit) {
  auto* root = new Root(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(61, 0.8).Fill(*root, 5);
  root->RefreshIntervalBounds();
  const LUMCompactFunction f(root);

  const int threads = 8;
  // Each thread evaluates every row twice over: once its own rows, once the whole grid, so that all
  // threads read the same nodes at the same time.
  std::vector<std::vector<double>> serialRows;
  for (int t = 0; t < threads; ++t) serialRows.push_back(EvaluateGrid(*root, f, t, threads));
  const std::vector<double> serialWhole = EvaluateGrid(*root, f, 0, 1);

  std::vector<std::vector<double>> parallelRows(threads), parallelWhole(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      parallelWhole[t] = EvaluateGrid(*root, f, 0, 1);
      parallelRows[t] = EvaluateGrid(*root, f, t, threads);
    });
  }
  for (std::thread& worker : workers) worker.join();

  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(parallelRows[t].size(), serialRows[t].size());
    EXPECT_EQ(std::memcmp(parallelRows[t].data(), serialRows[t].data(), serialRows[t].size() * sizeof(double)), 0)
        << "thread " << t;
    ASSERT_EQ(parallelWhole[t].size(), serialWhole.size());
    EXPECT_EQ(std::memcmp(parallelWhole[t].data(), serialWhole.data(), serialWhole.size() * sizeof(double)), 0)
        << "thread " << t;
  }
}

}  // namespace
