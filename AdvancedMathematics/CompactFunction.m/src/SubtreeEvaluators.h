#pragma once

// Defines the ten public evaluators of a class in terms of its private template Method<A, B>, A and B
// being the derivative orders in the first and the second variable.
#define LUM_DEFINE_EVALUATORS(Class, Method)                                                          \
  double Class::Eval(const double& u, const double& v) const { return Method<0, 0>(u, v); }              \
  double Class::EvalFirstDerivX(const double& u, const double& v) const { return Method<1, 0>(u, v); }   \
  double Class::EvalFirstDerivY(const double& u, const double& v) const { return Method<0, 1>(u, v); }   \
  double Class::EvalSecondDerivX2(const double& u, const double& v) const { return Method<2, 0>(u, v); } \
  double Class::EvalSecondDerivXY(const double& u, const double& v) const { return Method<1, 1>(u, v); } \
  double Class::EvalSecondDerivY2(const double& u, const double& v) const { return Method<0, 2>(u, v); } \
  double Class::EvalThirdDerivX3(const double& u, const double& v) const { return Method<3, 0>(u, v); }  \
  double Class::EvalThirdDerivX2Y(const double& u, const double& v) const { return Method<2, 1>(u, v); } \
  double Class::EvalThirdDerivXY2(const double& u, const double& v) const { return Method<1, 2>(u, v); } \
  double Class::EvalThirdDerivY3(const double& u, const double& v) const { return Method<0, 3>(u, v); }

// Calls the evaluator of orders (A, B) of any class that has the ten named evaluators.
template <int A, int B, class Evaluated>
double EvalOrders(const Evaluated& evaluated, const double& u, const double& v) {
  static_assert(A >= 0 && B >= 0 && A + B <= 3, "derivatives up to order three");
  if constexpr (A == 0 && B == 0) return evaluated.Eval(u, v);
  if constexpr (A == 1 && B == 0) return evaluated.EvalFirstDerivX(u, v);
  if constexpr (A == 0 && B == 1) return evaluated.EvalFirstDerivY(u, v);
  if constexpr (A == 2 && B == 0) return evaluated.EvalSecondDerivX2(u, v);
  if constexpr (A == 1 && B == 1) return evaluated.EvalSecondDerivXY(u, v);
  if constexpr (A == 0 && B == 2) return evaluated.EvalSecondDerivY2(u, v);
  if constexpr (A == 3 && B == 0) return evaluated.EvalThirdDerivX3(u, v);
  if constexpr (A == 2 && B == 1) return evaluated.EvalThirdDerivX2Y(u, v);
  if constexpr (A == 1 && B == 2) return evaluated.EvalThirdDerivXY2(u, v);
  if constexpr (A == 0 && B == 3) return evaluated.EvalThirdDerivY3(u, v);
}
