/*
 * Evaluates one derivative order (A, B) over a node and the chain of halves along u below it, and
 * owns those children.
 */
#include "LUMCompactFunctionImpNode.h"
#include "PointerTreeDescent.h"
#include "SlotTable.h"
#include "SubtreeEvaluators.h"

LUMCompactFunctionImpNodeU::LUMCompactFunctionImpNodeU() = default;

LUMCompactFunctionImpNodeU::LUMCompactFunctionImpNodeU(const double coefficients[2][2])
    : LUMCompactFunctionImpNode(coefficients) {}

// Each delete runs the child's own destructor, so the whole subtree goes; a child must have no
// other owner.
LUMCompactFunctionImpNodeU::~LUMCompactFunctionImpNodeU() {
  lum_slots::ForEachChildMemberInReverse<LUMCompactFunctionImpNodeU>([this](auto member) {
    delete (this->*member);
    this->*member = nullptr;
  });
}

// Own term, then the one U child on the point's side (u < 0 goes West), scaled by 2^A.
template <int A, int B>
double LUMCompactFunctionImpNodeU::Sum(double u, double v) const {
  constexpr unsigned mask = lum_descent::OutputBit(A, B);
  // Halving along u leaves v unchanged, so these factors are computed once for the whole chain.
  const lum_descent::FactorsY<mask> y = lum_descent::FactorsYAt<mask>(lum_hermite::SideOf(v));
  return lum_descent::SumU<mask>(lum_descent::PointerTree{}, this, lum_hermite::SideOf(u), y)
      .Get(lum_descent::OutputIndex(A, B));
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImpNodeU, Sum)
