// Enclosures over boxes of side 1/64 of the rectangle, on approximations of smooth functions: the time
// of one enclosure, and how wide it is against the range that dense sampling of the point evaluators
// finds inside the box. The width factors are counters: for the value and the first derivatives, the
// total width of the enclosures over the total sampled range (width_value, width_dx, width_dy), the
// median and the 90th percentile of the factor box by box (median_value, p90_value), and the same
// total for the box estimate (estimate_value) with the share of boxes where the estimate misses a
// sampled value (estimate_misses). CompiledRange does the same for the compiled form's certified
// ranges, with their totals against the enclosures' (against_enclose_value, _dx, _dy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ApproxTestSupport.h"
#include "CompactCompiled.h"
#include "CompactEnclosure.h"
#include "LUMCompactApproxImp.h"
#include "LUMMathInterval.h"

namespace {

struct Case {
  const SampledFunction* f;
  double xMin, xMax, yMin, yMax, tolerance;
};

std::unique_ptr<LUMCompactFunctionImp> Approximate(const Case& c) {
  const SampledHostFunction host(*c.f);
  LUMCompactApproxImp engine;
  return std::unique_ptr<LUMCompactFunctionImp>(engine.Run(c.xMin, c.xMax, c.yMin, c.yMax, &host, c.tolerance, 0.0));
}

struct Box {
  cf::Interval x, y;
};

// Every fourth box of the 64 x 64 grid of the rectangle, in both directions: 256 boxes.
std::vector<Box> Boxes(const Case& c) {
  std::vector<Box> boxes;
  const double w = (c.xMax - c.xMin) / 64.0, h = (c.yMax - c.yMin) / 64.0;
  for (int j = 1; j < 64; j += 4) {
    for (int i = 1; i < 64; i += 4) {
      boxes.push_back({{c.xMin + i * w, c.xMin + (i + 1) * w}, {c.yMin + j * h, c.yMin + (j + 1) * h}});
    }
  }
  return boxes;
}

// The range of one evaluator on a 33 x 33 grid of the box, corners and edges included.
cf::Interval SampledRange(const LUMCompactFunctionImp& g,
                          double (LUMCompactFunctionImp::*evaluate)(const double&, const double&) const,
                          const Box& box) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int j = 0; j <= 32; ++j) {
    for (int i = 0; i <= 32; ++i) {
      const double x = box.x.lower + (box.x.upper - box.x.lower) * i / 32.0;
      const double y = box.y.lower + (box.y.upper - box.y.lower) * j / 32.0;
      const double v = (g.*evaluate)(x, y);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return {lo, hi};
}

double Width(const cf::Interval& i) { return i.upper - i.lower; }

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

void Enclose(benchmark::State& state, Case c) {
  const std::unique_ptr<LUMCompactFunctionImp> g = Approximate(c);
  const std::vector<Box> boxes = Boxes(c);
  std::size_t next = 0;
  for (auto _ : state) {
    const Box& box = boxes[next];
    benchmark::DoNotOptimize(cf::enclose(*g, box.x, box.y));
    next = next + 1 == boxes.size() ? 0 : next + 1;
  }

  double enclosed[3] = {0, 0, 0}, sampled[3] = {0, 0, 0}, estimated = 0.0;
  long misses = 0;
  std::vector<double> factors;
  using Evaluator = double (LUMCompactFunctionImp::*)(const double&, const double&) const;
  const Evaluator evaluators[3] = {&LUMCompactFunctionImp::Eval, &LUMCompactFunctionImp::EvalFirstDerivX,
                                   &LUMCompactFunctionImp::EvalFirstDerivY};
  for (const Box& box : boxes) {
    const cf::Enclosure e = cf::enclose(*g, box.x, box.y);
    const cf::Interval outputs[3] = {e.value, e.dx, e.dy};
    for (int k = 0; k < 3; ++k) {
      const cf::Interval range = SampledRange(*g, evaluators[k], box);
      enclosed[k] += Width(outputs[k]);
      sampled[k] += Width(range);
      if (k == 0) {
        factors.push_back(Width(outputs[k]) / Width(range));
        LUMMathInterval estimate;
        g->Eval(LUMMathInterval(box.x.lower, box.x.upper), LUMMathInterval(box.y.lower, box.y.upper), 0x10, &estimate,
                nullptr, nullptr, nullptr, nullptr, nullptr);
        estimated += estimate._High - estimate._Low;
        misses += range.lower < estimate._Low || range.upper > estimate._High;
      }
    }
  }
  state.counters["nodes"] = CountAllNodes(*g);
  state.counters["width_value"] = enclosed[0] / sampled[0];
  state.counters["width_dx"] = enclosed[1] / sampled[1];
  state.counters["width_dy"] = enclosed[2] / sampled[2];
  state.counters["median_value"] = Percentile(factors, 0.5);
  state.counters["p90_value"] = Percentile(factors, 0.9);
  state.counters["estimate_value"] = estimated / sampled[0];
  state.counters["estimate_misses"] = static_cast<double>(misses) / boxes.size();
}

// A sign test that nothing decides, so that it ends by its budget of boxes: g = x on [0, 1]^2 against
// c = 0, where every box on the side x = 0 stays unproved.
void SignTestSpendingItsBudget(benchmark::State& state) {
  LUMCompactFunctionImp x(0.0, 1.0, 0.0, 1.0, 1e-3);
  const double west[2][2] = {{0.0, 1.0}, {0.0, 0.0}};
  const double east[2][2] = {{1.0, 1.0}, {0.0, 0.0}};
  x.SetSouthWest(new LUMCompactFunctionImpNode(west));
  x.SetNorthWest(new LUMCompactFunctionImpNode(west));
  x.SetSouthEast(new LUMCompactFunctionImpNode(east));
  x.SetNorthEast(new LUMCompactFunctionImpNode(east));
  x.RefreshIntervalBounds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cf::is_above(x, {0.0, 1.0}, {0.0, 1.0}, 0.0, cf::kDeepestSignTest));
  }
  state.counters["boxes"] = static_cast<double>(cf::kSignTestBoxBudget);
}

