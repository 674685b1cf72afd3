#pragma once

// Defines the ten public evaluators of a class in terms of its private template Method<A, B>, A and B
// being the derivative orders in the first and the second variable.
#define LUM_DEFINE_EVALUATORS(Class, Method)                                                             \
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
