/*
 * Evaluates a function directly from its pointer-linked trees, giving either the outputs a caller
 * selects or a whole Jet, with IsValid consulted on the root in both cases.
 */
#include "CompactEvaluation.h"

#include "JetOutputs.h"
#include "PointerTreeDescent.h"

namespace cf {

void evaluate(const LUMCompactFunctionImp& root, double x, double y, Derivatives which, double* out) {
  lum_descent::EvaluateSelected(LUMCompactFunctionImpEvaluation::IsValid(root), which, out, [&](auto mask) {
    return LUMCompactFunctionImpEvaluation::Evaluate<decltype(mask)::value>(root, x, y);
  });
}

Jet jet(const LUMCompactFunctionImp& root, double x, double y) {
  // An invalid root yields a value-initialised Jet without a descent.
  if (!LUMCompactFunctionImpEvaluation::IsValid(root)) return Jet{};
  return JetOf(LUMCompactFunctionImpEvaluation::Evaluate<lum_descent::kAllOutputs>(root, x, y));
}

}  // namespace cf
