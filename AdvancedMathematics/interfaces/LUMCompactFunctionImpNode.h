#pragma once

#include "LUMCompactFunctionExport.h"

// One bicubic Hermite term. The point (u, v) is given in the node's local coordinates
// ((x - xc) / hx, (y - yc) / hy); the term's support is |u| <= 1, |v| <= 1, but the evaluators apply
// the cubic pieces to any (u, v). _Coefficients[j][i] weights the x-factor of order i times the
// y-factor of order j: [0][0] value, [0][1] x-slope * hx, [1][0] y-slope * hy, [1][1] twist * hx * hy.
class LUM_COMPACT_EXPORT LUMCompactFunctionImpNode {
 public:
  LUMCompactFunctionImpNode();
  explicit LUMCompactFunctionImpNode(const double coefficients[2][2]);
  LUMCompactFunctionImpNode(const LUMCompactFunctionImpNode& other);
  LUMCompactFunctionImpNode& operator=(const LUMCompactFunctionImpNode& other);
  virtual ~LUMCompactFunctionImpNode();

  // The term differentiated a times in u and b times in v, as the names say.
  double Eval(const double& u, const double& v) const;
  double EvalFirstDerivX(const double& u, const double& v) const;
  double EvalFirstDerivY(const double& u, const double& v) const;
  double EvalSecondDerivX2(const double& u, const double& v) const;
  double EvalSecondDerivXY(const double& u, const double& v) const;
  double EvalSecondDerivY2(const double& u, const double& v) const;
  double EvalThirdDerivX3(const double& u, const double& v) const;
  double EvalThirdDerivX2Y(const double& u, const double& v) const;
  double EvalThirdDerivXY2(const double& u, const double& v) const;
  double EvalThirdDerivY3(const double& u, const double& v) const;

  double _Coefficients[2][2];

 protected:
  // The one-dimensional polynomials h0 = (2t + 1)(t - 1)^2 and h1 = t(t - 1)^2 and their derivatives
  // at t, without mirroring: first result h0, second h1.
  static void Hermit1(double& t, double& h0, double& h1);
  static void Hermit1FirstDerivative(double& t, double& h0, double& h1);
  static void Hermit1SecondDerivative(double& t, double& h0, double& h1);
  static void Hermit1ThirdDerivative(double& t, double& h0, double& h1);
};

// Refines its support in x: _West covers u <= 0 at local coordinates (2u + 1, v), _East covers u >= 0
// at (2u - 1, v). Both children are NodeU.
class LUM_COMPACT_EXPORT LUMCompactFunctionImpNodeU : public LUMCompactFunctionImpNode {
 public:
  LUMCompactFunctionImpNodeU();
  explicit LUMCompactFunctionImpNodeU(const double coefficients[2][2]);
  LUMCompactFunctionImpNodeU(const LUMCompactFunctionImpNodeU&) = delete;
  LUMCompactFunctionImpNodeU& operator=(const LUMCompactFunctionImpNodeU&) = delete;
  ~LUMCompactFunctionImpNodeU() override;

  // The node's term plus its subtree's, derivatives taken in this node's u and v.
  double Eval(const double& u, const double& v) const;
  double EvalFirstDerivX(const double& u, const double& v) const;
  double EvalFirstDerivY(const double& u, const double& v) const;
  double EvalSecondDerivX2(const double& u, const double& v) const;
  double EvalSecondDerivXY(const double& u, const double& v) const;
  double EvalSecondDerivY2(const double& u, const double& v) const;
  double EvalThirdDerivX3(const double& u, const double& v) const;
  double EvalThirdDerivX2Y(const double& u, const double& v) const;
  double EvalThirdDerivXY2(const double& u, const double& v) const;
  double EvalThirdDerivY3(const double& u, const double& v) const;

  // Owned children, or null.
  LUMCompactFunctionImpNodeU* _West = nullptr;
  LUMCompactFunctionImpNodeU* _East = nullptr;

 private:
  template <int A, int B>
  double Sum(double u, double v) const;
};

// Refines its support in y: _South covers v <= 0 at (u, 2v + 1), _North covers v >= 0 at (u, 2v - 1).
// Both children are NodeV.
class LUM_COMPACT_EXPORT LUMCompactFunctionImpNodeV : public LUMCompactFunctionImpNode {
 public:
  LUMCompactFunctionImpNodeV();
  explicit LUMCompactFunctionImpNodeV(const double coefficients[2][2]);
  LUMCompactFunctionImpNodeV(const LUMCompactFunctionImpNodeV&) = delete;
  LUMCompactFunctionImpNodeV& operator=(const LUMCompactFunctionImpNodeV&) = delete;
  ~LUMCompactFunctionImpNodeV() override;

  double Eval(const double& u, const double& v) const;
  double EvalFirstDerivX(const double& u, const double& v) const;
  double EvalFirstDerivY(const double& u, const double& v) const;
  double EvalSecondDerivX2(const double& u, const double& v) const;
  double EvalSecondDerivXY(const double& u, const double& v) const;
  double EvalSecondDerivY2(const double& u, const double& v) const;
  double EvalThirdDerivX3(const double& u, const double& v) const;
  double EvalThirdDerivX2Y(const double& u, const double& v) const;
  double EvalThirdDerivXY2(const double& u, const double& v) const;
  double EvalThirdDerivY3(const double& u, const double& v) const;

  LUMCompactFunctionImpNodeV* _South = nullptr;
  LUMCompactFunctionImpNodeV* _North = nullptr;

 private:
  template <int A, int B>
  double Sum(double u, double v) const;
};

// Refines its support in x, in y and in both: two NodeU halves (_West, _East), two NodeV halves
// (_South, _North) and four NodeUV quadrants. The slot order below is the order of the stream formats.
class LUM_COMPACT_EXPORT LUMCompactFunctionImpNodeUV : public LUMCompactFunctionImpNode {
 public:
  LUMCompactFunctionImpNodeUV();
  explicit LUMCompactFunctionImpNodeUV(const double coefficients[2][2]);
  LUMCompactFunctionImpNodeUV(const LUMCompactFunctionImpNodeUV&) = delete;
  LUMCompactFunctionImpNodeUV& operator=(const LUMCompactFunctionImpNodeUV&) = delete;
  ~LUMCompactFunctionImpNodeUV() override;

  double Eval(const double& u, const double& v) const;
  double EvalFirstDerivX(const double& u, const double& v) const;
  double EvalFirstDerivY(const double& u, const double& v) const;
  double EvalSecondDerivX2(const double& u, const double& v) const;
  double EvalSecondDerivXY(const double& u, const double& v) const;
  double EvalSecondDerivY2(const double& u, const double& v) const;
  double EvalThirdDerivX3(const double& u, const double& v) const;
  double EvalThirdDerivX2Y(const double& u, const double& v) const;
  double EvalThirdDerivXY2(const double& u, const double& v) const;
  double EvalThirdDerivY3(const double& u, const double& v) const;

  LUMCompactFunctionImpNodeU* _West = nullptr;
  LUMCompactFunctionImpNodeU* _East = nullptr;
  LUMCompactFunctionImpNodeV* _South = nullptr;
  LUMCompactFunctionImpNodeV* _North = nullptr;
  LUMCompactFunctionImpNodeUV* _SouthWest = nullptr;
  LUMCompactFunctionImpNodeUV* _SouthEast = nullptr;
  LUMCompactFunctionImpNodeUV* _NorthWest = nullptr;
  LUMCompactFunctionImpNodeUV* _NorthEast = nullptr;

 private:
  template <int A, int B>
  double Sum(double u, double v) const;
};
