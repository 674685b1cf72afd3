// Evaluation and approximation speed on approximations of three smooth functions (a Gaussian bump, a
// tanh front, Franke's function) at tolerances 1e-3 and 1e-5, evaluated at 10^6 random points of the
// rectangle, and the same points through GSL's bicubic spline on the coarsest uniform grid that
// reaches the compact function's largest error there. After the runs a table of ratios is printed:
//   value / (visited nodes x one node term)  the descent against its bare arithmetic
//   six / value, jet / value                 the multi-output evaluation and all ten outputs
//   GSL / value, GSL / batch                 above 1: the compact function is faster, one point at a
//                                            time through the root, and by the flat form's batch
//   point loop / batch                       the tree-ordered batch against one point at a time,
//                                            through the root and through the flat form
//   speed-up at T threads                    the facade's parallel batch against one thread, and
//                                            the CPU time of all its threads against T x its wall
//                                            time: below 100% threads wait, at 100% a speed-up
//                                            below T comes from the cores' own speed under load
//   first / fused approximation              the engine against the sampling as first written
// and a second table for the compiled form (one bicubic per cell):
//   GSL / compiled                           GSL's point loop against the compiled point loop
//   slopes / value, jet / value              value and both slopes, and all ten outputs, against a value
//   loop / batch                             the compiled point loop against its batch
//   cells, bytes, GSL bytes                  the partition, the compiled form's memory (its exact copy
//                                            of the tree included) and GSL's spline state at equal error
//   build / approximation                    compiling against approximating
//   compiled speed-up at T threads           the facade's parallel batch of the compiled form
// Timings on a shared machine vary from run to run; repeat a run before trusting one figure.
#include <benchmark/benchmark.h>
#include <gsl/gsl_interp2d.h>
#include <gsl/gsl_spline2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ApproxTestSupport.h"
#include "CompactFlatFunction.h"
#include "HermiteBasis.h"
#include "LUMCompactApproxImp.h"
#include "ReferenceApproximation.h"
#include "SmoothFunctions.h"
#include "VisitedNodes.h"
#include "cf/Batch.h"
#include "cf/Compiled.h"

namespace {

constexpr std::size_t kPoints = 1000000;
const double tolerances[] = {1e-3, 1e-5};

// One function at one tolerance: its approximation, flat form, the points, the largest error there
// and GSL's spline reaching that error.
struct Case {
  Case(const SmoothFunction& smooth, double tolerance) : function(smooth) {
    const SampledHostFunction host(smooth.f);
    LUMCompactApproxImp engine;
    root.reset(engine.Run(smooth.xMin, smooth.xMax, smooth.yMin, smooth.yMax, &host, tolerance, 0.0));
    flat = std::make_unique<cf::FlatFunction>(*root);
    compiled = std::make_unique<cf::CompiledCells>(*root);
    std::mt19937 engine64(17);
    std::uniform_real_distribution<double> x(smooth.xMin, smooth.xMax), y(smooth.yMin, smooth.yMax);
    for (std::size_t i = 0; i < kPoints; ++i) {
      xs.push_back(x(engine64));
      ys.push_back(y(engine64));
    }
    const double invDeltaX = 1.0 / (smooth.xMax - smooth.xMin), invDeltaY = 1.0 / (smooth.yMax - smooth.yMin);
    double visitedSum = 0.0;
    for (std::size_t i = 0; i < kPoints; ++i) {
      const double value = smooth.f.value(xs[i], ys[i]);
      error = std::max(error, std::fabs(root->Eval(xs[i], ys[i]) - value));
      const double X = (xs[i] - smooth.xMin) * invDeltaX, Y = (ys[i] - smooth.yMin) * invDeltaY;
      visitedSum += static_cast<double>(VisitedRoot(*root, X, Y));
    }
    visited = visitedSum / kPoints;
    nodes = CountAllNodes(*root);
    FitSpline();
  }
  ~Case() {
    if (spline != nullptr) gsl_spline2d_free(spline);
  }

