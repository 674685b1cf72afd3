// Reads arbitrary bytes as a stored function of either format (told apart by their tag). A function
// that is read must convert to the other format and back: both writers accept whatever a reader
// accepts, and the values survive the trip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LUMCompactBitFile.h"
#include "LUMCompactFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"

namespace {

using Bytes = std::vector<unsigned char>;
using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// The offsets of the bounds xmin and ymin among a bit file's doubles.
constexpr std::size_t xMinOffset = 24;
constexpr std::size_t yMinOffset = 40;

Bytes Bits(const LUMCompactFunctionImp& root) {
  LUMCompactMemoryStreamBits stream;
  if (root.Stream(stream) != 0) std::abort();
  return LUMCompactEncodeBitContainer(stream);
}

Bytes Compact(const LUMCompactFunctionImp& root) {
  Bytes image;
  std::string error;
  if (LUMCompactFile::Encode(root, nullptr, image, error) != 0) std::abort();
  return image;
}

OwnedRoot FromBits(const Bytes& bytes) {
  OwnedRoot root(new LUMCompactFunctionImp());
  if (LUMCompactLoadBitContainer(bytes.data(), bytes.size(), *root) != 0) std::abort();
  return root;
}

OwnedRoot FromCompact(const Bytes& image) {
  OwnedRoot root;
  std::string error;
  if (LUMCompactFile::Decode(image.data(), image.size(), nullptr, root, error) != 0) std::abort();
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
  const Bytes input(data, data + size);
  if (size >= 4 && std::memcmp(data, "CFBS", 4) == 0) {
    OwnedRoot root(new LUMCompactFunctionImp());
    if (LUMCompactLoadBitContainer(data, size, *root) != 0) return 0;
    const Bytes compact = Compact(*root);
    if (Bits(*FromCompact(compact)) != WithPositiveZeroLowerBounds(input)) std::abort();
    return 0;
  }
  OwnedRoot root;
  std::string error;
  if (LUMCompactFile::Decode(data, size, nullptr, root, error) != 0) return 0;
  // A reader takes some items in forms the writer does not choose, so compare what the writer gives.
  const Bytes compact = Compact(*root);
  if (Compact(*FromBits(Bits(*root))) != compact) std::abort();
  return 0;
}
