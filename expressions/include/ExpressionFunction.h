#pragma once

#include <memory>
#include <string>

#include "LUMMathFunctionXY.h"
#include "SymbolicDerivatives.h"

namespace cf {

// A function of x and y given by ten expressions, its value and partial derivatives up to order
// three, compiled once and evaluated by a fast numeric parser (kept out of this header). Evaluation
// writes the parsers' shared variables, so one object serves one thread at a time.
class ExpressionFunction : public LUMMathFunctionXY {
 public:
  // Throws ExpressionError naming the expression that the numeric parser rejects.
  explicit ExpressionFunction(const PartialDerivatives& expressions);
  ~ExpressionFunction() override;
  ExpressionFunction(const ExpressionFunction&) = delete;
  ExpressionFunction& operator=(const ExpressionFunction&) = delete;

  const char* IsA() const override { return "ExpressionFunction"; }

  double Eval(const double& x, const double& y) const override { return At(Value, x, y); }
  double EvalFirstDerivX(const double& x, const double& y) const override { return At(DX, x, y); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return At(DY, x, y); }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double& x, const double& y) const override { return At(DX2, x, y); }
  double EvalSecondDerivXY(const double& x, const double& y) const override { return At(DXY, x, y); }
  double EvalSecondDerivY2(const double& x, const double& y) const override { return At(DY2, x, y); }
  double EvalThirdDerivX3(const double& x, const double& y) const override { return At(DX3, x, y); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const override { return At(DX2Y, x, y); }
  double EvalThirdDerivXY2(const double& x, const double& y) const override { return At(DXY2, x, y); }
  double EvalThirdDerivY3(const double& x, const double& y) const override { return At(DY3, x, y); }

 private:
  enum Output { Value, DX, DY, DX2, DXY, DY2, DX3, DX2Y, DXY2, DY3, OutputCount };

  double At(Output output, double x, double y) const;

  // The ten compiled parsers and the variables x and y they read.
  struct Parsers;
  std::unique_ptr<Parsers> _Parsers;
};

}  // namespace cf
