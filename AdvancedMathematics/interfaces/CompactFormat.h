#pragma once

namespace cf {

// The two stored forms of a compact function: the bit format (LUMCompactFunctionImp::Stream; a bit
// file begins with "CFBS") and the compact format (LUMCompactFunctionImp::StreamCompact; a compact
// file begins with the mathematics-stream tag "LUMMSTRM").
enum class Format { bits, compact };

// False for a value cast from outside the enumeration, which every writer refuses.
constexpr bool known_format(Format format) noexcept { return format == Format::bits || format == Format::compact; }

}  // namespace cf
