/*
 * Converts between doubles and text through std::from_chars and std::to_chars, which ignore the
 * locale. Parsing refuses by returning nothing, and the three printers differ only in the format
 * arguments they hand to Written.
 */
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Room for any double in any of the forms below: 17 significant digits, sign, point and exponent, or
// 308 digits before the point in fixed form.
constexpr int numberBufferSize = 400;

// With no format arguments std::to_chars picks the shortest text that reads back exactly.
template <class... Format>
std::string Written(double value, Format... format) {
  char text[numberBufferSize];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, format...);
  return std::string(text, written.ptr);
}

}  // namespace

std::optional<double> ParseNumber(const std::string& text) {
  const char* const end = text.data() + text.size();
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(text.data(), end, value, std::chars_format::general);
  // "1.5x" stops the read at x, short of end, and is refused; from_chars accepts "inf" and "nan",
  // so the finite test is needed.
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseWholeNumber(const std::string& text, int lowest, int highest) {
  const std::optional<double> value = ParseNumber(text);
  // The range test comes before the cast, which is undefined for a value int cannot hold. "1e2"
  // gives 100; "2.5" differs from its floor 2 and is refused.
  if (!value || !(lowest <= *value && *value <= highest) || *value != std::floor(*value)) return std::nullopt;
  return static_cast<int>(*value);
}

std::string ExactNumber(double value) { return std::isnan(value) ? "nan" : Written(value); }

std::string ShortNumber(double value) { return Written(value, std::chars_format::general, 6); }

std::string FixedNumber(double value, int digits) { return Written(value, std::chars_format::fixed, digits); }
