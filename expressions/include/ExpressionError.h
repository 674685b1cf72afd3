#pragma once

#include <stdexcept>

namespace cf {

// An expression that cannot be used: it does not parse, names an unknown variable or function, or
// cannot be differentiated or evaluated. The text is one line that names the expression.
class ExpressionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace cf
