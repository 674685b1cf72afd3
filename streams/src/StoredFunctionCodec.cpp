#include "StoredFunctionCodec.h"

#include <new>
#include <utility>

#include "CompactImageCodec.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMError.h"
#include "LUMMathStream.h"

namespace cf {
namespace {

using Root = LUMCompactFunctionImp;
using OwnedRoot = std::unique_ptr<Root>;

CodecResult OutOfMemory() { return {errc::out_of_memory, "", LUMCompactMemoryStreamBits::kOutOfMemory}; }

// Two codes mean the same here: one comes from building the tree, the other from the memory stream
// and the bit container.
bool IsOutOfMemory(int result) {
  return result == Root::kStreamNoMemory || result == LUMCompactMemoryStreamBits::kOutOfMemory;
}

// A writer's refusal: the function has no stored form (the detail says which part), unless memory
// ran out.
CodecResult EncodingFailure(int result) {
  if (IsOutOfMemory(result)) return {errc::out_of_memory, "", result};
  return {errc::unstorable, LUMCompactBitFileMessage(result), result};
}

// The code of a reader's result: the root's, the memory stream's and the bit container's.
errc DecodingCode(int result) {
  if (IsOutOfMemory(result)) return errc::out_of_memory;
  switch (result) {
    case Root::kStreamBadDomain:
      return errc::bad_domain;
    case Root::kStreamTreeTooDeep:
      return errc::tree_too_deep;
    case Root::kStreamNotCompact:
    case kCompactBitFileUnsupportedVersion:
      return errc::unsupported_version;
    case Root::kStreamNeedsPrevious:
      return errc::needs_previous;
    case LUMCompactMemoryStreamBits::kEndOfData:
      return errc::truncated;
    case kCompactBitFileBadContainer:
      return errc::bad_container;
    case kCompactBitFileTrailingData:
      return errc::trailing_data;
    default:  // a length of 0, an overlong code, a corrupt compact record, and what no data can cause
      return errc::corrupt_data;
  }
}

// The cause a result adds to its code: which record a corrupt one was; the other codes say it all.
std::string CauseOf(errc code, int result) {
  return code == errc::corrupt_data ? std::string(": ") + LUMCompactBitFileMessage(result) : std::string();
}

CodecResult EncodeBits(const Root& root, StoredImage& image) {
  LUMCompactMemoryStreamBits stream;
  const int result = root.Stream(stream);
  if (result != Root::kStreamSuccess) return EncodingFailure(result);
  image = {LUMCompactEncodeBitContainer(stream), stream.Doubles().size() * 64 + stream.BitCount()};
  return {};
}

// Where a read of the bit stream stopped: the bits taken of those there are, after the doubles.
std::string BitPosition(const LUMCompactMemoryStreamBits& stream) {
  const std::size_t doubles = stream.Doubles().size() - stream.RemainingDoubles();
  return "bit file, at bit " + std::to_string(stream.BitCount() - stream.RemainingBits()) + " of " +
         std::to_string(stream.BitCount()) + " after " + std::to_string(doubles) + " doubles";
}

}  // namespace

CodecResult DecodeBitImage(const unsigned char* data, std::size_t size, OwnedRoot& root) {
  try {
    LUMCompactMemoryStreamBits stream;
    int result = LUMCompactDecodeBitContainer(data, size, stream);
    if (result != 0) return {DecodingCode(result), "bit file", result};
    OwnedRoot read(new Root());
    result = read->UnStream(stream);
    if (result == Root::kStreamSuccess && (stream.RemainingDoubles() != 0 || stream.RemainingBits() != 0)) {
      result = kCompactBitFileTrailingData;
    }
    if (result != Root::kStreamSuccess) {
      const errc code = DecodingCode(result);
      return {code, code == errc::out_of_memory ? "" : BitPosition(stream) + CauseOf(code, result), result};
    }
    root = std::move(read);
    return {};
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

// Why a read of compact items stopped, with the item byte where it did.
CodecResult CompactReadFailure(int result, const LUMMathStream& stream) {
  // A failed stream either ran out of data or met bytes that are no item.
  const bool streamFailed = result == Root::kStreamFailed;
  const errc code = !streamFailed ? DecodingCode(result) : stream.AtEnd() ? errc::truncated : errc::corrupt_data;
  // A node that could not be allocated says nothing about the data.
  if (code == errc::out_of_memory) return {code, "", result};
  const std::string cause = streamFailed ? ": " + stream.Failure() : CauseOf(code, result);
  return {code, "compact file, at item byte " + std::to_string(stream.Position()) + cause, result};
}

CodecResult EncodeCompactImage(const Root& root, const Root* previous, StoredImage& image) {
  try {
    LUMMathStream stream;
    const int result = root.StreamCompactResult(previous, stream);
    if (result != Root::kStreamSuccess) return EncodingFailure(result);
    image = {stream.FileImage(), stream.Bytes().size() * 8};
    return {};
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

CodecResult DecodeCompactImage(const unsigned char* data, std::size_t size, const Root* previous, OwnedRoot& root,
                               std::string* listing) {
  try {
    LUMMathStream stream(data, size, LUMMathStream::Source::FileImage);
    if (stream.HasFailed()) {  // the file header: none, a short one, or one of another version or mode
      const errc code = !LUMMathStream::HasFileTag(data, size)  ? errc::unknown_format
                        : size < LUMMathStream::kFileHeaderSize ? errc::truncated
                                                                : errc::unsupported_version;
      return {code, "compact file header", Root::kStreamFailed};
    }
    stream._CommentFlag = listing != nullptr;
    stream.KeepListing(listing != nullptr);
    OwnedRoot read(new Root());
    int result = Root::kStreamNoMemory;
    try {
      result = read->UnStreamCompactResult(previous, stream);
    } catch (const LUMException&) {  // a node that could not be allocated
    }
    if (result == Root::kStreamSuccess && !stream.AtEnd()) result = kCompactBitFileTrailingData;
    if (result == Root::kStreamSuccess) {
      if (listing != nullptr) *listing = stream.Listing();
      root = std::move(read);
      return {};
    }
    return CompactReadFailure(result, stream);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

CodecResult stored_format_of(const unsigned char* data, std::size_t size, Format& format) {
  if (data != nullptr && LUMCompactHasBitContainerTag(data, size)) {
    format = Format::bits;
  } else if (data != nullptr && LUMMathStream::HasFileTag(data, size)) {
    format = Format::compact;
  } else {
    return {errc::unknown_format, "", 0};
  }
  return {};
}

CodecResult encode_function(const Root& root, Format format, StoredImage& image) {
  if (!known_format(format)) return {errc::no_such_format, "format " + std::to_string(static_cast<int>(format)), 0};
  if (format == Format::compact) return EncodeCompactImage(root, nullptr, image);
  try {
    return EncodeBits(root, image);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

CodecResult decode_function(const unsigned char* data, std::size_t size, OwnedRoot& root) {
  Format format = Format::bits;
  const CodecResult detected = stored_format_of(data, size, format);
  if (!detected.ok()) return detected;
  if (format == Format::compact) return DecodeCompactImage(data, size, nullptr, root);
  return DecodeBitImage(data, size, root);
}

}  // namespace cf
