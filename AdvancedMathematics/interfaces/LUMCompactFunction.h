#pragma once

#include "LUMCompactFunctionExport.h"
#include "LUMMathFunctionXY.h"

class LUMCompactFunctionImp;

// A compact function presented to the platform as an ordinary function of two variables. Copies share
// one root through its owner count; every evaluation is forwarded to the root. With a null root the
// point evaluations answer 0.0 and the interval ones [0, 0].
//
// Threads: evaluations only read the root and may run at the same time on any objects sharing it.
// The owner count they share is a plain int, so creating, copying, assigning and destroying objects
// that share one root must not run on several threads at once. cf::Function::platform_function()
// gives such an object behind a std::shared_ptr: copy that pointer between threads, not the object.
class LUM_COMPACT_EXPORT LUMCompactFunction : public LUMMathFunctionXY {
 public:
  explicit LUMCompactFunction(LUMCompactFunctionImp* root);
  LUMCompactFunction(const LUMCompactFunction& other);
  LUMCompactFunction& operator=(const LUMCompactFunction& other);
  ~LUMCompactFunction() override;

  const char* IsA() const override;
  unsigned char IsAKindOf(const char* name) const override;
  // FALSE for option bit 0x40 (ranges of second derivatives over boxes), TRUE otherwise.
  unsigned char IsOption(long option) const override;

  void Eval(const LUMMathInterval& x, const LUMMathInterval& y, long option, LUMMathInterval* value,
            LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2, LUMMathInterval* dXY,
            LUMMathInterval* dY2) const override;
  LUMMathInterval Eval(const LUMMathInterval& x, const LUMMathInterval& y) const override;
  void Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2, double* dXY,
            double* dY2) const override;
  double Eval(const double& x, const double& y) const override;
  LUMMathInterval EvalFirstDerivX(const LUMMathInterval& x, const LUMMathInterval& y) const override;
  double EvalFirstDerivX(const double& x, const double& y) const override;
  LUMMathInterval EvalFirstDerivY(const LUMMathInterval& x, const LUMMathInterval& y) const override;
  double EvalFirstDerivY(const double& x, const double& y) const override;
  using LUMMathFunctionXY::EvalSecondDerivX2;
  double EvalSecondDerivX2(const double& x, const double& y) const override;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  double EvalSecondDerivXY(const double& x, const double& y) const override;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivY2(const double& x, const double& y) const override;
  double EvalThirdDerivX3(const double& x, const double& y) const override;
  double EvalThirdDerivX2Y(const double& x, const double& y) const override;
  double EvalThirdDerivXY2(const double& x, const double& y) const override;
  double EvalThirdDerivY3(const double& x, const double& y) const override;

  // The shared root, or null; the function object keeps its reference.
  LUMCompactFunctionImp* GetImp() const { return _Imp; }

 private:
  LUMMathInterval EvalInterval(const LUMMathInterval& x, const LUMMathInterval& y, long option, int output) const;

  LUMCompactFunctionImp* _Imp;
};
