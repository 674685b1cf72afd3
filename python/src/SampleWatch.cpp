#include "SampleWatch.h"

#include <charconv>
#include <cmath>

namespace {

// The shortest text that reads back to the same double, as Python's repr writes it for ordinary
// numbers.
std::string Shortest(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  std::string written(text, end.ptr);
  if (written.find_first_of(".en") == std::string::npos) written += ".0";
  return written;
}

}  // namespace

double SampleWatch::Watched(const char* output, double value, double x, double y) const {
  if (!std::isfinite(value) && !_FirstNonFinite) {
    _FirstNonFinite = std::string(output) + " returned " + Shortest(value) + " at (x, y) = (" + Shortest(x) + ", " +
                      Shortest(y) + ")";
  }
  return value;
}
