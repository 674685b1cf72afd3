#pragma once

// The two formats' sides of the codec: the bit format's decoder, and the compact format's with the
// previous function that LUMCompactFile's callers may code against.
#include <cstddef>
#include <memory>
#include <string>

#include "StoredFunctionCodec.h"

namespace cf {

// A new valid root from a bit file image.
CodecResult DecodeBitImage(const unsigned char* data, std::size_t size, std::unique_ptr<LUMCompactFunctionImp>& root);

// The compact file image of root coded against previous (which may be null).
CodecResult EncodeCompactImage(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                               StoredImage& image);

// A new valid root from a compact file image written against previous (null if none). When listing
// is given, a successful read leaves there the reader's annotated listing of the items.
CodecResult DecodeCompactImage(const unsigned char* data, std::size_t size, const LUMCompactFunctionImp* previous,
                               std::unique_ptr<LUMCompactFunctionImp>& root, std::string* listing = nullptr);

}  // namespace cf
