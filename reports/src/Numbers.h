#pragma once

#include <optional>
#include <string>

// Numbers as the tool reads and prints them, the same in every locale.

// The finite number the whole of text spells in decimal ("0.25", "-3", "1e-5"), or nothing: no sign
// "+", no hexadecimal, no "inf" or "nan", nothing out of the range of doubles, no surrounding space.
std::optional<double> ParseNumber(const std::string& text);

// The whole number from lowest to highest that text spells as ParseNumber reads it, or nothing.
std::optional<int> ParseWholeNumber(const std::string& text, int lowest, int highest);

// The shortest text that reads back to the same double; "nan" for every NaN.
std::string ExactNumber(double value);

// Six significant digits, as the text reports print them ("%.6g" in the C locale).
std::string ShortNumber(double value);

// A fixed number of digits after the point ("%.*f" in the C locale).
std::string FixedNumber(double value, int digits);
