#include "HermiteBasis.h"
#include "LUMCompactFunctionImpNode.h"
#include "SubtreeEvaluators.h"

LUMCompactFunctionImpNodeU::LUMCompactFunctionImpNodeU() = default;

LUMCompactFunctionImpNodeU::LUMCompactFunctionImpNodeU(const double coefficients[2][2])
    : LUMCompactFunctionImpNode(coefficients) {}

LUMCompactFunctionImpNodeU::~LUMCompactFunctionImpNodeU() {
  delete _East;
  _East = nullptr;
  delete _West;
  _West = nullptr;
}

// Own term, then the one U child on the point's side (u < 0 goes West), scaled by 2^A.
template <int A, int B>
double LUMCompactFunctionImpNodeU::Sum(double u, double v) const {
  double sum = lum_hermite::Term<A, B>(_Coefficients, u, v);
  const bool west = u < 0.0;
  const LUMCompactFunctionImpNodeU* child = west ? _West : _East;
  if (child != nullptr) {
    const double childU = west ? 2.0 * u + 1.0 : 2.0 * u - 1.0;
    sum = sum + lum_hermite::PowerOfTwo(A) * child->Sum<A, B>(childU, v);
  }
  return sum;
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImpNodeU, Sum)
