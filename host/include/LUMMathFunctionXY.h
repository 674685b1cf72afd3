#pragma once

#include "LUMMathFunctionGeneral.h"
#include "LUMMathInterval.h"

// A real function f(x, y) of two variables. A derived class gives the value and the partial
// derivatives up to order three at points; the evaluations with several outputs and over boxes have
// default behaviours built on them:
//  - the multi-output point Eval fills the outputs selected by option bits 1 (value), 2 (first
//    derivatives) and 4 (second derivatives) from the single evaluators;
//  - the interval evaluations know nothing of the function's range and answer the whole real line
//    for every selected output (option bits 0x10 value, 0x20 first, 0x40 second derivatives);
//  - EvalGrid evaluates the value on a grid of points.
class LUM_HOST_EXPORT LUMMathFunctionXY : public LUMMathFunctionGeneral {
 public:
  LUMMathFunctionXY() = default;
  ~LUMMathFunctionXY() override;

  const char* IsA() const override;
  unsigned char IsAKindOf(const char* name) const override;
  int GetNumberOfVariables() const override;

  virtual void Eval(const LUMMathInterval& x, const LUMMathInterval& y, long option, LUMMathInterval* value,
                    LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2, LUMMathInterval* dXY,
                    LUMMathInterval* dY2) const;
  virtual LUMMathInterval Eval(const LUMMathInterval& x, const LUMMathInterval& y) const;
  virtual void Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2, double* dXY,
                    double* dY2) const;
  virtual double Eval(const double& x, const double& y) const = 0;
  virtual LUMMathInterval EvalFirstDerivX(const LUMMathInterval& x, const LUMMathInterval& y) const;
  virtual double EvalFirstDerivX(const double& x, const double& y) const = 0;
  virtual LUMMathInterval EvalFirstDerivY(const LUMMathInterval& x, const LUMMathInterval& y) const;
  virtual double EvalFirstDerivY(const double& x, const double& y) const = 0;
  virtual LUMMathInterval EvalSecondDerivX2(const LUMMathInterval& x, const LUMMathInterval& y) const;
  virtual double EvalSecondDerivX2(const double& x, const double& y) const = 0;
  virtual LUMMathInterval EvalSecondDerivXY(const LUMMathInterval& x, const LUMMathInterval& y) const;
  virtual double EvalSecondDerivXY(const double& x, const double& y) const = 0;
  virtual LUMMathInterval EvalSecondDerivY2(const LUMMathInterval& x, const LUMMathInterval& y) const;
  virtual double EvalSecondDerivY2(const double& x, const double& y) const = 0;
  virtual double EvalThirdDerivX3(const double& x, const double& y) const = 0;
  virtual double EvalThirdDerivX2Y(const double& x, const double& y) const = 0;
  virtual double EvalThirdDerivXY2(const double& x, const double& y) const = 0;
  virtual double EvalThirdDerivY3(const double& x, const double& y) const = 0;

  // values[j * nx + i] = f(xs[i], ys[j]) for i < nx, j < ny; nothing happens when nx or ny is not
  // positive.
  virtual void EvalGrid(const double* xs, int nx, const double* ys, int ny, double* values) const;
};