  // The coarsest n x n grid whose bicubic spline errs no more than the compact function at the
  // points: doubling, then bisection.
  void FitSpline() {
    std::size_t low = 4, high = 8;
    while (SplineError(high) > error) high *= 2;
    while (high - low > 1) {
      const std::size_t middle = (low + high) / 2;
      (SplineError(middle) > error ? low : high) = middle;
    }
    gridSize = high;
    splineError = SplineError(high);
    spline = MakeSpline(high);
  }
  gsl_spline2d* MakeSpline(std::size_t n) const {
    std::vector<double> gx(n), gy(n), values(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      gx[i] = function.xMin + (function.xMax - function.xMin) * static_cast<double>(i) / static_cast<double>(n - 1);
      gy[i] = function.yMin + (function.yMax - function.yMin) * static_cast<double>(i) / static_cast<double>(n - 1);
    }
    gsl_spline2d* s = gsl_spline2d_alloc(gsl_interp2d_bicubic, n, n);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) gsl_spline2d_set(s, values.data(), i, j, function.f.value(gx[i], gy[j]));
    }
    gsl_spline2d_init(s, gx.data(), gy.data(), values.data(), n, n);
    return s;
  }
  double SplineError(std::size_t n) const {
    gsl_spline2d* s = MakeSpline(n);
    gsl_interp_accel* ax = gsl_interp_accel_alloc();
    gsl_interp_accel* ay = gsl_interp_accel_alloc();
    double largest = 0.0;
    for (std::size_t i = 0; i < kPoints; ++i) {
      largest =
          std::max(largest, std::fabs(gsl_spline2d_eval(s, xs[i], ys[i], ax, ay) - function.f.value(xs[i], ys[i])));
    }
    gsl_interp_accel_free(ax);
    gsl_interp_accel_free(ay);
    gsl_spline2d_free(s);
    return largest;
  }

  const SmoothFunction& function;
  std::unique_ptr<LUMCompactFunctionImp> root;
  std::unique_ptr<cf::FlatFunction> flat;
  std::unique_ptr<cf::CompiledCells> compiled;
  std::vector<double> xs, ys;
  double error = 0.0;
  double visited = 0.0;
  int nodes = 0;
  std::size_t gridSize = 0;
  double splineError = 0.0;
  gsl_spline2d* spline = nullptr;
};

// GSL's bicubic spline of an n x n grid: the values, its three arrays of derivatives and the two axes.
std::size_t GslBytes(std::size_t n) { return (4 * n * n + 2 * n) * sizeof(double); }

const Case& CaseOf(int function, int tolerance) {
  static std::map<int, std::unique_ptr<Case>> cases;
  std::unique_ptr<Case>& c = cases[function * 2 + tolerance];
  if (!c) c = std::make_unique<Case>(smoothFunctions[function], tolerances[tolerance]);
  return *c;
}

std::string CaseName(int function, int tolerance) {
  return std::string(smoothFunctions[function].name) + (tolerance == 0 ? "/1e-3" : "/1e-5");
}

// One iteration evaluates all points; the counters tell what the ratios need.
template <class Evaluate>
void OverPoints(benchmark::State& state, Evaluate evaluate) {
  const Case& c = CaseOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) evaluate(c);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
  state.counters["visited"] = c.visited;
  state.counters["nodes"] = c.nodes;
  state.counters["error"] = c.error;
  state.counters["gsl_grid"] = static_cast<double>(c.gridSize);
  state.counters["gsl_error"] = c.splineError;
}

void Value(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    for (std::size_t i = 0; i < kPoints; ++i) benchmark::DoNotOptimize(c.root->Eval(c.xs[i], c.ys[i]));
  });
}

void SixOutputs(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    double out[6];
    for (std::size_t i = 0; i < kPoints; ++i) {
      c.root->Eval(c.xs[i], c.ys[i], 7, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
      benchmark::DoNotOptimize(out);
    }
  });
}

void Jet(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    for (std::size_t i = 0; i < kPoints; ++i) benchmark::DoNotOptimize(cf::jet(*c.root, c.xs[i], c.ys[i]));
  });
}

