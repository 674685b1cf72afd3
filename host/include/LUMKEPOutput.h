#pragma once

#include <ostream>
#include <sstream>
#include <string>

#include "LUMHostExport.h"

// A text output stream of the platform. It writes either to a std::ostream given at construction
// (which must outlive it) or to a string of its own, read with Text().
//
// Numbers are written in a fixed form, independent of any locale or formatting flag of the stream:
// - an int in decimal, with a leading '-' when negative;
// - a double in the shortest form that reads back (strtod, std::from_chars) to the same double, as
//   std::to_chars without a format gives it: plain or scientific notation, whichever is shorter,
//   e.g. "0", "-0", "1.5", "0.1", "1e+21", "5e-324"; infinities are "inf" and "-inf", NaNs "nan"
//   or "-nan".
// Errors of the underlying std::ostream are left in that stream's state.
class LUM_HOST_EXPORT LUMKEPOutput {
 public:
  // Writes to a string of its own.
  LUMKEPOutput();
  // Writes to `stream`.
  explicit LUMKEPOutput(std::ostream& stream);
  LUMKEPOutput(const LUMKEPOutput&) = delete;
  LUMKEPOutput& operator=(const LUMKEPOutput&) = delete;

  // Each appends its argument and returns the stream, so that calls chain. A null text writes
  // nothing.
  LUMKEPOutput& operator<<(const char* text);
  LUMKEPOutput& operator<<(int value);
  LUMKEPOutput& operator<<(double value);
  // A char would otherwise be written as its code.
  LUMKEPOutput& operator<<(char) = delete;

  // The text written so far to the stream's own string; empty when it writes to a std::ostream.
  std::string Text() const;

 private:
  std::ostringstream _OwnText;
  std::ostream& _Stream;
};
