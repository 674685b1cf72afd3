/*
 * Packs a bit stream into a checked container and back, and moves whole functions between that
 * container, memory and files. The container is a 24-byte header (tag, version, number of doubles,
 * number of bits), then the doubles, then the packed bits, with all numbers big-endian. Loading
 * checks the header against the total size before it allocates, decodes into a separate root and
 * then copies that into the caller's function. Results are plain integers, 0 for success, which
 * one function here turns into text.
 */
#include "LUMCompactBitFile.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "CompactFileIO.h"
#include "CompactImageCodec.h"
#include "LUMCompactFunctionImp.h"

namespace {

constexpr unsigned char containerTag[4] = {'C', 'F', 'B', 'S'};
constexpr std::uint32_t containerVersion = 1;
constexpr std::size_t headerSize = 24;
constexpr std::size_t doubleSize = 8;

// Shifting from the top byte down makes the byte order independent of the machine: value 1 in size
// 4 gives 0, 0, 0, 1.
void PutBigEndian(std::vector<unsigned char>& bytes, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::uint64_t GetBigEndian(const unsigned char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Rounds up without adding 7 first, which could overflow for a huge count read from a file. 75
// bits give 9 + 1 = 10 bytes, 72 give 9.
std::size_t PackedBytes(std::uint64_t bitCount) { return static_cast<std::size_t>(bitCount / 8 + (bitCount % 8 != 0)); }

// The counts of a container header, checked against the size of the whole container.
int CheckHeader(const unsigned char* data, std::size_t size, std::uint64_t& doubleCount, std::uint64_t& bitCount) {
  // The size test comes first, so the fixed offsets read below lie inside the data.
  if (size < headerSize || !LUMCompactHasBitContainerTag(data, size)) {
    return kCompactBitFileBadContainer;
  }
  if (GetBigEndian(data + 4, 4) != containerVersion) return kCompactBitFileUnsupportedVersion;
  doubleCount = GetBigEndian(data + 8, 8);
  bitCount = GetBigEndian(data + 16, 8);
  const std::size_t body = size - headerSize;
  // Dividing the body avoids the overflow that multiplying an unchecked count could cause. Once
  // this holds, the product and the subtraction on the next line cannot wrap.
  if (doubleCount > body / doubleSize) return kCompactBitFileBadContainer;
  // The size must match exactly, neither short nor long. With 5 doubles and 75 bits the body is 40
  // + 10 = 50 bytes, so the whole container is 74.
  if (PackedBytes(bitCount) != body - doubleCount * doubleSize) return kCompactBitFileBadContainer;
  const unsigned padding = static_cast<unsigned>(bitCount % 8);
  // Unused low bits of the last byte must be 0. For 75 bits padding is 3, the bits used in that
  // byte, and the mask 0xFF >> 3 = 0x1F covers the 5 unused ones. A nonzero padding implies at
  // least one bit byte, so the last byte is never part of a double.
  if (padding != 0 && (data[size - 1] & (0xFFu >> padding)) != 0) return kCompactBitFileBadContainer;
  return 0;
}

}  // namespace

bool LUMCompactHasBitContainerTag(const unsigned char* data, std::size_t size) {
  return size >= sizeof containerTag && std::memcmp(data, containerTag, sizeof containerTag) == 0;
}

// The header counts come from the stream itself, so they agree with the body that follows. May
// throw std::bad_alloc, which callers must handle.
std::vector<unsigned char> LUMCompactEncodeBitContainer(const LUMCompactMemoryStreamBits& stream) {
  std::vector<unsigned char> bytes(containerTag, containerTag + sizeof containerTag);
  bytes.reserve(headerSize + stream.Doubles().size() * doubleSize + stream.Bytes().size());
  PutBigEndian(bytes, containerVersion, 4);
  PutBigEndian(bytes, stream.Doubles().size(), 8);
  PutBigEndian(bytes, stream.BitCount(), 8);
  for (const double value : stream.Doubles()) {
    std::uint64_t image;
    // Copying the bit pattern keeps each double exact, including the sign of zero.
    std::memcpy(&image, &value, sizeof image);
    PutBigEndian(bytes, image, 8);
  }
  bytes.insert(bytes.end(), stream.Bytes().begin(), stream.Bytes().end());
  return bytes;
}

int LUMCompactDecodeBitContainer(const unsigned char* data, std::size_t size, LUMCompactMemoryStreamBits& stream) {
  if (data == nullptr) return kCompactBitFileBadContainer;
  std::uint64_t doubleCount = 0;
  std::uint64_t bitCount = 0;
  const int result = CheckHeader(data, size, doubleCount, bitCount);
  if (result != 0) return result;
  try {
    // The count was checked against the body, so this allocation is no larger than the input.
    std::vector<double> doubles(static_cast<std::size_t>(doubleCount));
    const unsigned char* next = data + headerSize;
    for (double& value : doubles) {
      const std::uint64_t image = GetBigEndian(next, 8);
      std::memcpy(&value, &image, sizeof value);
      next += doubleSize;
    }
    std::vector<unsigned char> bits(next, data + size);
    // The stream is replaced only after both sequences are built, so a bad header or a failed
    // allocation of either leaves it unchanged.
    stream = LUMCompactMemoryStreamBits(std::move(doubles), std::move(bits), static_cast<std::size_t>(bitCount));
  } catch (const std::bad_alloc&) {
    return LUMCompactMemoryStreamBits::kOutOfMemory;
  }
  return 0;
}

int LUMCompactLoadBitContainer(const unsigned char* data, std::size_t size, LUMCompactFunctionImp& function) {
  // Decoding goes into a root of its own, so data that turns out bad halfway leaves the caller's
  // function untouched.
  std::unique_ptr<LUMCompactFunctionImp> loaded;
  const cf::CodecResult decoded = cf::DecodeBitImage(data, size, loaded);
  if (!decoded.ok()) return decoded.result;
  try {
    function = *loaded;
  } catch (const std::bad_alloc&) {
    return LUMCompactMemoryStreamBits::kOutOfMemory;
  }
  return 0;
}

int LUMCompactWriteBitFile(const LUMCompactFunctionImp& function, const std::string& path, std::error_code* ioError) {
  cf::StoredImage image;
  const cf::CodecResult status = cf::encode_function(function, cf::Format::bits, image);
  // A function that cannot be encoded returns here, before the path is touched and with ioError
  // not set. The caller should consult ioError only for kCompactBitFileIoError.
  if (!status.ok()) return status.result;
  const std::error_code failure = cf::write_file_atomically(path, image.bytes.data(), image.bytes.size());
  if (ioError != nullptr) *ioError = failure;
  return failure ? kCompactBitFileIoError : 0;
}

int LUMCompactReadBitFile(const std::string& path, LUMCompactFunctionImp& function, std::error_code* ioError) {
  std::vector<unsigned char> bytes;
  const std::error_code failure = cf::read_file(path, cf::largest_stored_file_bytes, bytes);
  // Set on success too, which clears an older error. When the file was read but its content is
  // bad, ioError is therefore empty and the result alone tells the cause.
  if (ioError != nullptr) *ioError = failure;
  if (failure) return kCompactBitFileIoError;
  return LUMCompactLoadBitContainer(bytes.data(), bytes.size(), function);
}

const char* LUMCompactBitFileMessage(int result) {
  switch (result) {
    case LUMCompactFunctionImp::kStreamSuccess:
      return "success";
    case LUMCompactFunctionImp::kStreamNoNodeToWrite:
      return "no node given to a node writer";
    case LUMCompactFunctionImp::kStreamNoNodeToRead:
      return "no node given to a node reader";
    case LUMCompactFunctionImp::kStreamBadDomain:
      return "the rectangle or quantum is not usable: a bound or width that is not finite, a width or height not "
             "above 1e-20, or a quantum not above 0 or so large that 2^31 quanta are not finite";
    case LUMCompactFunctionImp::kStreamNoMemory:
      return "out of memory while building the tree";
    case LUMCompactFunctionImp::kStreamUnquantisableCoefficient:
      return "a coefficient is not finite or holds 2^31 quanta or more";
    case LUMCompactFunctionImp::kStreamEmptyLength:
      return "a stored coefficient has a length of 0";
    case LUMCompactFunctionImp::kStreamTreeTooDeep: {
      // Static, because the caller receives a pointer into this string and it must outlive the
      // call. The limit is taken from the constant, so the text follows it.
      static const std::string tooDeep = "a tree is more than " +
                                         std::to_string(LUMCompactFunctionImp::kLargestTreeLevels) +
                                         " levels deep (the node of a root slot being level 1)";
      return tooDeep.c_str();
    }
    case LUMCompactFunctionImp::kStreamOverlongCode:
      return "a stored code has more than 21 significant binary digits, which no writer produces";
    case LUMCompactFunctionImp::kStreamIncompleteFunction:
      return "the function is not valid: a read stopped before its tree was complete";
    case LUMCompactFunctionImp::kStreamNotCompact:
      return "the mathematics stream is not in compact mode";
    case LUMCompactFunctionImp::kStreamNeedsPrevious:
      return "the data takes its rectangle or quantum from a previous function; give the function it was written "
             "against";
    case LUMCompactFunctionImp::kStreamCorruptRecord:
      return "a record this library does not write";
    case LUMCompactFunctionImp::kStreamFailed:
      return "the mathematics stream failed";
    case LUMCompactMemoryStreamBits::kEndOfData:
      return "the data ends inside the function";
    case LUMCompactMemoryStreamBits::kBadRequest:
      return "a bit request with a negative count or index";
    case LUMCompactMemoryStreamBits::kOutOfMemory:
      return "out of memory";
    case kCompactBitFileIoError:
      return "the file could not be read or written";
    case kCompactBitFileBadContainer:
      return "not a compact function bit file, or its size does not match its header";
    case kCompactBitFileUnsupportedVersion:
      return "a compact function bit file of an unknown version";
    case kCompactBitFileTrailingData:
      return "data goes on after the end of the function";
    default:
      return "unknown failure";
  }
}
