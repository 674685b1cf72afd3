/*
 * Evaluates one node's Hermite term, cubic in each direction, and its partial derivatives up to
 * third order at local coordinates (u, v). Each evaluator passes the four stored coefficients to
 * Term<A, B>, where A and B are the derivative orders in u and v. The U, V and UV node classes
 * build on this one and add the child links and the sum over them.
 */
#include "LUMCompactFunctionImpNode.h"

#include "HermiteBasis.h"

using lum_hermite::Term;

LUMCompactFunctionImpNode::LUMCompactFunctionImpNode() : _Coefficients{{0.0, 0.0}, {0.0, 0.0}} {}

LUMCompactFunctionImpNode::LUMCompactFunctionImpNode(const double coefficients[2][2])
    : _Coefficients{{coefficients[0][0], coefficients[0][1]}, {coefficients[1][0], coefficients[1][1]}} {}

LUMCompactFunctionImpNode::LUMCompactFunctionImpNode(const LUMCompactFunctionImpNode& other)
    : LUMCompactFunctionImpNode(other._Coefficients) {}

// Copies the four numbers only, so self-assignment changes nothing and the child links of a
// derived node are left alone.
LUMCompactFunctionImpNode& LUMCompactFunctionImpNode::operator=(const LUMCompactFunctionImpNode& other) {
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) _Coefficients[j][i] = other._Coefficients[j][i];
  }
  return *this;
}

LUMCompactFunctionImpNode::~LUMCompactFunctionImpNode() = default;

double LUMCompactFunctionImpNode::Eval(const double& u, const double& v) const {
  return Term<0, 0>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalFirstDerivX(const double& u, const double& v) const {
  return Term<1, 0>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalFirstDerivY(const double& u, const double& v) const {
  return Term<0, 1>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalSecondDerivX2(const double& u, const double& v) const {
  return Term<2, 0>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalSecondDerivXY(const double& u, const double& v) const {
  return Term<1, 1>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalSecondDerivY2(const double& u, const double& v) const {
  return Term<0, 2>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalThirdDerivX3(const double& u, const double& v) const {
  return Term<3, 0>(_Coefficients, u, v);
}
// The derivative is in local units: EvaluatePair scales this order by invDeltaX squared times
// invDeltaY to reach domain units.
double LUMCompactFunctionImpNode::EvalThirdDerivX2Y(const double& u, const double& v) const {
  return Term<2, 1>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalThirdDerivXY2(const double& u, const double& v) const {
  return Term<1, 2>(_Coefficients, u, v);
}
double LUMCompactFunctionImpNode::EvalThirdDerivY3(const double& u, const double& v) const {
  return Term<0, 3>(_Coefficients, u, v);
}

void LUMCompactFunctionImpNode::Hermit1(double& t, double& h0, double& h1) {
  h0 = lum_hermite::H0(t);
  h1 = lum_hermite::H1(t);
}
void LUMCompactFunctionImpNode::Hermit1FirstDerivative(double& t, double& h0, double& h1) {
  h0 = lum_hermite::H0FirstDerivative(t);
  h1 = lum_hermite::H1FirstDerivative(t);
}
void LUMCompactFunctionImpNode::Hermit1SecondDerivative(double& t, double& h0, double& h1) {
  h0 = lum_hermite::H0SecondDerivative(t);
  h1 = lum_hermite::H1SecondDerivative(t);
}
// Both shapes are cubic, so their third derivatives are constants and t is not read. On the
// mirrored side PairShapesAt negates the 12 but keeps the 6.
void LUMCompactFunctionImpNode::Hermit1ThirdDerivative(double& /*t*/, double& h0, double& h1) {
  h0 = 12.0;
  h1 = 6.0;
}