// The flat form one point at a time, in the caller's order.
void PointLoop(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    for (std::size_t i = 0; i < kPoints; ++i) benchmark::DoNotOptimize((*c.flat)(c.xs[i], c.ys[i]));
  });
}

void Batch(benchmark::State& state) {
  std::vector<double> values(kPoints);
  OverPoints(state, [&](const Case& c) {
    cf::OutputArrays out{};
    out[0] = values.data();
    c.flat->evaluate_points(c.xs.data(), c.ys.data(), kPoints, out);
    benchmark::DoNotOptimize(values.data());
  });
}

void Gsl(benchmark::State& state) {
  gsl_interp_accel* ax = gsl_interp_accel_alloc();
  gsl_interp_accel* ay = gsl_interp_accel_alloc();
  OverPoints(state, [&](const Case& c) {
    for (std::size_t i = 0; i < kPoints; ++i)
      benchmark::DoNotOptimize(gsl_spline2d_eval(c.spline, c.xs[i], c.ys[i], ax, ay));
  });
  gsl_interp_accel_free(ax);
  gsl_interp_accel_free(ay);
}

void CompiledValue(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    for (std::size_t i = 0; i < kPoints; ++i) benchmark::DoNotOptimize((*c.compiled)(c.xs[i], c.ys[i]));
  });
}

void CompiledSlopes(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    double out[3];
    for (std::size_t i = 0; i < kPoints; ++i) {
      c.compiled->evaluate(c.xs[i], c.ys[i], 0x7u, out);
      benchmark::DoNotOptimize(out);
    }
  });
}

void CompiledJet(benchmark::State& state) {
  OverPoints(state, [](const Case& c) {
    for (std::size_t i = 0; i < kPoints; ++i) benchmark::DoNotOptimize(c.compiled->jet(c.xs[i], c.ys[i]));
  });
}

void CompiledBatch(benchmark::State& state) {
  std::vector<double> values(kPoints);
  OverPoints(state, [&](const Case& c) {
    cf::OutputArrays out{};
    out[0] = values.data();
    c.compiled->evaluate_points(c.xs.data(), c.ys.data(), kPoints, out);
    benchmark::DoNotOptimize(values.data());
  });
}

// Compiling the case's root; counters: cells, bytes, and GSL's spline state at equal error (the
// values, the three derivative arrays of its bicubic and the grid's coordinates).
void CompiledBuild(benchmark::State& state) {
  const Case& c = CaseOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(cf::CompiledCells(*c.root).cell_count());
  state.counters["cells"] = static_cast<double>(c.compiled->cell_count());
  state.counters["bytes"] = static_cast<double>(c.compiled->bytes());
  state.counters["gsl_bytes"] = static_cast<double>(GslBytes(c.gridSize));
}

// The facade's parallel batch of the compiled form on the tanh front at 1e-5, as Threads.
void CompiledThreads(benchmark::State& state) {
  const Case& c = CaseOf(1, 1);
  static const cf::CompiledFunction compiled = [&] {
    return cf::compile(cf::adopt(std::make_unique<LUMCompactFunctionImp>(*c.root)).value()).value();
  }();
  const auto points = static_cast<std::size_t>(state.range(1));
  std::vector<double> values(points);
  cf::OutputArrays out{};
  out[0] = values.data();
  for (auto _ : state) {
    cf::evaluate_points(compiled, c.xs.data(), c.ys.data(), points, out, static_cast<unsigned>(state.range(0)));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points));
}

// The parallel batch of the facade on the tanh front at 1e-5; the arguments are the thread count and
// the number of points, the first of the case's points.
void Threads(benchmark::State& state) {
  const Case& c = CaseOf(1, 1);
  const auto points = static_cast<std::size_t>(state.range(1));
  std::vector<double> values(points);
  cf::OutputArrays out{};
  out[0] = values.data();
  for (auto _ : state) {
    cf::evaluate_points(*c.flat, c.xs.data(), c.ys.data(), points, out, static_cast<unsigned>(state.range(0)));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points));
}

