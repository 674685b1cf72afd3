/*
 * Passes evaluations through to another function unchanged while keeping two counts, one of all
 * evaluations and one of values alone. Eval raises both and may call the listener; the derivative
 * methods go through Count, which raises only the total. The counts are mutable because evaluation
 * is const, and they are plain integers, so one object must not be evaluated by several threads at
 * once.
 */
#pragma once

#include <functional>

#include "LUMMathFunctionXY.h"

// Forwards every evaluation to another function and counts them. Every position the approximation
// samples asks once for the value, so the value count also counts sampled positions; a listener, if
// set, hears that count every interval values, and may stop the approximation by throwing.
class CountingFunction : public LUMMathFunctionXY {
 public:
  static constexpr long progressInterval = 1024;

  // Keeps a reference to inner, which must outlive this object. The interval must not be zero, as
  // Eval takes a remainder by it.
  explicit CountingFunction(const LUMMathFunctionXY& inner, std::function<void(long values)> listener = {},
                            long interval = progressInterval)
      : _Inner(inner), _Listener(std::move(listener)), _Interval(interval) {}

  long Evaluations() const { return _Evaluations; }
  long ValueEvaluations() const { return _ValueEvaluations; }

  double Eval(const double& x, const double& y) const override {
    ++_Evaluations;
    // The listener runs before the inner function: with the default interval it first hears 1024
    // just before the 1024th value is computed. If it throws, both counts have already been
    // raised.
    if (++_ValueEvaluations % _Interval == 0 && _Listener) _Listener(_ValueEvaluations);
    return _Inner.Eval(x, y);
  }
  // The inner call is the argument of Count, so a derivative that throws is not counted.
  double EvalFirstDerivX(const double& x, const double& y) const override { return Count(_Inner.EvalFirstDerivX(x, y)); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return Count(_Inner.EvalFirstDerivY(x, y)); }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double& x, const double& y) const override { return Count(_Inner.EvalSecondDerivX2(x, y)); }
  double EvalSecondDerivXY(const double& x, const double& y) const override { return Count(_Inner.EvalSecondDerivXY(x, y)); }
  double EvalSecondDerivY2(const double& x, const double& y) const override { return Count(_Inner.EvalSecondDerivY2(x, y)); }
  double EvalThirdDerivX3(const double& x, const double& y) const override { return Count(_Inner.EvalThirdDerivX3(x, y)); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const override { return Count(_Inner.EvalThirdDerivX2Y(x, y)); }
  double EvalThirdDerivXY2(const double& x, const double& y) const override { return Count(_Inner.EvalThirdDerivXY2(x, y)); }
  double EvalThirdDerivY3(const double& x, const double& y) const override { return Count(_Inner.EvalThirdDerivY3(x, y)); }

 private:
  double Count(double result) const {
    ++_Evaluations;
    return result;
  }

  const LUMMathFunctionXY& _Inner;
  std::function<void(long)> _Listener;
  long _Interval;
  mutable long _Evaluations = 0;
  mutable long _ValueEvaluations = 0;
};
