// Reads arbitrary bytes as a stored function of either format (told apart by their tag). A function
// that is read must convert to the other format and back: both writers accept whatever a reader
// accepts, and the values survive the trip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "StoredFunctionCodec.h"

namespace {

using Bytes = std::vector<unsigned char>;
using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// The offsets of the bounds xmin and ymin among a bit file's doubles.
constexpr std::size_t xMinOffset = 24;
constexpr std::size_t yMinOffset = 40;

Bytes Encoded(const LUMCompactFunctionImp& root, cf::Format format) {
  cf::StoredImage image;
  if (!cf::encode_function(root, format, image).ok()) std::abort();
  return image.bytes;
}

OwnedRoot Decoded(const Bytes& image) {
  OwnedRoot root;
  if (!cf::decode_function(image.data(), image.size(), root).ok()) std::abort();
  return root;
}

// The compact format stores a lower bound of -0.0 as the mask bit of 0, which reads back as +0.0.
Bytes WithPositiveZeroLowerBounds(Bytes bits) {
  for (const std::size_t offset : {xMinOffset, yMinOffset}) {
    if (bits[offset] == 0x80 && std::all_of(bits.begin() + offset + 1, bits.begin() + offset + 8,
                                            [](unsigned char byte) { return byte == 0; })) {
      bits[offset] = 0;
    }
  }
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cf::Format format = cf::Format::bits;
  OwnedRoot root;
  if (!cf::stored_format_of(data, size, format).ok() || !cf::decode_function(data, size, root).ok()) return 0;
  const Bytes compact = Encoded(*root, cf::Format::compact);
  if (format == cf::Format::bits) {
    if (Encoded(*Decoded(compact), cf::Format::bits) != WithPositiveZeroLowerBounds(Bytes(data, data + size))) {
      std::abort();
    }
    return 0;
  }
  // A reader takes some items in forms the writer does not choose, so compare what the writer gives.
  if (Encoded(*Decoded(Encoded(*root, cf::Format::bits)), cf::Format::compact) != compact) std::abort();
  return 0;
}
