#pragma once

#include <optional>
#include <string>

#include "LUMMathFunctionXY.h"

// A host function passed through unchanged, the first sample of the four outputs the approximation
// takes (value, df/dx, df/dy, d2f/dxdy) that is not finite remembered, so that the refusal of the
// function can name the output and the point.
class SampleWatch final : public LUMMathFunctionXY {
 public:
  explicit SampleWatch(const LUMMathFunctionXY& inner) : _Inner(inner) {}

  // "fx returned inf at (x, y) = (1.0, 0.5)", or nothing when every sample was finite.
  const std::optional<std::string>& FirstNonFinite() const { return _FirstNonFinite; }

  double Eval(const double& x, const double& y) const override { return Watched("f", _Inner.Eval(x, y), x, y); }
  double EvalFirstDerivX(const double& x, const double& y) const override {
    return Watched("fx", _Inner.EvalFirstDerivX(x, y), x, y);
  }
  double EvalFirstDerivY(const double& x, const double& y) const override {
    return Watched("fy", _Inner.EvalFirstDerivY(x, y), x, y);
  }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivXY(const double& x, const double& y) const override {
    return Watched("fxy", _Inner.EvalSecondDerivXY(x, y), x, y);
  }
  double EvalSecondDerivX2(const double& x, const double& y) const override { return _Inner.EvalSecondDerivX2(x, y); }
  double EvalSecondDerivY2(const double& x, const double& y) const override { return _Inner.EvalSecondDerivY2(x, y); }
  double EvalThirdDerivX3(const double& x, const double& y) const override { return _Inner.EvalThirdDerivX3(x, y); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const override { return _Inner.EvalThirdDerivX2Y(x, y); }
  double EvalThirdDerivXY2(const double& x, const double& y) const override { return _Inner.EvalThirdDerivXY2(x, y); }
  double EvalThirdDerivY3(const double& x, const double& y) const override { return _Inner.EvalThirdDerivY3(x, y); }

 private:
  double Watched(const char* output, double value, double x, double y) const;

  const LUMMathFunctionXY& _Inner;
  mutable std::optional<std::string> _FirstNonFinite;
};
