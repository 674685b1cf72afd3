/*
 * Reduces the host interface's ten evaluation methods to one virtual call. Each override passes
 * its point on to At with the matching cf::Derivative, so an adapter defines At alone and cannot
 * give a value and its derivatives by separate overrides, as the ten are final.
 */
#pragma once

// A host function whose ten outputs come from one evaluator, told which output by cf::Derivative: the
// tool's adapters (a mosaic, a CAD surface's coordinate) define that one evaluator.

#include "CompactEvaluation.h"
#include "LUMMathFunctionXY.h"

// The using lines keep the base's other overloads of these names callable: an override declared
// here would otherwise hide them.
class OutputFunction : public LUMMathFunctionXY {
 public:
  using LUMMathFunctionXY::Eval;
  using LUMMathFunctionXY::EvalFirstDerivX;
  using LUMMathFunctionXY::EvalFirstDerivY;
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double Eval(const double& x, const double& y) const final { return At(x, y, cf::Derivative::value); }
  double EvalFirstDerivX(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dx); }
  double EvalFirstDerivY(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dy); }
  double EvalSecondDerivX2(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dxx); }
  double EvalSecondDerivXY(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dxy); }
  double EvalSecondDerivY2(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dyy); }
  double EvalThirdDerivX3(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dxxx); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dxxy); }
  double EvalThirdDerivXY2(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dxyy); }
  double EvalThirdDerivY3(const double& x, const double& y) const final { return At(x, y, cf::Derivative::dyyy); }

 protected:
  // Must answer all ten outputs, third derivatives included, and be const, since the host
  // evaluates through const methods.
  virtual double At(double x, double y, cf::Derivative output) const = 0;
};
