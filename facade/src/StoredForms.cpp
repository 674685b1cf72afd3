#include "StoredForms.h"

#include <cstring>
#include <new>

#include "LUMCompactBitFile.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMError.h"
#include "LUMMathStream.h"

namespace cf {
namespace {

// The code of a result of either format: the root's stream results, the memory stream's and the
// bit container's.
std::error_code StoredFormError(int result) {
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
    case LUMCompactFunctionImp::kStreamIncompleteFunction:
      return errc::invalid_function;
    case LUMCompactFunctionImp::kStreamNotCompact:
      return errc::unsupported_version;
    case LUMCompactFunctionImp::kStreamNeedsPrevious:
      return errc::needs_previous;
    case LUMCompactMemoryStreamBits::kEndOfData:
      return errc::truncated;
    case kCompactBitFileBadContainer:
      return errc::bad_container;
    case kCompactBitFileUnsupportedVersion:
      return errc::unsupported_version;
    case kCompactBitFileTrailingData:
      return errc::trailing_data;
    default:  // a length of 0, an overlong code, a corrupt compact record, and what no data can cause
      return errc::corrupt_data;
  }
}

Result<std::vector<unsigned char>> EncodeBits(const LUMCompactFunctionImp& root) {
  LUMCompactMemoryStreamBits stream;
  const int result = root.Stream(stream);
  if (result == LUMCompactFunctionImp::kStreamTreeTooDeep) return errc::unstorable;
  if (result != LUMCompactFunctionImp::kStreamSuccess) return StoredFormError(result);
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
  if (result != LUMCompactFunctionImp::kStreamSuccess) return StoredFormError(result);
  return root;
}

Result<OwnedRoot> DecodeCompact(const unsigned char* data, std::size_t size) {
  LUMMathStream stream(data, size, LUMMathStream::Source::FileImage);
  // The tag is known to be there: a header refused is a short one or one of another version or mode.
  if (stream.HasFailed()) return size < LUMMathStream::kFileHeaderSize ? errc::truncated : errc::unsupported_version;
  OwnedRoot root(new LUMCompactFunctionImp());
  int result = LUMCompactFunctionImp::kStreamSuccess;
  try {
    result = root->UnStreamCompactResult(nullptr, stream);
  } catch (const LUMException&) {  // a node that could not be allocated
    return errc::out_of_memory;
  }
  if (result == LUMCompactFunctionImp::kStreamFailed) return stream.AtEnd() ? errc::truncated : errc::corrupt_data;
  if (result != LUMCompactFunctionImp::kStreamSuccess) return StoredFormError(result);
  if (!stream.AtEnd()) return errc::trailing_data;
  return root;
}

}  // namespace

bool UsableDomain(const Rect& rect, double quantum) {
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
    if (LUMCompactHasBitContainerTag(data, size)) return DecodeBits(data, size);
    if (LUMMathStream::HasFileTag(data, size)) return DecodeCompact(data, size);
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
  return errc::unknown_format;
}

}  // namespace cf
