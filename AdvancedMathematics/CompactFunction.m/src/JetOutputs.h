#pragma once

#include "CompactEvaluation.h"
#include "TreeDescent.h"

// The ten outputs of a descent as a jet: the jet's set of outputs is known when compiling, so it takes
// no run-time choice of descent and no copy through an array.
inline cf::Jet JetOf(const lum_descent::Sums<lum_descent::kAllOutputs>& sums) {
  return {sums.Get(0), sums.Get(1), sums.Get(2), sums.Get(3), sums.Get(4),
          sums.Get(5), sums.Get(6), sums.Get(7), sums.Get(8), sums.Get(9)};
}
