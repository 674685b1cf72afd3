#include "StoredForms.h"

#include <cmath>
#include <cstring>
#include <new>

#include "LUMCompactBitFile.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMError.h"
#include "LUMMathStream.h"

namespace cf {
namespace {

constexpr unsigned char bitTag[4] = {'C', 'F', 'B', 'S'};
// A compact file image: the mathematics stream's header of 10 bytes (tag, version, mode), then the
// items.
constexpr std::size_t compactHeaderSize = 10;
// The first two mask bytes of the compact layout, and their bits that take the rectangle (bits 3
// and 2) or the quantum (bit 2) from a previous function.
constexpr unsigned char rectangleFromPrevious = 0x0C;
constexpr unsigned char quantumFromPrevious = 0x04;

// The code of a result of the bit format: the root's stream results, the memory stream's and the
// container's.
std::error_code BitFormatError(int result) {
  switch (result) {
    case LUMCompactFunctionImp::kStreamBadDomain:
      return errc::bad_domain;
    case LUMCompactFunctionImp::kStreamNoMemory:
    case LUMCompactMemoryStreamBits::kOutOfMemory:
      return errc::out_of_memory;
    case LUMCompactFunctionImp::kStreamUnquantisableCoefficient:
      return errc::unstorable;
    case LUMCompactFunctionImp::kStreamTreeTooDeep:
      return errc::tree_too_deep;
    case LUMCompactMemoryStreamBits::kEndOfData:
      return errc::truncated;
    case kCompactBitFileBadContainer:
      return errc::bad_container;
    case kCompactBitFileUnsupportedVersion:
      return errc::unsupported_version;
    case kCompactBitFileTrailingData:
      return errc::trailing_data;
    default:  // a length of 0, and what no stored data can cause
      return errc::corrupt_data;
  }
}

Result<std::vector<unsigned char>> EncodeBits(const LUMCompactFunctionImp& root) {
  LUMCompactMemoryStreamBits stream;
  const int result = root.Stream(stream);
  if (result == LUMCompactFunctionImp::kStreamTreeTooDeep) return errc::unstorable;
  if (result != LUMCompactFunctionImp::kStreamSuccess) return BitFormatError(result);
  return LUMCompactEncodeBitContainer(stream);
}

Result<std::vector<unsigned char>> EncodeCompact(const LUMCompactFunctionImp& root) {
  LUMMathStream stream;
  if (root.StreamCompactResult(nullptr, stream) != LUMCompactFunctionImp::kStreamSuccess) return errc::unstorable;
  return stream.FileImage();
}

Result<OwnedRoot> DecodeBits(const unsigned char* data, std::size_t size) {
  OwnedRoot root(new LUMCompactFunctionImp());
  const int result = LUMCompactLoadBitContainer(data, size, *root);
  if (result != LUMCompactFunctionImp::kStreamSuccess) return BitFormatError(result);
  return root;
}

Rect RectOf(const LUMCompactFunctionImp& root, double& quantum) {
  Rect rect{};
  root.GetXYMinMaxQuantum(rect.xmin, rect.xmax, rect.ymin, rect.ymax, quantum);
  return rect;
}

Result<OwnedRoot> DecodeCompact(const unsigned char* data, std::size_t size) {
  LUMMathStream stream(data, size, LUMMathStream::Source::FileImage);
  // The tag is known to be there: a header refused is a short one or one of another version or mode;
  // the compact layout is read in compact mode only.
  if (stream.HasFailed() && size < compactHeaderSize) return errc::truncated;
  if (stream.HasFailed() || !stream.IsCompact()) return errc::unsupported_version;
  const unsigned char* items = data + compactHeaderSize;
  if (size >= compactHeaderSize + 2 &&
      ((items[0] & rectangleFromPrevious) != 0 || (items[1] & quantumFromPrevious) != 0)) {
    return errc::needs_previous;
  }
  // Starting from a usable domain tells a refused domain from data refused before the domain is read:
  // the reader overwrites the rectangle and quantum only once it has accepted the mask bytes.
  OwnedRoot root(new LUMCompactFunctionImp(0.0, 1.0, 0.0, 1.0, 1.0));
  try {
    root->UnStreamCompact(nullptr, stream);
  } catch (const LUMException&) {  // a node that could not be allocated
    return errc::out_of_memory;
  }
  if (root->IsValid()) {
    if (!stream.AtEnd()) return errc::trailing_data;
    return root;
  }
  if (stream.HasFailed()) return stream.AtEnd() ? errc::truncated : errc::corrupt_data;
  double quantum = 0.0;
  const Rect rect = RectOf(*root, quantum);
  return UsableDomain(rect, quantum) ? errc::corrupt_data : errc::bad_domain;
}

}  // namespace

bool UsableDomain(const Rect& rect, double quantum) {
  if (!std::isfinite(rect.xmin) || !std::isfinite(rect.xmax) || !std::isfinite(rect.ymin) ||
      !std::isfinite(rect.ymax) || !std::isfinite(quantum)) {
    return false;
  }
  return LUMCompactFunctionImp(rect.xmin, rect.xmax, rect.ymin, rect.ymax, quantum).IsValid() == 1;
}

Result<std::vector<unsigned char>> EncodeRoot(const LUMCompactFunctionImp& root, Format format) {
  try {
    return format == Format::bits ? EncodeBits(root) : EncodeCompact(root);
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
}

Result<OwnedRoot> DecodeRoot(const unsigned char* data, std::size_t size) {
  if (data == nullptr) return errc::unknown_format;
  try {
    if (size >= sizeof bitTag && std::memcmp(data, bitTag, sizeof bitTag) == 0) return DecodeBits(data, size);
    if (LUMMathStream::HasFileTag(data, size)) return DecodeCompact(data, size);
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
  return errc::unknown_format;
}

}  // namespace cf