// One branch-free value term after another, each on its own coefficients and coordinates.
void NodeTerm(benchmark::State& state) {
  constexpr std::size_t count = 4096;
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> us(count), vs(count), out(count);
  std::vector<std::array<double, 4>> coefficients(count);
  for (std::size_t i = 0; i < count; ++i) {
    us[i] = unit(engine);
    vs[i] = unit(engine);
    for (double& c : coefficients[i]) c = unit(engine);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto& c = coefficients[i];
      const double node[2][2] = {{c[0], c[1]}, {c[2], c[3]}};
      out[i] = lum_hermite::Term<0, 0>(node, us[i], vs[i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

// The engine, and the sampling as first written (four single descents per residual), on the same
// function; counters: host evaluations and nodes kept.
template <bool First>
void Approximation(benchmark::State& state) {
  const SmoothFunction& smooth = smoothFunctions[state.range(0)];
  const double tolerance = tolerances[state.range(1)];
  const SampledHostFunction host(smooth.f);
  long evaluations = 0;
  int kept = 0;
  for (auto _ : state) {
    const long before = host.ValueCount();
    std::unique_ptr<LUMCompactFunctionImp> root;
    if constexpr (First) {
      root = reference::Approximation(host, tolerance).Run(smooth.xMin, smooth.xMax, smooth.yMin, smooth.yMax);
      const reference::Ranges ranges(*root);
      benchmark::DoNotOptimize(ranges.range);
    } else {
      LUMCompactApproxImp engine;
      root.reset(engine.Run(smooth.xMin, smooth.xMax, smooth.yMin, smooth.yMax, &host, tolerance, 0.0));
    }
    evaluations = 4 * (host.ValueCount() - before);
    kept = CountAllNodes(*root);
  }
  state.counters["host_evaluations"] = static_cast<double>(evaluations);
  state.counters["kept"] = kept;
  state.counters["per_host_evaluation"] = benchmark::Counter(static_cast<double>(evaluations) * state.iterations(),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least time of the repetitions: on a shared machine others' work only ever adds time, so the
// least is the figure closest to the code's own cost.
double Least(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void AllCases(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < 3; ++f) {
    for (int t = 0; t < 2; ++t) b->Args({f, t});
  }
  b->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
}

// Batches of a grid's size, of one block of the tree order, of a few blocks and of many.
const std::int64_t threadPoints[] = {16384, 65536, 200000, kPoints};

void ThreadRuns(benchmark::internal::Benchmark* b) {
  for (std::int64_t points : threadPoints) {
    for (int threads : {1, 2, 4, 8}) b->Args({threads, points});
  }
  b->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime()->ComputeStatistics("least", Least);
}

BENCHMARK(NodeTerm)->ComputeStatistics("least", Least);
BENCHMARK(Value)->Apply(AllCases);
BENCHMARK(SixOutputs)->Apply(AllCases);
BENCHMARK(Jet)->Apply(AllCases);
BENCHMARK(PointLoop)->Apply(AllCases);
BENCHMARK(Batch)->Apply(AllCases);
BENCHMARK(Gsl)->Apply(AllCases);
BENCHMARK(Threads)->Apply(ThreadRuns);
BENCHMARK(CompiledValue)->Apply(AllCases);
BENCHMARK(CompiledSlopes)->Apply(AllCases);
BENCHMARK(CompiledJet)->Apply(AllCases);
BENCHMARK(CompiledBatch)->Apply(AllCases);
BENCHMARK(CompiledBuild)->Apply(AllCases);
BENCHMARK(CompiledThreads)->Apply(ThreadRuns);
BENCHMARK_TEMPLATE(Approximation, false)->Apply(AllCases);
BENCHMARK_TEMPLATE(Approximation, true)->Apply(AllCases);

// Keeps every run's wall and CPU time per iteration (in nanoseconds) by name, for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double scale = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      _Times[run.benchmark_name()] = run.GetAdjustedRealTime() * scale;
      _CpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime() * scale;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const double term = Time("NodeTerm") / 4096.0;
    std::printf("\nOne branch-free value term: %.2f ns\n", term);
    std::printf("%-13s %6s %8s %11s %8s %8s %10s %10s %11s %11s %10s\n", "case", "nodes", "visited", "value/arith",
                "six/val", "jet/val", "GSL/value", "GSL/batch", "root/batch", "flat/batch", "first/new");
    for (int f = 0; f < 3; ++f) {
      for (int t = 0; t < 2; ++t) {
        const std::string args = "/" + std::to_string(f) + "/" + std::to_string(t);
        const Case& c = CaseOf(f, t);
        const double value = Time("Value" + args);
        if (value == 0.0) continue;
        std::printf("%-13s %6d %8.1f %11.2f %8.2f %8.2f %10.2f %10.2f %11.2f %11.2f %10.2f\n", CaseName(f, t).c_str(),
                    c.nodes, c.visited, value / kPoints / (c.visited * term), Time("SixOutputs" + args) / value,
                    Time("Jet" + args) / value, Time("Gsl" + args) / value, Time("Gsl" + args) / Time("Batch" + args),
                    value / Time("Batch" + args), Time("PointLoop" + args) / Time("Batch" + args),
                    Time("Approximation<true>" + args) / Time("Approximation<false>" + args));
      }
    }
    PrintThreads("Threads", "parallel batch");
    PrintCompiled();
    PrintThreads("CompiledThreads", "compiled parallel batch");
  }

 private:
  void PrintThreads(const std::string& benchmark, const char* label) const {
    for (std::int64_t points : threadPoints) {
      const auto threadsRun = [&](int threads) {
        return benchmark + "/" + std::to_string(threads) + "/" + std::to_string(points) + "/process_time/real_time";
      };
      const double one = Time(threadsRun(1));
      for (int threads : {2, 4, 8}) {
        const double t = Time(threadsRun(threads));
        if (one > 0.0 && t > 0.0) {
          std::printf("%s, %7lld points, %d threads: speed-up %.2f, threads busy %.0f%% of the time\n", label,
                      static_cast<long long>(points), threads, one / t,
                      100.0 * LeastOf(_CpuTimes, threadsRun(threads)) / (threads * t));
        }
      }
    }
  }

  void PrintCompiled() const {
    std::printf("\n%-13s %8s %10s %9s %11s %9s %8s %10s %10s %10s %11s\n", "case", "cells", "cells/node", "ns/point",
                "GSL/compiled", "slopes/val", "jet/val", "loop/batch", "bytes", "GSL bytes", "build/approx");
    for (int f = 0; f < 3; ++f) {
      for (int t = 0; t < 2; ++t) {
        const std::string args = "/" + std::to_string(f) + "/" + std::to_string(t);
        const Case& c = CaseOf(f, t);
        const double value = Time("CompiledValue" + args);
        if (value == 0.0) continue;
        std::printf("%-13s %8zu %10.2f %9.2f %11.2f %9.2f %8.2f %10.2f %10zu %10zu %11.2f\n", CaseName(f, t).c_str(),
                    c.compiled->cell_count(), static_cast<double>(c.compiled->cell_count()) / c.nodes, value / kPoints,
                    Time("Gsl" + args) / value, Time("CompiledSlopes" + args) / value,
                    Time("CompiledJet" + args) / value, value / Time("CompiledBatch" + args), c.compiled->bytes(),
                    GslBytes(c.gridSize), Time("CompiledBuild" + args) / Time("Approximation<false>" + args));
      }
    }
  }

  double Time(const std::string& name) const { return LeastOf(_Times, name); }

  // The least of the repetitions when there are several, else the one run.
  static double LeastOf(const std::map<std::string, double>& times, const std::string& name) {
    for (const std::string& key : {name + "_least", name}) {
      const auto found = times.find(key);
      if (found != times.end()) return found->second;
    }
    return 0.0;
  }

  std::map<std::string, double> _Times, _CpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
