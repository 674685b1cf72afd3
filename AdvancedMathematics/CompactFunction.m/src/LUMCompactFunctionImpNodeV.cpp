/*
 * Evaluates one derivative order (A, B) over a node and the chain of halves along v below it, and
 * deletes that chain with the node.
 */
#include "LUMCompactFunctionImpNode.h"
#include "PointerTreeDescent.h"
#include "SlotTable.h"
#include "SubtreeEvaluators.h"

LUMCompactFunctionImpNodeV::LUMCompactFunctionImpNodeV() = default;

LUMCompactFunctionImpNodeV::LUMCompactFunctionImpNodeV(const double coefficients[2][2])
    : LUMCompactFunctionImpNode(coefficients) {}

LUMCompactFunctionImpNodeV::~LUMCompactFunctionImpNodeV() {
  lum_slots::ForEachChildMemberInReverse<LUMCompactFunctionImpNodeV>([this](auto member) {
    delete (this->*member);
    this->*member = nullptr;
  });
}

// Own term, then the one V child on the point's side (v < 0 goes South), scaled by 2^B.
template <int A, int B>
double LUMCompactFunctionImpNodeV::Sum(double u, double v) const {
  constexpr unsigned mask = lum_descent::OutputBit(A, B);
  // The u coordinate is the same at every level here, so one set of x-factors serves each node
  // met.
  const lum_descent::FactorsX<mask> x = lum_descent::FactorsXAt<mask>(lum_hermite::SideOf(u));
  // The scale compounds per level: with B = 2, a grandchild's term counts 4 x 4 = 16 times.
  return lum_descent::SumV<mask>(lum_descent::PointerTree{}, this, x, lum_hermite::SideOf(v))
      .Get(lum_descent::OutputIndex(A, B));
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImpNodeV, Sum)
