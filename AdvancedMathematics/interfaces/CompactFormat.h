#pragma once

namespace cf {

// The two stored forms of a compact function: the bit format (LUMCompactFunctionImp::Stream; a bit
// file begins with "CFBS") and the compact format (LUMCompactFunctionImp::StreamCompact; a compact
// file begins with the mathematics-stream tag "LUMMSTRM").
enum class Format { bits, compact };

}  // namespace cf
