#pragma once

#include <string>

#include "ExpressionError.h"

namespace cf {

// The value and the nine partial derivatives up to order three of a function of x and y, each as an
// expression in the syntax of the numeric evaluator. Expressions the user typed are kept as typed, so
// that they are evaluated as written; derived ones are printed by the symbolic library, whose order of
// factors may differ from one run to the next.
struct PartialDerivatives {
  std::string value;
  std::string dX, dY;
  std::string dX2, dXY, dY2;
  std::string dX3, dX2Y, dXY2, dY3;
};

// The symbolic library shares its objects between threads without locks: call these from one thread
// at a time.

// Parses f, an expression in x and y, and derives all its partial derivatives symbolically. Throws
// ExpressionError naming what went wrong when f does not parse or uses another variable.
PartialDerivatives DeriveAll(const std::string& f);

// As DeriveAll, but d/dx, d/dy and d2/dxdy are the given expressions; the higher derivatives are derived
// from them (d2/dx2 from d/dx, d3/dx2dy from d2/dxdy, and so on).
PartialDerivatives DeriveFromGiven(const std::string& f, const std::string& fx, const std::string& fy,
                                   const std::string& fxy);

}  // namespace cf
