// Time of the approximation engine's Run on smooth functions at several tolerances. Besides the time
// per run, each case reports the refinement nodes examined, the nodes kept and the time per examined
// node, which grows with the tree because every residual evaluates the root built so far. The
// facade's cf::approximate runs the engine and then the derivative check, the check grid and the
// choice of the stored quantum: its cases show what these add, with the engine's quantum and with
// the certified one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ApproxTestSupport.h"
#include "LUMCompactApproxImp.h"
#include "cf/Approximation.h"

namespace {

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

const SampledHostFunction& SinCos() {
  static const SampledHostFunction f(sinCos);
  return f;
}

const SampledHostFunction& ExpXY() {
  static const SampledHostFunction f(expXY);
  return f;
}

const SampledHostFunction& Gaussian() {
  static const SampledHostFunction f({[](double x, double y) { return std::exp(-(x * x + y * y)); },
                                      [](double x, double y) { return -2.0 * x * std::exp(-(x * x + y * y)); },
                                      [](double x, double y) { return -2.0 * y * std::exp(-(x * x + y * y)); },
                                      [](double x, double y) { return 4.0 * x * y * std::exp(-(x * x + y * y)); }});
  return f;
}

void Approximate(benchmark::State& state, const SampledHostFunction& f, Rectangle r) {
  const double tolerance = std::pow(10.0, -static_cast<double>(state.range(0)));
  LUMCompactApproxImp engine;
  long examined = 0;
  int kept = 0;
  for (auto _ : state) {
    const long valuesBefore = f.ValueCount();
    std::unique_ptr<LUMCompactFunctionImp> root(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, tolerance, 0.0));
    examined = f.ValueCount() - valuesBefore - 4;
    state.PauseTiming();
    kept = root ? CountAllNodes(*root) : 0;
    root.reset();
    state.ResumeTiming();
  }
  state.counters["examined"] = static_cast<double>(examined);
  state.counters["kept"] = kept;
  state.counters["per_examined"] = benchmark::Counter(static_cast<double>(examined) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ApproximateFacade(benchmark::State& state, const SampledHostFunction& f, Rectangle r, cf::StoredQuantum quantum) {
  const double tolerance = std::pow(10.0, -static_cast<double>(state.range(0)));
  cf::ApproxOptions options;
  options.quantum = quantum;
  cf::ApproximationReport report;
  for (auto _ : state) {
    const cf::Approximation a = cf::approximate(f, {r.xMin, r.xMax, r.yMin, r.yMax}, tolerance, options);
    if (!a.function) state.SkipWithError(a.function.error().message().c_str());
    report = a.report;
  }
  state.counters["kept"] = static_cast<double>(report.nodes);
  state.counters["quantum_per_tolerance"] = report.quantum / tolerance;
}

}  // namespace

// The argument is the tolerance's negative decimal exponent.
BENCHMARK_CAPTURE(Approximate, SinCos, SinCos(), Rectangle{-1.0, 1.0, 0.0, 1.0})
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Approximate, ExpXY, ExpXY(), Rectangle{0.0, 2.0, 0.0, 1.5})
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Approximate, Gaussian, Gaussian(), Rectangle{-2.0, 2.0, -2.0, 2.0})
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApproximateFacade, SinCos / half_tolerance, SinCos(), Rectangle{-1.0, 1.0, 0.0, 1.0},
                  cf::StoredQuantum::half_tolerance)
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApproximateFacade, SinCos / certified, SinCos(), Rectangle{-1.0, 1.0, 0.0, 1.0},
                  cf::StoredQuantum::certified)
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApproximateFacade, Gaussian / half_tolerance, Gaussian(), Rectangle{-2.0, 2.0, -2.0, 2.0},
                  cf::StoredQuantum::half_tolerance)
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApproximateFacade, Gaussian / certified, Gaussian(), Rectangle{-2.0, 2.0, -2.0, 2.0},
                  cf::StoredQuantum::certified)
    ->DenseRange(2, 6, 2)
    ->Unit(benchmark::kMillisecond);
