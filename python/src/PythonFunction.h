#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <optional>
#include <string>

#include "CompactEvaluation.h"
#include "LUMMathFunctionXY.h"

// A host function whose value, first derivatives and cross derivative are Python callables f(x, y),
// the four outputs the approximation samples. Calling them needs the GIL, which the caller holds for
// the whole approximation.
//
// Nothing may be thrown through the engine, so the first failure (an exception raised by a callable,
// a request for an output that was not given) is kept, Python is not called again and every later
// evaluation answers NaN, at which the engine stops. RaiseFailure, called once the engine has
// returned, raises it.
class PythonFunction final : public LUMMathFunctionXY {
 public:
  PythonFunction(pybind11::object f, pybind11::object fx, pybind11::object fy, pybind11::object fxy);

  // Raises the kept failure, if any: a callable's own exception unchanged.
  void RaiseFailure() const;

  double Eval(const double& x, const double& y) const override { return Call(Value, x, y); }
  double EvalFirstDerivX(const double& x, const double& y) const override { return Call(DX, x, y); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return Call(DY, x, y); }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivXY(const double& x, const double& y) const override { return Call(DXY, x, y); }
  double EvalSecondDerivX2(const double&, const double&) const override { return NotGiven(cf::Derivative::dxx); }
  double EvalSecondDerivY2(const double&, const double&) const override { return NotGiven(cf::Derivative::dyy); }
  double EvalThirdDerivX3(const double&, const double&) const override { return NotGiven(cf::Derivative::dxxx); }
  double EvalThirdDerivX2Y(const double&, const double&) const override { return NotGiven(cf::Derivative::dxxy); }
  double EvalThirdDerivXY2(const double&, const double&) const override { return NotGiven(cf::Derivative::dxyy); }
  double EvalThirdDerivY3(const double&, const double&) const override { return NotGiven(cf::Derivative::dyyy); }

 private:
  enum Output { Value, DX, DY, DXY, OutputCount };

  double Call(Output output, double x, double y) const;
  double NotGiven(cf::Derivative output) const;

  std::array<pybind11::object, OutputCount> callables_;
  mutable std::optional<pybind11::error_already_set> exception_;
  mutable std::string failure_;  // a failure of the adapter's own, when not empty
};
