#include "HermiteBasis.h"
#include "LUMCompactFunctionImpNode.h"
#include "SubtreeEvaluators.h"

LUMCompactFunctionImpNodeUV::LUMCompactFunctionImpNodeUV() = default;

LUMCompactFunctionImpNodeUV::LUMCompactFunctionImpNodeUV(const double coefficients[2][2])
    : LUMCompactFunctionImpNode(coefficients) {}

LUMCompactFunctionImpNodeUV::~LUMCompactFunctionImpNodeUV() {
  LUMCompactFunctionImpNodeUV** quadrants[] = {&_NorthEast, &_NorthWest, &_SouthEast, &_SouthWest};
  for (LUMCompactFunctionImpNodeUV** slot : quadrants) {
    delete *slot;
    *slot = nullptr;
  }
  delete _North;
  _North = nullptr;
  delete _South;
  _South = nullptr;
  delete _East;
  _East = nullptr;
  delete _West;
  _West = nullptr;
}

// Own term, then on the point's side the U child (x 2^A), the V child (x 2^B) and the quadrant child
// (x 2^(A+B)), added in that order. A point on a shared line goes East or North.
template <int A, int B>
double LUMCompactFunctionImpNodeUV::Sum(double u, double v) const {
  double sum = lum_hermite::Term<A, B>(_Coefficients, u, v);
  const bool west = u < 0.0;
  const bool south = v < 0.0;
  const double childU = west ? 2.0 * u + 1.0 : 2.0 * u - 1.0;
  const double childV = south ? 2.0 * v + 1.0 : 2.0 * v - 1.0;
  const LUMCompactFunctionImpNodeU* halfU = west ? _West : _East;
  if (halfU != nullptr) sum = sum + lum_hermite::PowerOfTwo(A) * EvalOrders<A, B>(*halfU, childU, v);
  const LUMCompactFunctionImpNodeV* halfV = south ? _South : _North;
  if (halfV != nullptr) sum = sum + lum_hermite::PowerOfTwo(B) * EvalOrders<A, B>(*halfV, u, childV);
  const LUMCompactFunctionImpNodeUV* quadrant =
      south ? (west ? _SouthWest : _SouthEast) : (west ? _NorthWest : _NorthEast);
  if (quadrant != nullptr) sum = sum + lum_hermite::PowerOfTwo(A + B) * quadrant->Sum<A, B>(childU, childV);
  return sum;
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImpNodeUV, Sum)
