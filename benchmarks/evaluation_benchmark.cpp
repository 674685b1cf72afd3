// Cost of evaluating a compact function: the ten point evaluators, the multi-output evaluation and the
// interval evaluation, on hand-built trees with every refinement slot full down to a given depth.
// Reported: time per call, and nodes_per_call, the number of nodes the call's descents visit, counted
// by walking the descent the evaluators take for the same points.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMMathInterval.h"
#include "VisitedNodes.h"

namespace {

using Root = LUMCompactFunctionImp;
using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

const double xMin = -1.0, xMax = 3.0, yMin = 0.5, yMax = 1.75;

// Full trees: every child slot filled down to `depth` levels below the slot node.
class FullTreeBuilder {
 public:
  template <class Node>
  Node* Leaf() {
    std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
    const double c[2][2] = {{coefficient(_Engine), coefficient(_Engine)}, {coefficient(_Engine), coefficient(_Engine)}};
    return new Node(c);
  }
  NodeU* TreeU(int depth) {
    NodeU* node = Leaf<NodeU>();
    if (depth > 0) {
      node->_West = TreeU(depth - 1);
      node->_East = TreeU(depth - 1);
    }
    return node;
  }
  NodeV* TreeV(int depth) {
    NodeV* node = Leaf<NodeV>();
    if (depth > 0) {
      node->_South = TreeV(depth - 1);
      node->_North = TreeV(depth - 1);
    }
    return node;
  }
  NodeUV* TreeUV(int depth) {
    NodeUV* node = Leaf<NodeUV>();
    if (depth > 0) {
      node->_West = TreeU(depth - 1);
      node->_East = TreeU(depth - 1);
      node->_South = TreeV(depth - 1);
      node->_North = TreeV(depth - 1);
      node->_SouthWest = TreeUV(depth - 1);
      node->_SouthEast = TreeUV(depth - 1);
      node->_NorthWest = TreeUV(depth - 1);
      node->_NorthEast = TreeUV(depth - 1);
    }
    return node;
  }

 private:
  std::mt19937 _Engine{2024};
};

// One benchmark case: a root and points with their visit counts.
struct Fixture {
  explicit Fixture(int depth) : root(xMin, xMax, yMin, yMax, 1e-6) {
    FullTreeBuilder builder;
    root.SetSouthWest(builder.Leaf<LUMCompactFunctionImpNode>());
    root.SetSouthEast(builder.Leaf<LUMCompactFunctionImpNode>());
    root.SetNorthWest(builder.Leaf<LUMCompactFunctionImpNode>());
    root.SetNorthEast(builder.Leaf<LUMCompactFunctionImpNode>());
    root.SetWest(builder.TreeV(depth));
    root.SetEast(builder.TreeV(depth));
    root.SetSouth(builder.TreeU(depth));
    root.SetNorth(builder.TreeU(depth));
    root.SetCenter(builder.TreeUV(depth));
    root.RefreshIntervalBounds();

    std::mt19937 engine(7);
    std::uniform_real_distribution<double> x(xMin, xMax), y(yMin, yMax);
    for (int i = 0; i < 1024; ++i) {
      xs.push_back(x(engine));
      ys.push_back(y(engine));
      visited.push_back(Visits(xs.back(), ys.back()));
      boxes.push_back(
          {LUMMathInterval(xs.back() - 0.01, xs.back() + 0.01), LUMMathInterval(ys.back() - 0.005, ys.back() + 0.005)});
      // The interval evaluation evaluates at the box's centre, formed as it forms it.
      const LUMMathInterval& bx = boxes.back().first;
      const LUMMathInterval& by = boxes.back().second;
      boxVisited.push_back(Visits((bx._Low + bx._High) * 0.5, (by._Low + by._High) * 0.5));
    }
  }

  // Nodes one point evaluation at (x, y) reaches: the four corners and one path per refined direction
  // below each of the five refinement slots, at the local coordinates the root gives them.
  long Visits(double x, double y) const {
    return VisitedRoot(root, (x - xMin) * (1.0 / (xMax - xMin)), (y - yMin) * (1.0 / (yMax - yMin)));
  }

  Root root;
  std::vector<double> xs, ys;
  std::vector<long> visited;
  std::vector<std::pair<LUMMathInterval, LUMMathInterval>> boxes;
  std::vector<long> boxVisited;
};

const Fixture& FixtureOfDepth(int depth) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  std::unique_ptr<Fixture>& fixture = fixtures[depth];
  if (!fixture) fixture = std::make_unique<Fixture>(depth);
  return *fixture;
}

// Runs `call` once per iteration on successive points (by index); each call makes
// `evaluationsPerCall` point evaluations, each of which visits `visits[index]` nodes.
template <class Call>
void Run(benchmark::State& state, int evaluationsPerCall, const std::vector<long> Fixture::*visits, Call call) {
  const Fixture& fixture = FixtureOfDepth(static_cast<int>(state.range(0)));
  const std::vector<long>& counts = fixture.*visits;
  std::size_t i = 0;
  double visited = 0.0;
  for (auto _ : state) {
    call(fixture, i);
    visited += static_cast<double>(evaluationsPerCall * counts[i]);
    i = i + 1 == counts.size() ? 0 : i + 1;
  }
  state.counters["nodes_per_call"] = benchmark::Counter(visited, benchmark::Counter::kAvgIterations);
}

using PointEvaluator = double (Root::*)(const double&, const double&) const;

void BM_PointEvaluator(benchmark::State& state, PointEvaluator evaluator) {
  Run(state, 1, &Fixture::visited, [evaluator](const Fixture& f, std::size_t i) {
    benchmark::DoNotOptimize((f.root.*evaluator)(f.xs[i], f.ys[i]));
  });
}

// Value, both first derivatives and the three second derivatives: one descent for all six.
void BM_MultiOutputEval(benchmark::State& state) {
  Run(state, 1, &Fixture::visited, [](const Fixture& f, std::size_t i) {
    double out[6];
    f.root.Eval(f.xs[i], f.ys[i], 7, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    benchmark::DoNotOptimize(out);
  });
}

// All three groups over a box centred on the point: the value and both first derivatives at the
// centre, in one descent.
void BM_IntervalEval(benchmark::State& state) {
  Run(state, 1, &Fixture::boxVisited, [](const Fixture& f, std::size_t i) {
    LUMMathInterval out[6];
    f.root.Eval(f.boxes[i].first, f.boxes[i].second, 0x70, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    benchmark::DoNotOptimize(out);
  });
}

#define LUM_POINT_BENCHMARK(Name) BENCHMARK_CAPTURE(BM_PointEvaluator, Name, &Root::Name)->Arg(6)->Arg(8)

LUM_POINT_BENCHMARK(Eval);
LUM_POINT_BENCHMARK(EvalFirstDerivX);
LUM_POINT_BENCHMARK(EvalFirstDerivY);
LUM_POINT_BENCHMARK(EvalSecondDerivX2);
LUM_POINT_BENCHMARK(EvalSecondDerivXY);
LUM_POINT_BENCHMARK(EvalSecondDerivY2);
LUM_POINT_BENCHMARK(EvalThirdDerivX3);
LUM_POINT_BENCHMARK(EvalThirdDerivX2Y);
LUM_POINT_BENCHMARK(EvalThirdDerivXY2);
LUM_POINT_BENCHMARK(EvalThirdDerivY3);
BENCHMARK(BM_MultiOutputEval)->Arg(6)->Arg(8);
BENCHMARK(BM_IntervalEval)->Arg(6)->Arg(8);

}  // namespace
