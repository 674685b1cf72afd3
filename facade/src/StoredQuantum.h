#pragma once

// The quantum of a stored form and the certified bound of the error that its truncation adds.
#include <memory>

#include "LUMCompactFunctionImp.h"

namespace cf {

// root's trees on a new root of the same rectangle with the given quantum, coefficients unchanged,
// its second-derivative ranges sampled as the engine samples them. Throws std::bad_alloc.
std::unique_ptr<LUMCompactFunctionImp> WithQuantum(const LUMCompactFunctionImp& root, double quantum);

// A bound, certified by enclosures over the rectangle, of the largest magnitude of the difference
// between root's sum of terms and that of its stored form with the given quantum (every
// coefficient truncated to whole quanta); infinity when a coefficient has no stored form there.
// Throws std::bad_alloc.
double QuantisationBound(const LUMCompactFunctionImp& root, double quantum);

struct ChosenQuantum {
  double quantum;
  double bound;  // QuantisationBound at that quantum
};

// The coarsest quantum found whose quantisation bound stays within budget, searched downwards from
// budget itself; fallback (with its bound) when none storable is found.
ChosenQuantum CoarsestQuantum(const LUMCompactFunctionImp& root, double budget, double fallback);

}  // namespace cf
