// Time of the approximation engine's Run on smooth functions at several tolerances. Besides the time
// per run, each case reports the refinement nodes examined, the nodes kept and the time per examined
// node, which grows with the tree because every residual evaluates the root built so far.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "LUMCompactApproxImp.h"
#include "LUMCompactFunctionImp.h"
#include "LUMMathFunctionXY.h"

namespace {

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

// A host function from its value and three derivatives, counting the values asked for: every
// examined node asks once, the corners four times.
class SampledFunction : public LUMMathFunctionXY {
 public:
  using Scalar = double (*)(double, double);
  SampledFunction(Scalar value, Scalar dX, Scalar dY, Scalar dXY) : _Value(value), _DX(dX), _DY(dY), _DXY(dXY) {}

  double Eval(const double& x, const double& y) const override {
    ++_Values;
    return _Value(x, y);
  }
  double EvalFirstDerivX(const double& x, const double& y) const override { return _DX(x, y); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return _DY(x, y); }
  double EvalSecondDerivXY(const double& x, const double& y) const override { return _DXY(x, y); }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double&, const double&) const override { return NAN; }
  double EvalSecondDerivY2(const double&, const double&) const override { return NAN; }
  double EvalThirdDerivX3(const double&, const double&) const override { return NAN; }
  double EvalThirdDerivX2Y(const double&, const double&) const override { return NAN; }
  double EvalThirdDerivXY2(const double&, const double&) const override { return NAN; }
  double EvalThirdDerivY3(const double&, const double&) const override { return NAN; }

  long Values() const { return _Values; }

 private:
  Scalar _Value, _DX, _DY, _DXY;
  mutable long _Values = 0;
};

const SampledFunction& SinCos() {
  static const SampledFunction f([](double x, double y) { return std::sin(3.0 * x) * std::cos(2.0 * y); },
                                 [](double x, double y) { return 3.0 * std::cos(3.0 * x) * std::cos(2.0 * y); },
                                 [](double x, double y) { return -2.0 * std::sin(3.0 * x) * std::sin(2.0 * y); },
                                 [](double x, double y) { return -6.0 * std::cos(3.0 * x) * std::sin(2.0 * y); });
  return f;
}

const SampledFunction& ExpXY() {
  static const SampledFunction f([](double x, double y) { return std::exp(x * y); },
                                 [](double x, double y) { return y * std::exp(x * y); },
                                 [](double x, double y) { return x * std::exp(x * y); },
                                 [](double x, double y) { return (1.0 + x * y) * std::exp(x * y); });
  return f;
}

const SampledFunction& Gaussian() {
  static const SampledFunction f([](double x, double y) { return std::exp(-(x * x + y * y)); },
                                 [](double x, double y) { return -2.0 * x * std::exp(-(x * x + y * y)); },
                                 [](double x, double y) { return -2.0 * y * std::exp(-(x * x + y * y)); },
                                 [](double x, double y) { return 4.0 * x * y * std::exp(-(x * x + y * y)); });
  return f;
}

int CountNodes(const LUMCompactFunctionImpNodeU* n) { return n ? 1 + CountNodes(n->_West) + CountNodes(n->_East) : 0; }
int CountNodes(const LUMCompactFunctionImpNodeV* n) { return n ? 1 + CountNodes(n->_South) + CountNodes(n->_North) : 0; }
int CountNodes(const LUMCompactFunctionImpNodeUV* n) {
  if (n == nullptr) return 0;
  return 1 + CountNodes(n->_West) + CountNodes(n->_East) + CountNodes(n->_South) + CountNodes(n->_North) +
         CountNodes(n->_SouthWest) + CountNodes(n->_SouthEast) + CountNodes(n->_NorthWest) + CountNodes(n->_NorthEast);
}
int CountNodes(const LUMCompactFunctionImp& root) {
  return (root.GetSouthWest() != nullptr) + (root.GetSouthEast() != nullptr) + (root.GetNorthWest() != nullptr) +
         (root.GetNorthEast() != nullptr) + CountNodes(root.GetWest()) + CountNodes(root.GetEast()) +
         CountNodes(root.GetSouth()) + CountNodes(root.GetNorth()) + CountNodes(root.GetCenter());
}

void Approximate(benchmark::State& state, const SampledFunction& f, Rectangle r) {
  const double tolerance = std::pow(10.0, -static_cast<double>(state.range(0)));
  LUMCompactApproxImp engine;
  long examined = 0;
  int kept = 0;
  for (auto _ : state) {
    const long valuesBefore = f.Values();
    std::unique_ptr<LUMCompactFunctionImp> root(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, tolerance, 0.0));
    examined = f.Values() - valuesBefore - 4;
    state.PauseTiming();
    kept = root ? CountNodes(*root) : 0;
    root.reset();
    state.ResumeTiming();
  }
  state.counters["examined"] = static_cast<double>(examined);
  state.counters["kept"] = kept;
  state.counters["per_examined"] = benchmark::Counter(static_cast<double>(examined) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// The argument is the tolerance's negative decimal exponent.
BENCHMARK_CAPTURE(Approximate, SinCos, SinCos(), Rectangle{-1.0, 1.0, 0.0, 1.0})->DenseRange(2, 6, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Approximate, ExpXY, ExpXY(), Rectangle{0.0, 2.0, 0.0, 1.5})->DenseRange(2, 6, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Approximate, Gaussian, Gaussian(), Rectangle{-2.0, 2.0, -2.0, 2.0})->DenseRange(2, 6, 2)->Unit(benchmark::kMillisecond);
