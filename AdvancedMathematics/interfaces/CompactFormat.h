#pragma once

#include <cstring>

namespace cf {

// The two stored forms of a compact function: the bit format (LUMCompactFunctionImp::Stream; a bit
// file begins with "CFBS") and the compact format (LUMCompactFunctionImp::StreamCompact; a compact
// file begins with the mathematics-stream tag "LUMMSTRM").
enum class Format { bits, compact };

// False for a value cast from outside the enumeration, which every writer refuses.
constexpr bool known_format(Format format) noexcept { return format == Format::bits || format == Format::compact; }

// The formats by name, as the tool's options, Python and the reports spell them.
struct NamedFormat {
  Format format;
  const char* name;
};
inline constexpr NamedFormat kFormatNames[] = {{Format::bits, "bits"}, {Format::compact, "compact"}};

// The name of a format; "unknown" for a value outside the enumeration.
constexpr const char* NameOf(Format format) noexcept {
  for (const NamedFormat& known : kFormatNames) {
    if (known.format == format) return known.name;
  }
  return "unknown";
}

// The format of that name; false when there is none.
inline bool FormatNamed(const char* name, Format& format) noexcept {
  for (const NamedFormat& known : kFormatNames) {
    if (std::strcmp(known.name, name) == 0) {
      format = known.format;
      return true;
    }
  }
  return false;
}

}  // namespace cf
