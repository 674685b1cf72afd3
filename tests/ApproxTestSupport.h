#pragma once

// Host functions given by closed forms that count or record their evaluations, and node counts of a
// root's trees, for the tests and benchmarks of the approximation engine.
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMMathFunctionXY.h"
#include "TreeSlots.h"

// f and the three derivatives the engine samples.
struct SampledFunction {
  double (*value)(double x, double y);
  double (*dX)(double x, double y);
  double (*dY)(double x, double y);
  double (*dXY)(double x, double y);
};

// The two smooth examples whose approximations the tests and benchmarks pin down.
inline const SampledFunction sinCos{[](double x, double y) { return std::sin(3.0 * x) * std::cos(2.0 * y); },
                                    [](double x, double y) { return 3.0 * std::cos(3.0 * x) * std::cos(2.0 * y); },
                                    [](double x, double y) { return -2.0 * std::sin(3.0 * x) * std::sin(2.0 * y); },
                                    [](double x, double y) { return -6.0 * std::cos(3.0 * x) * std::sin(2.0 * y); }};

inline const SampledFunction expXY{[](double x, double y) { return std::exp(x * y); },
                                   [](double x, double y) { return y * std::exp(x * y); },
                                   [](double x, double y) { return x * std::exp(x * y); },
                                   [](double x, double y) { return (1.0 + x * y) * std::exp(x * y); }};

// A rational bump and a narrow peak, for the approximation and enclosure tests and benchmarks.
inline const SampledFunction rational{
    [](double x, double y) { return 1.0 / (1.0 + x * x + y * y); },
    [](double x, double y) { return -2.0 * x / std::pow(1.0 + x * x + y * y, 2.0); },
    [](double x, double y) { return -2.0 * y / std::pow(1.0 + x * x + y * y, 2.0); },
    [](double x, double y) { return 8.0 * x * y / std::pow(1.0 + x * x + y * y, 3.0); }};

inline const SampledFunction peak{
    [](double x, double y) { return std::exp(-20.0 * (x * x + y * y)); },
    [](double x, double y) { return -40.0 * x * std::exp(-20.0 * (x * x + y * y)); },
    [](double x, double y) { return -40.0 * y * std::exp(-20.0 * (x * x + y * y)); },
    [](double x, double y) { return 1600.0 * x * y * std::exp(-20.0 * (x * x + y * y)); }};

// Which evaluator of the host function was called.
enum class Evaluator { Value, DX, DY, DXY, Other };

struct Evaluation {
  double x;
  double y;
  Evaluator evaluator;
};

// A host function given by f and the derivatives the engine samples. The evaluators the engine has
// no use for answer NaN, so that a result built from them shows. Counts the values asked for: the
// four corners, then one per examined node. Every call is shown to Observe, which does nothing here.
class SampledHostFunction : public LUMMathFunctionXY {
 public:
  explicit SampledHostFunction(SampledFunction f) : _F(f) {}

  double Eval(const double& x, const double& y) const override {
    ++_Values;
    return Sample(x, y, Evaluator::Value, _F.value);
  }
  double EvalFirstDerivX(const double& x, const double& y) const override { return Sample(x, y, Evaluator::DX, _F.dX); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return Sample(x, y, Evaluator::DY, _F.dY); }
  double EvalSecondDerivXY(const double& x, const double& y) const override {
    return Sample(x, y, Evaluator::DXY, _F.dXY);
  }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalSecondDerivY2(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivX3(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivXY2(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivY3(const double& x, const double& y) const override { return Unused(x, y); }

  long ValueCount() const { return _Values; }

  double Value(double x, double y) const { return _F.value(x, y); }
  double DX(double x, double y) const { return _F.dX(x, y); }
  double DY(double x, double y) const { return _F.dY(x, y); }

 protected:
  virtual void Observe(const Evaluation&) const {}
  void ResetValueCount() { _Values = 0; }

 private:
  double Sample(double x, double y, Evaluator evaluator, double (*f)(double, double)) const {
    Observe({x, y, evaluator});
    return f(x, y);
  }
  double Unused(double x, double y) const {
    Observe({x, y, Evaluator::Other});
    return std::numeric_limits<double>::quiet_NaN();
  }

  SampledFunction _F;
  mutable long _Values = 0;
};

// A sampled host function that records each call, the calls to the evaluators the engine has no use
// for as Other.
class RecordingFunction : public SampledHostFunction {
 public:
  using SampledHostFunction::SampledHostFunction;

  const std::vector<Evaluation>& Evaluations() const { return _Evaluations; }
  void Clear() {
    _Evaluations.clear();
    ResetValueCount();
  }
  // Room for this many calls, so that recording them allocates nothing.
  void Reserve(std::size_t calls) { _Evaluations.reserve(calls); }

 protected:
  void Observe(const Evaluation& evaluation) const override { _Evaluations.push_back(evaluation); }

 private:
  mutable std::vector<Evaluation> _Evaluations;
};

// Nodes per refinement slot, in the order West, East, South, North, Center.
using RefinementCounts = std::array<int, 5>;

inline RefinementCounts CountRefinementNodes(const LUMCompactFunctionImp& root) {
  return {CountNodes(root.GetWest()), CountNodes(root.GetEast()), CountNodes(root.GetSouth()),
          CountNodes(root.GetNorth()), CountNodes(root.GetCenter())};
}

inline int CountCorners(const LUMCompactFunctionImp& root) {
  return (root.GetSouthWest() != nullptr) + (root.GetSouthEast() != nullptr) + (root.GetNorthWest() != nullptr) +
         (root.GetNorthEast() != nullptr);
}
