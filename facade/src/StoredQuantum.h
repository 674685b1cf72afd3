#pragma once

// The stored form of an approximation: its quantum, the tree its stored forms encode, and the
// certified bound of the error that quantisation adds.
#include <memory>

#include "LUMCompactFunctionImp.h"

namespace cf {

// root's trees on a new root of the same rectangle with the given quantum, coefficients unchanged,
// its second-derivative ranges sampled as the engine samples them. Throws std::bad_alloc.
std::unique_ptr<LUMCompactFunctionImp> WithQuantum(const LUMCompactFunctionImp& root, double quantum);

struct StoredForm {
  double quantum;
  // The tree to encode in place of the function's own (null: its own, truncated as it stands).
  std::unique_ptr<LUMCompactFunctionImp> tree;
  // Certified by enclosures over the rectangle: the largest magnitude of the difference between the
  // sum of terms of root and that of the stored form as a reader gets it back; infinity when the
  // form cannot be stored.
  double bound;
};

// root stored as it stands: each coefficient truncated to whole quanta of root's quantum. Throws
// std::bad_alloc.
StoredForm TruncatedForm(const LUMCompactFunctionImp& root);

// The coarsest quantum found, searched downwards from budget itself, at which root's coefficients
// rounded to the nearest whole quanta (each moved half a quantum away from zero before the writers'
// truncation) stay within budget of root by the certified bound; TruncatedForm when none storable
// is found. Throws std::bad_alloc.
StoredForm CertifiedForm(const LUMCompactFunctionImp& root, double budget);

}  // namespace cf
