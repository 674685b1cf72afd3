#include "HermiteBasis.h"
#include "LUMCompactFunctionImpNode.h"
#include "SubtreeEvaluators.h"

LUMCompactFunctionImpNodeV::LUMCompactFunctionImpNodeV() = default;

LUMCompactFunctionImpNodeV::LUMCompactFunctionImpNodeV(const double coefficients[2][2])
    : LUMCompactFunctionImpNode(coefficients) {}

LUMCompactFunctionImpNodeV::~LUMCompactFunctionImpNodeV() {
  delete _North;
  _North = nullptr;
  delete _South;
  _South = nullptr;
}

// Own term, then the one V child on the point's side (v < 0 goes South), scaled by 2^B.
template <int A, int B>
double LUMCompactFunctionImpNodeV::Sum(double u, double v) const {
  double sum = lum_hermite::Term<A, B>(_Coefficients, u, v);
  const bool south = v < 0.0;
  const LUMCompactFunctionImpNodeV* child = south ? _South : _North;
  if (child != nullptr) {
    const double childV = south ? 2.0 * v + 1.0 : 2.0 * v - 1.0;
    sum = sum + lum_hermite::PowerOfTwo(B) * child->Sum<A, B>(u, childV);
  }
  return sum;
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImpNodeV, Sum)
