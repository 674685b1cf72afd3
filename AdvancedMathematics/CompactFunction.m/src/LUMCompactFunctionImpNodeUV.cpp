#include "LUMCompactFunctionImpNode.h"
#include "PointerTreeDescent.h"
#include "SlotTable.h"
#include "SubtreeEvaluators.h"

LUMCompactFunctionImpNodeUV::LUMCompactFunctionImpNodeUV() = default;

LUMCompactFunctionImpNodeUV::LUMCompactFunctionImpNodeUV(const double coefficients[2][2])
    : LUMCompactFunctionImpNode(coefficients) {}

LUMCompactFunctionImpNodeUV::~LUMCompactFunctionImpNodeUV() {
  lum_slots::ForEachChildMemberInReverse<LUMCompactFunctionImpNodeUV>([this](auto member) {
    delete (this->*member);
    this->*member = nullptr;
  });
}

// Own term, then on the point's side the U child (x 2^A), the V child (x 2^B) and the quadrant child
// (x 2^(A+B)), added in that order. A point on a shared line goes East or North.
template <int A, int B>
double LUMCompactFunctionImpNodeUV::Sum(double u, double v) const {
  constexpr unsigned mask = lum_descent::OutputBit(A, B);
  return lum_descent::SumUV<mask>(lum_descent::PointerTree{}, this, lum_hermite::SideOf(u), lum_hermite::SideOf(v))
      .Get(lum_descent::OutputIndex(A, B));
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImpNodeUV, Sum)
