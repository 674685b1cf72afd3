#pragma once

#include "CompactEvaluation.h"

// The ten outputs in Derivative order as a jet.
inline cf::Jet JetOf(const double (&out)[cf::kDerivativeCount]) {
  return {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]};
}
