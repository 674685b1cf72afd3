/*
 * Limits are checked by plain character scans, without parsing, and messages quote only a
 * shortened copy of the text.
 */
#include "ExpressionError.h"

namespace cf {

namespace {

// Unbalanced parentheses are not reported here; "(a)+((b))" gives 2, as depth returns to 0 between
// groups.
int Nesting(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  for (char c : text) {
    if (c == '(') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ')') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

void CheckExpressionSize(const std::string& name, const std::string& text) {
  // Checked first, so the nesting scan reads at most 4096 characters; exactly 4096 passes.
  if (text.size() > kLongestExpression) {
    throw ExpressionError(name + " = \"" + Excerpt(text) + "\" is longer than " + std::to_string(kLongestExpression) +
                          " characters");
  }
  if (Nesting(text) > kDeepestExpressionNesting) {
    throw ExpressionError(name + " = \"" + Excerpt(text) + "\" nests parentheses deeper than " +
                          std::to_string(kDeepestExpressionNesting) + " levels");
  }
}

std::string Excerpt(const std::string& text, std::size_t shown) {
  if (text.size() <= shown) return text;
  // The suffix comes on top of shown: 61 characters at 60 give 60 plus "... (61 characters)".
  return text.substr(0, shown) + "... (" + std::to_string(text.size()) + " characters)";
}

}  // namespace cf
