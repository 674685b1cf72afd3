#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace cf {

// An expression that cannot be used: it is too long or too deeply nested, does not parse, names an
// unknown variable or function, or cannot be differentiated or evaluated. The text is one line that
// names the expression.
class ExpressionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The longest expression and the deepest nesting of parentheses accepted; both are checked before any
// parser sees the text, so that no parser recurses deeper than this.
constexpr std::size_t kLongestExpression = 4096;
constexpr int kDeepestExpressionNesting = 64;
// The longest derivative the numeric evaluator reads. A longer one is refused as soon as it is
// derived, before the derivatives after it are taken (their size, and time, can grow as its cube).
constexpr std::size_t kLongestDerivative = 20000;

// Throws ExpressionError naming the expression (as "name = ...") unless text is within both limits.
void CheckExpressionSize(const std::string& name, const std::string& text);

// Input as error messages show it: whole when at most shown characters, else its first shown
// characters, "..." and its length.
std::string Excerpt(const std::string& text, std::size_t shown = 60);

}  // namespace cf
