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

CodecStatus OutOfMemory() {
  const int result = LUMCompactMemoryStreamBits::kOutOfMemory;
  return {codec_errc::out_of_memory, result, LUMCompactBitFileMessage(result)};
}

bool IsOutOfMemory(int result) {
  return result == Root::kStreamNoMemory || result == LUMCompactMemoryStreamBits::kOutOfMemory;
}

// A writer's refusal: the function has no stored form, unless memory ran out.
CodecStatus EncodingFailure(int result) {
  return {IsOutOfMemory(result) ? codec_errc::out_of_memory : codec_errc::unstorable, result,
          LUMCompactBitFileMessage(result)};
}

// The code of a reader's result: the root's, the memory stream's and the bit container's.
codec_errc DecodingCode(int result) {
  if (IsOutOfMemory(result)) return codec_errc::out_of_memory;
  switch (result) {
    case Root::kStreamBadDomain:
      return codec_errc::bad_domain;
    case Root::kStreamTreeTooDeep:
      return codec_errc::tree_too_deep;
    case Root::kStreamNotCompact:
    case kCompactBitFileUnsupportedVersion:
      return codec_errc::unsupported_version;
    case Root::kStreamNeedsPrevious:
      return codec_errc::needs_previous;
    case LUMCompactMemoryStreamBits::kEndOfData:
      return codec_errc::truncated;
    case kCompactBitFileBadContainer:
      return codec_errc::bad_container;
    case kCompactBitFileTrailingData:
      return codec_errc::trailing_data;
    default:  // a length of 0, an overlong code, a corrupt compact record, and what no data can cause
      return codec_errc::corrupt_data;
  }
}

CodecStatus EncodeBits(const Root& root, StoredImage& image) {
  LUMCompactMemoryStreamBits stream;
  const int result = root.Stream(stream);
  if (result != Root::kStreamSuccess) return EncodingFailure(result);
  image = {LUMCompactEncodeBitContainer(stream), stream.Doubles().size() * 64 + stream.BitCount()};
  return {};
}

CodecStatus DecodeBits(const unsigned char* data, std::size_t size, OwnedRoot& root) {
  OwnedRoot read(new Root());
  const int result = LUMCompactLoadBitContainer(data, size, *read);
  if (result != Root::kStreamSuccess) {
    return {DecodingCode(result), result, std::string("bad bit file: ") + LUMCompactBitFileMessage(result)};
  }
  root = std::move(read);
  return {};
}

// Why a read of compact items stopped, with the item byte where it did.
CodecStatus CompactReadFailure(int result, const LUMMathStream& stream) {
  // A failed stream either ran out of data or met bytes that are no item.
  const bool streamFailed = result == Root::kStreamFailed;
  const codec_errc code = !streamFailed ? DecodingCode(result)
                          : stream.AtEnd() ? codec_errc::truncated
                                           : codec_errc::corrupt_data;
  const std::string reason = streamFailed ? stream.Failure() : LUMCompactBitFileMessage(result);
  // A node that could not be allocated says nothing about the data.
  const char* what = code == codec_errc::out_of_memory ? "compact file not read: " : "corrupt compact file: ";
  return {code, result, what + reason + ", at item byte " + std::to_string(stream.Position())};
}

}  // namespace

CodecStatus EncodeCompactImage(const Root& root, const Root* previous, StoredImage& image) {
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

CodecStatus DecodeCompactImage(const unsigned char* data, std::size_t size, const Root* previous, OwnedRoot& root,
                               std::string* listing) {
  try {
    LUMMathStream stream(data, size, LUMMathStream::Source::FileImage);
    if (stream.HasFailed()) {  // the file header: a short one, or one of another version or mode
      const codec_errc code =
          size < LUMMathStream::kFileHeaderSize ? codec_errc::truncated : codec_errc::unsupported_version;
      return {code, Root::kStreamFailed, stream.Failure()};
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

CodecStatus stored_format_of(const unsigned char* data, std::size_t size, Format& format) {
  if (data != nullptr && LUMCompactHasBitContainerTag(data, size)) {
    format = Format::bits;
  } else if (data != nullptr && LUMMathStream::HasFileTag(data, size)) {
    format = Format::compact;
  } else {
    return {codec_errc::unknown_format, 0,
            "not a compact function file: it begins with neither \"CFBS\" (bit file) nor \"LUMMSTRM\" (compact "
            "file)"};
  }
  return {};
}

CodecStatus encode_function(const Root& root, Format format, StoredImage& image) {
  if (!known_format(format)) {
    return {codec_errc::no_such_format, 0,
            "no such format: " + std::to_string(static_cast<int>(format)) + " is neither bits nor compact"};
  }
  if (format == Format::compact) return EncodeCompactImage(root, nullptr, image);
  try {
    return EncodeBits(root, image);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

CodecStatus decode_function(const unsigned char* data, std::size_t size, OwnedRoot& root) {
  Format format = Format::bits;
  const CodecStatus detected = stored_format_of(data, size, format);
  if (!detected.ok()) return detected;
  if (format == Format::compact) return DecodeCompactImage(data, size, nullptr, root);
  try {
    return DecodeBits(data, size, root);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

}  // namespace cf
