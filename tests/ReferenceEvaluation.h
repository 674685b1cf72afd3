/*
 * Evaluates a tree of nodes, or one of its derivatives, at a single point. Evaluate maps the point
 * to local coordinates, adds the corner terms and descends into the edge and centre trees, where
 * SumU, SumV and SumUV follow the children on the point's side. Each node adds one Term, a product
 * of cubic shapes in both directions. Since results are compared bit for bit, the grouping and
 * order of the floating-point operations are part of the contract.
 */
#pragma once

// The point evaluation as the module first wrote it: one recursive descent per output, with a branch
// on the side of every coordinate. The module's fused, branch-free descent must give the same bits;
// the tests compare the two.
#include "FoundationTestSupport.h"

namespace reference {

// Falls from 1 at t = 0 to 0 at t = 1 with zero slope at both ends; H0(0.5) = 2 * 0.25 = 0.5.
inline double H0(double t) {
  const double d = t - 1.0;
  return (2.0 * t + 1.0) * (d * d);
}
// Zero at t = 0 and t = 1, with slope 1 at 0 and slope 0 at 1, so it carries a slope without
// changing the end values.
inline double H1(double t) {
  const double d = t - 1.0;
  return t * (d * d);
}

struct Factors {
  double valueShape;
  double slopeShape;
};

// The value shape is mirrored evenly about t = 0 and the slope shape oddly, and each derivative
// flips the sign of the mirrored side: for order 1 the value shape is 1.5 at -0.5 and -1.5 at 0.5.
// Both -0.0 and NaN fail t < 0.0 and take the right-hand piece.
inline Factors ShapeFactors(int order, double t) {
  switch (order) {
    case 0:
      if (t < 0.0) return {H0(-t), -H1(-t)};
      return {H0(t), H1(t)};
    case 1:
      if (t < 0.0) return {-(6.0 * -t * (-t - 1.0)), (3.0 * -t - 1.0) * (-t - 1.0)};
      return {6.0 * t * (t - 1.0), (3.0 * t - 1.0) * (t - 1.0)};
    case 2:
      if (t < 0.0) return {12.0 * -t - 6.0, -(6.0 * -t - 4.0)};
      return {12.0 * t - 6.0, 6.0 * t - 4.0};
    default:
      if (t < 0.0) return {-12.0, 6.0};
      return {12.0, 6.0};
  }
}

inline double Term(const double (&c)[2][2], int a, int b, double u, double v) {
  const Factors x = ShapeFactors(a, u);
  const Factors y = ShapeFactors(b, v);
  return (x.valueShape * c[0][0] + x.slopeShape * c[0][1]) * y.valueShape +
         (x.valueShape * c[1][0] + x.slopeShape * c[1][1]) * y.slopeShape;
}

// The chain-rule factor for a coordinate doubled n times over; n must not be negative, as the
// recursion ends only at 0.
inline double PowerOfTwo(int n) { return n == 0 ? 1.0 : 2.0 * PowerOfTwo(n - 1); }

inline double SumU(const LUMCompactFunctionImpNodeU& node, int a, int b, double u, double v) {
  double sum = Term(node._Coefficients, a, b, u, v);
  const bool west = u < 0.0;
  const LUMCompactFunctionImpNodeU* child = west ? node._West : node._East;
  if (child != nullptr) {
    // Maps the chosen half onto -1 to 1: u = -0.75 becomes -0.5 in West, and u = 0 becomes -1 in
    // East. The factor below multiplies the child's whole sum, so it compounds with depth: for a =
    // 2, a grandchild counts 4 * 4 = 16 times.
    const double childU = west ? 2.0 * u + 1.0 : 2.0 * u - 1.0;
    sum = sum + PowerOfTwo(a) * SumU(*child, a, b, childU, v);
  }
  return sum;
}

inline double SumV(const LUMCompactFunctionImpNodeV& node, int a, int b, double u, double v) {
  double sum = Term(node._Coefficients, a, b, u, v);
  const bool south = v < 0.0;
  const LUMCompactFunctionImpNodeV* child = south ? node._South : node._North;
  if (child != nullptr) {
    const double childV = south ? 2.0 * v + 1.0 : 2.0 * v - 1.0;
    sum = sum + PowerOfTwo(b) * SumV(*child, a, b, u, childV);
  }
  return sum;
}

inline double SumUV(const LUMCompactFunctionImpNodeUV& node, int a, int b, double u, double v) {
  double sum = Term(node._Coefficients, a, b, u, v);
  const bool west = u < 0.0;
  const bool south = v < 0.0;
  const double childU = west ? 2.0 * u + 1.0 : 2.0 * u - 1.0;
  const double childV = south ? 2.0 * v + 1.0 : 2.0 * v - 1.0;
  const LUMCompactFunctionImpNodeU* halfU = west ? node._West : node._East;
  // A half child is refined in one direction only, so it takes the new coordinate there and the
  // parent's in the other.
  if (halfU != nullptr) sum = sum + PowerOfTwo(a) * SumU(*halfU, a, b, childU, v);
  const LUMCompactFunctionImpNodeV* halfV = south ? node._South : node._North;
  if (halfV != nullptr) sum = sum + PowerOfTwo(b) * SumV(*halfV, a, b, u, childV);
  const LUMCompactFunctionImpNodeUV* quadrant =
      south ? (west ? node._SouthWest : node._SouthEast) : (west ? node._NorthWest : node._NorthEast);
  if (quadrant != nullptr) sum = sum + PowerOfTwo(a + b) * SumUV(*quadrant, a, b, childU, childV);
  return sum;
}

// Plain repeated multiplication fixes the rounding; exponent 0 gives 1.
inline double Power(double base, int exponent) {
  double result = 1.0;
  for (int i = 0; i < exponent; ++i) result = result * base;
  return result;
}

// The root's evaluator of orders (a, b) at (x, y), NaN coordinates included.
inline double Evaluate(const LUMCompactFunctionImp& root, int a, int b, double x, double y) {
  if (root.IsValid() == 0) return 0.0;
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  const double invDeltaX = TestAccess::InvDeltaX(root), invDeltaY = TestAccess::InvDeltaY(root);
  const double X = (x - xMin) * invDeltaX;
  const double Y = (y - yMin) * invDeltaY;
  // Corners use X and Y, shifted by 1 so that each sees itself at 0, while edges and centre use
  // the doubled form. At X = 0.75 an East corner is evaluated at -0.25 and the South tree at X2 =
  // 0.5.
  const double X2 = 2.0 * X - 1.0;
  const double Y2 = 2.0 * Y - 1.0;
  double sum = 0.0;
  if (root.GetNorthWest() != nullptr) sum = sum + Term(root.GetNorthWest()->_Coefficients, a, b, X, Y - 1.0);
  if (root.GetNorthEast() != nullptr) sum = sum + Term(root.GetNorthEast()->_Coefficients, a, b, X - 1.0, Y - 1.0);
  if (root.GetSouthWest() != nullptr) sum = sum + Term(root.GetSouthWest()->_Coefficients, a, b, X, Y);
  if (root.GetSouthEast() != nullptr) sum = sum + Term(root.GetSouthEast()->_Coefficients, a, b, X - 1.0, Y);
  if (root.GetSouth() != nullptr) sum = sum + PowerOfTwo(a) * SumU(*root.GetSouth(), a, b, X2, Y);
  if (root.GetNorth() != nullptr) sum = sum + PowerOfTwo(a) * SumU(*root.GetNorth(), a, b, X2, Y - 1.0);
  if (root.GetWest() != nullptr) sum = sum + PowerOfTwo(b) * SumV(*root.GetWest(), a, b, X, Y2);
  if (root.GetEast() != nullptr) sum = sum + PowerOfTwo(b) * SumV(*root.GetEast(), a, b, X - 1.0, Y2);
  if (root.GetCenter() != nullptr) sum = sum + PowerOfTwo(a + b) * SumUV(*root.GetCenter(), a, b, X2, Y2);
  if (a + b == 0) return sum;
  // Turns local derivatives into derivatives in x and y. The scale is formed first and applied
  // once to the finished sum, because scaling term by term could round differently.
  const double scale = Power(invDeltaX, a) * Power(invDeltaY, b);
  return sum * scale;
}

}  // namespace reference
