#include "CompactEvaluation.h"

#include "PointerTreeDescent.h"

namespace cf {

void evaluate(const LUMCompactFunctionImp& root, double x, double y, Derivatives which, double* out) {
  which &= kAllDerivatives;
  if (!LUMCompactFunctionImpEvaluation::IsValid(root)) {
    for (int k = 0; k < kDerivativeCount; ++k) {
      if ((which >> k) & 1u) out[k] = 0.0;
    }
    return;
  }
  lum_descent::DispatchOutputs(which, [&](auto mask) {
    lum_descent::Scatter(LUMCompactFunctionImpEvaluation::Evaluate<decltype(mask)::value>(root, x, y), which, out);
  });
}

Jet jet(const LUMCompactFunctionImp& root, double x, double y) {
  double out[kDerivativeCount];
  evaluate(root, x, y, kAllDerivatives, out);
  return {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]};
}

}  // namespace cf
