/*
 * Turns numbers into characters with std::to_chars and passes them, like text, to the stream's
 * unformatted write, so that width, precision, base or locale set on a caller's std::ostream
 * cannot alter them.
 */
#include "LUMKEPOutput.h"

#include <charconv>
#include <cstring>

namespace {

// Enough for the longest shortest-form double, "-2.2250738585072014e-308" (24 characters), and
// for any int.
constexpr int NumberBufferSize = 32;

template <class Number>
void WriteNumber(std::ostream& stream, Number value) {
  char buffer[NumberBufferSize];
  const std::to_chars_result result = std::to_chars(buffer, buffer + NumberBufferSize, value);
  // to_chars adds no terminating null; result.ptr is one past the last character, which gives the
  // length.
  stream.write(buffer, result.ptr - buffer);
}

}  // namespace

LUMKEPOutput::LUMKEPOutput() : _Stream(_OwnText) {}

LUMKEPOutput::LUMKEPOutput(std::ostream& stream) : _Stream(stream) {}

LUMKEPOutput& LUMKEPOutput::operator<<(const char* text) {
  if (text != nullptr) _Stream.write(text, static_cast<std::streamsize>(std::strlen(text)));
  return *this;
}

LUMKEPOutput& LUMKEPOutput::operator<<(int value) {
  WriteNumber(_Stream, value);
  return *this;
}

LUMKEPOutput& LUMKEPOutput::operator<<(double value) {
  WriteNumber(_Stream, value);
  return *this;
}

std::string LUMKEPOutput::Text() const { return _OwnText.str(); }