void CompiledRange(benchmark::State& state, Case c) {
  const std::unique_ptr<LUMCompactFunctionImp> g = Approximate(c);
  const cf::CompiledCells compiled(*g);
  const std::vector<Box> boxes = Boxes(c);
  const auto boxOf = [](const Box& box) { return cf::Rect{box.x.lower, box.x.upper, box.y.lower, box.y.upper}; };
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(compiled.range(boxOf(boxes[next])));
    next = next + 1 == boxes.size() ? 0 : next + 1;
  }
  double ranged[3] = {0, 0, 0}, enclosed[3] = {0, 0, 0}, sampled[3] = {0, 0, 0};
  using Evaluator = double (LUMCompactFunctionImp::*)(const double&, const double&) const;
  const Evaluator evaluators[3] = {&LUMCompactFunctionImp::Eval, &LUMCompactFunctionImp::EvalFirstDerivX,
                                   &LUMCompactFunctionImp::EvalFirstDerivY};
  for (const Box& box : boxes) {
    const cf::Range r = compiled.range(boxOf(box));
    const cf::Enclosure e = cf::enclose(*g, box.x, box.y);
    const cf::Interval ranges[3] = {r.value, r.dx, r.dy}, enclosures[3] = {e.value, e.dx, e.dy};
    for (int k = 0; k < 3; ++k) {
      ranged[k] += Width(ranges[k]);
      enclosed[k] += Width(enclosures[k]);
      sampled[k] += Width(SampledRange(*g, evaluators[k], box));
    }
  }
  state.counters["cells"] = static_cast<double>(compiled.cell_count());
  state.counters["width_value"] = ranged[0] / sampled[0];
  state.counters["width_dx"] = ranged[1] / sampled[1];
  state.counters["width_dy"] = ranged[2] / sampled[2];
  state.counters["against_enclose_value"] = ranged[0] / enclosed[0];
  state.counters["against_enclose_dx"] = ranged[1] / enclosed[1];
  state.counters["against_enclose_dy"] = ranged[2] / enclosed[2];
}

}  // namespace

BENCHMARK(SignTestSpendingItsBudget)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompiledRange, SinCos, Case{&sinCos, -1.0, 1.0, 0.0, 1.0, 2e-3})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompiledRange, ExpXY, Case{&expXY, 0.0, 2.0, -1.0, 1.0, 1e-4})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompiledRange, Peak, Case{&peak, -1.0, 1.0, -1.0, 1.0, 1e-3})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompiledRange, Rational, Case{&rational, -2.0, 2.0, -2.0, 2.0, 1e-4})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Enclose, SinCos, Case{&sinCos, -1.0, 1.0, 0.0, 1.0, 2e-3})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Enclose, ExpXY, Case{&expXY, 0.0, 2.0, -1.0, 1.0, 1e-4})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Enclose, Peak, Case{&peak, -1.0, 1.0, -1.0, 1.0, 1e-3})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Enclose, Rational, Case{&rational, -2.0, 2.0, -2.0, 2.0, 1e-4})->Unit(benchmark::kMicrosecond);
