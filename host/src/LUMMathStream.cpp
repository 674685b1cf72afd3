/*
 * Writes and reads typed items as bytes, in memory or in a file, with an optional readable
 * listing. Each public item method first asks CanWrite or CanRead, then encodes or decodes, moves
 * its bytes through PutBytes or GetBytes, and hands the result to List. Those two are where memory
 * and file streams part, and where _Position advances. Fail sets a flag that is not cleared again,
 * so one failure stops the items that follow. Items carry no type mark, so a reader must ask for
 * them in the order and with the types used in writing.
 */
#include "LUMMathStream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// Spelled as single characters, so that sizeof gives the 8 bytes of the tag without a terminating
// zero.
constexpr unsigned char fileTag[8] = {'L', 'U', 'M', 'M', 'S', 'T', 'R', 'M'};
constexpr unsigned char fileVersion = 1;
constexpr std::size_t fileHeaderSize = LUMMathStream::kFileHeaderSize;
static_assert(fileHeaderSize == sizeof fileTag + 2, "tag, version byte, mode byte");
// A variable-length integer of 64 bits of payload takes at most 10 bytes of 7 bits.
constexpr int maximumVarintBytes = 10;
// 2^63 - 1: the compact coding shifts the magnitude left by one to make room for the sign, and a
// larger one would lose its top bit.
constexpr unsigned long long largestSignedMagnitude = ~0ULL >> 1;
// Reading decodes into unsigned long long and casts back to unsigned long; equal sizes keep that
// cast from cutting anything off.
static_assert(sizeof(unsigned long) == sizeof(unsigned long long), "magnitudes are 64-bit");

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...) {
  char text[128];  // room for the longest description: two 64-bit numbers and an offset
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// Seventeen significant digits, as "%.17g" gives in the C locale, whatever locale the program set.
std::string DoubleText(double value) {
  // The longest text has 24 characters (sign, 17 digits, point, an exponent such as e-308), so the
  // conversion cannot run out of room.
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string(text, written.ptr);
}

// Most significant bit first: 0x05 gives 00000101.
std::string Binary(unsigned char value) {
  std::string digits;
  for (int bit = 7; bit >= 0; --bit) digits += (value >> bit & 1) != 0 ? '1' : '0';
  return digits;
}

}  // namespace

// The mode is reduced to 0 or 1 because it is written as the header's mode byte, and
// CheckFileHeader refuses anything above 1.
LUMMathStream::LUMMathStream(unsigned char compact) : _Direction(Direction::Write), _Compact(compact != 0) {}

LUMMathStream::LUMMathStream(const unsigned char* data, std::size_t size, unsigned char compact)
    : _Direction(Direction::Read), _Compact(compact != 0), _Bytes(data, data + size) {}

LUMMathStream::LUMMathStream(const char* path, Direction direction, unsigned char compact)
    : _Direction(direction), _Compact(compact != 0) {
  _File = std::fopen(path, direction == Direction::Write ? "wb" : "rb");
  if (_File == nullptr) {
    Fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
    return;
  }
  unsigned char header[fileHeaderSize];
  if (direction == Direction::Write) {
    std::memcpy(header, fileTag, sizeof fileTag);
    header[sizeof fileTag] = fileVersion;
    header[sizeof fileTag + 1] = _Compact;
    if (std::fwrite(header, 1, fileHeaderSize, _File) != fileHeaderSize) Fail("cannot write the file header");
    return;
  }
  // The count actually read goes along, so that a file shorter than the header is refused without
  // looking at bytes that were not filled.
  CheckFileHeader(header, std::fread(header, 1, fileHeaderSize, _File));
}

// Items given without a header are taken as compact; a file image replaces that with the mode of
// its own header. After a bad header the stream holds no bytes.
LUMMathStream::LUMMathStream(const unsigned char* data, std::size_t size, Source source)
    : _Direction(Direction::Read), _Compact(1) {
  if (source == Source::FileImage) {
    CheckFileHeader(data, size);
    if (_Failed) return;
    data += fileHeaderSize;
    size -= fileHeaderSize;
  }
  _Bytes.assign(data, data + size);
}

// The size is tested before each access, so short input is not read beyond its end. Nine bytes
// that start with the tag get past the first test and fail the second. The mode is taken over only
// when the whole header is accepted.
void LUMMathStream::CheckFileHeader(const unsigned char* header, std::size_t size) {
  if (size < sizeof fileTag || std::memcmp(header, fileTag, sizeof fileTag) != 0) {
    Fail("not a mathematics-stream file (no LUMMSTRM tag)");
  } else if (size < fileHeaderSize || header[sizeof fileTag] != fileVersion || header[sizeof fileTag + 1] > 1) {
    Fail("unsupported mathematics-stream file version or mode");
  } else {
    _Compact = header[sizeof fileTag + 1];
  }
}

std::vector<unsigned char> LUMMathStream::FileImage() const {
  std::vector<unsigned char> image(fileTag, fileTag + sizeof fileTag);
  image.reserve(fileHeaderSize + _Bytes.size());
  image.push_back(fileVersion);
  image.push_back(_Compact);
  image.insert(image.end(), _Bytes.begin(), _Bytes.end());
  return image;
}

LUMMathStream::~LUMMathStream() { Close(); }

unsigned char LUMMathStream::HasFileTag(const unsigned char* data, std::size_t size) {
  return size >= sizeof fileTag && std::memcmp(data, fileTag, sizeof fileTag) == 0;
}

// The file is closed even when flushing failed, so that the handle is released either way.
// Clearing _File makes a second call harmless, such as the destructor's after an explicit Close.
unsigned char LUMMathStream::Close() {
  if (_File != nullptr) {
    const bool flushed = std::fflush(_File) == 0 && std::ferror(_File) == 0;
    const bool closed = std::fclose(_File) == 0;
    _File = nullptr;
    if (!flushed || !closed) Fail("cannot write the file");
  }
  return !_Failed;
}

// Later failures are dropped, since they are often consequences of the first.
void LUMMathStream::Fail(const std::string& what) {
  if (_Failed) return;
  _Failed = 1;
  _Failure = what;
}

// A call in the wrong direction is itself a failure: one read on a writing stream also stops all
// its later writes.
unsigned char LUMMathStream::CanWrite() {
  if (_Direction != Direction::Write) Fail("write to a stream opened for reading");
  return !_Failed;
}

unsigned char LUMMathStream::CanRead() {
  if (_Direction != Direction::Read) Fail("read from a stream opened for writing");
  return !_Failed;
}

unsigned char LUMMathStream::AtEnd() const {
  if (_File == nullptr) return _Position >= _Bytes.size();
  // The end of a file shows only when a read is tried, so one byte is read and pushed back. A read
  // error also gives EOF and counts as the end.
  const int next = std::fgetc(_File);
  if (next == EOF) return 1;
  std::ungetc(next, _File);
  return 0;
}

// Only memory streams collect their items in _Bytes; for a file it stays empty. _Position moves
// only once the whole item has been handed over.
void LUMMathStream::PutBytes(const unsigned char* data, std::size_t count) {
  if (_File != nullptr) {
    if (std::fwrite(data, 1, count, _File) != count) {
      Fail("cannot write the file");
      return;
    }
  } else {
    _Bytes.insert(_Bytes.end(), data, data + count);
  }
  _Position += count;
}

unsigned char LUMMathStream::GetBytes(unsigned char* data, std::size_t count) {
  const std::size_t got =
      _File != nullptr ? std::fread(data, 1, count, _File) : std::min(count, _Bytes.size() - _Position);
  if (_File == nullptr && got > 0) std::memcpy(data, _Bytes.data() + _Position, got);
  // A short read may already have put some bytes into data, so callers reading several bytes use a
  // local buffer. With 5 bytes left and 8 asked, the message names the position 5 bytes on, where
  // the input ended, while _Position stays.
  if (got < count) {
    Fail(Formatted("read past the end at byte %zu", _Position + got));
    return 0;
  }
  _Position += count;
  return 1;
}

void LUMMathStream::WriteUChar(unsigned char value, const char* label) {
  if (!CanWrite()) return;
  // Taken before PutBytes advances _Position, so that the listing shows where the item starts.
  const std::size_t offset = _Position;
  PutBytes(&value, 1);
  List(offset, label, "byte", Formatted("0x%02x %s", value, Binary(value).c_str()));
}

void LUMMathStream::ReadUChar(unsigned char& value, const char* label) {
  value = 0;
  if (!CanRead()) return;
  const std::size_t offset = _Position;
  if (GetBytes(&value, 1)) List(offset, label, "byte", Formatted("0x%02x %s", value, Binary(value).c_str()));
}

void LUMMathStream::WriteDouble(double value, const char* label) {
  if (!CanWrite()) return;
  std::uint64_t pattern;
  // The bit pattern is copied, not converted, so -0 and NaN patterns are kept. Shifting then fixes
  // the byte order whatever the machine's: 1.0 gives six zero bytes, then f0 and 3f.
  std::memcpy(&pattern, &value, sizeof pattern);
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(pattern >> (8 * i));
  const std::size_t offset = _Position;
  PutBytes(bytes, sizeof bytes);
  List(offset, label, "double", DoubleText(value));
}

void LUMMathStream::ReadDouble(double& value, const char* label) {
  value = 0.0;
  if (!CanRead()) return;
  const std::size_t offset = _Position;
  unsigned char bytes[8];
  if (!GetBytes(bytes, sizeof bytes)) return;
  std::uint64_t pattern = 0;
  // Widened before the shift: a plain byte would be promoted to int, too narrow for shifts of 32
  // and more.
  for (int i = 0; i < 8; ++i) pattern |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  std::memcpy(&value, &pattern, sizeof value);
  List(offset, label, "double", DoubleText(value));
}

// Both refusals come before PutBytes, so a refused magnitude leaves the stream's bytes as they
// were and *byteCount unset.
void LUMMathStream::WriteULongWithSign(unsigned long magnitude, short sign, int* byteCount, unsigned char withSign,
                                       const unsigned long* maximum, const char* label) {
  if (!CanWrite()) return;
  const unsigned long long wide = magnitude;
  if (maximum != nullptr && magnitude > *maximum) {
    Fail(Formatted("magnitude %lu above the maximum %lu at byte %zu", magnitude, *maximum, _Position));
    return;
  }
  const unsigned long long signBit = withSign != 0 && sign != 0 ? 1 : 0;
  const std::size_t offset = _Position;
  unsigned char bytes[maximumVarintBytes];
  int count = 0;
  if (_Compact) {
    if (wide > largestSignedMagnitude) {
      Fail(Formatted("magnitude %llu too large for the compact coding", wide));
      return;
    }
    // Magnitude 100 with the sign set becomes 201: its low seven bits, 0x49, go out as 0xc9
    // because more follows, then the remaining 1 as 0x01. The loop body runs at least once, so
    // that 0 still takes one byte.
    unsigned long long value = wide << 1 | signBit;
    do {
      const unsigned char group = value & 0x7f;
      value >>= 7;
      bytes[count++] = static_cast<unsigned char>(value != 0 ? group | 0x80 : group);
    } while (value != 0);
  } else {
    for (; count < 8; ++count) bytes[count] = static_cast<unsigned char>(wide >> (8 * count));
    bytes[count++] = static_cast<unsigned char>(signBit);
  }
  PutBytes(bytes, count);
  if (byteCount != nullptr) *byteCount = count;
  ListMagnitude(offset, label, magnitude, static_cast<short>(signBit));
}

// Decodes one variable-length integer, sign bit still included. When GetBytes fails it has already
// raised the failure; breaking out of the loop, or running through ten bytes that all have bit 7
// set, leads to the malformed report.
unsigned char LUMMathStream::GetVarint(unsigned long long& value, int& byteCount) {
  value = 0;
  const std::size_t offset = _Position;
  for (byteCount = 0; byteCount < maximumVarintBytes;) {
    unsigned char byte;
    if (!GetBytes(&byte, 1)) return 0;
    const int shift = 7 * byteCount++;
    const unsigned long long group = byte & 0x7f;
    // The tenth byte lands at shift 63, where a single bit is left.
    if (shift == 63 && group > 1) break;  // payload beyond 64 bits
    value |= group << shift;
    if ((byte & 0x80) == 0) {
      // 0x85 0x00 would mean 5 just as 0x05 does; refusing it leaves each value one encoding. A
      // lone 0 is the value zero.
      if (byte == 0 && byteCount > 1) break;  // overlong form
      return 1;
    }
  }
  Fail(Formatted("malformed magnitude at byte %zu", offset));
  return 0;
}

void LUMMathStream::ReadULongWithSign(unsigned long& magnitude, short& sign, int* byteCount, unsigned char withSign,
                                      const unsigned long* maximum, const char* label) {
  magnitude = 0;
  sign = 0;
  if (!CanRead()) return;
  const std::size_t offset = _Position;
  unsigned long long wide = 0;
  unsigned char signBit = 0;
  int count = 0;
  if (_Compact) {
    if (!GetVarint(wide, count)) return;
    // Undoes the writer's packing: 201 gives sign 1 and magnitude 100.
    signBit = wide & 1;
    wide >>= 1;
  } else {
    unsigned char bytes[9];
    if (!GetBytes(bytes, sizeof bytes)) return;
    for (int i = 0; i < 8; ++i) wide |= static_cast<unsigned long long>(bytes[i]) << (8 * i);
    if (bytes[8] > 1) {
      Fail(Formatted("malformed sign byte at byte %zu", offset + 8));
      return;
    }
    signBit = bytes[8];
    count = sizeof bytes;
  }
  if (maximum != nullptr && wide > *maximum) {
    Fail(Formatted("magnitude %llu refused at byte %zu", wide, offset));
    return;
  }
  if (withSign == 0 && signBit != 0) {
    Fail(Formatted("sign flag on a magnitude without sign at byte %zu", offset));
    return;
  }
  // The outputs are set only after all checks, so a refused item reads as 0 although its bytes
  // have been consumed.
  magnitude = static_cast<unsigned long>(wide);
  sign = signBit;
  if (byteCount != nullptr) *byteCount = count;
  ListMagnitude(offset, label, magnitude, sign);
}

// The indent of 7 matches the six-digit offset and space that List puts before an item, so
// headings line up with the items around them. The depth is counted even without a listing, so
// that begin and end still pair up and a listing started later is indented correctly.
void LUMMathStream::DumpCommentBegin(const char* text, int /*options*/) {
  if (_KeepListing) _Listing += std::string(7 + 2 * _CommentDepth, ' ') + "[" + (text != nullptr ? text : "") + "]\n";
  ++_CommentDepth;
}

void LUMMathStream::DumpCommentEnd(const char* text) {
  if (_CommentDepth == 0) {
    Fail("comment end without a begin");
    return;
  }
  // Lowered before printing, so that the closing line stands under its opening one.
  --_CommentDepth;
  if (_KeepListing && text != nullptr) _Listing += std::string(7 + 2 * _CommentDepth, ' ') + "[end " + text + "]\n";
}

// An item "x" of value 1.0 at offset 8 inside one comment gives "000008   x double 1". A null or
// empty label shows as "-", which keeps the columns in place.
void LUMMathStream::List(std::size_t offset, const char* label, const char* kind, const std::string& value) {
  if (!_KeepListing) return;
  const char* shown = label != nullptr && label[0] != '\0' ? label : "-";
  _Listing +=
      Formatted("%06zu ", offset) + std::string(2 * _CommentDepth, ' ') + shown + " " + kind + " " + value + "\n";
}

// The sign is put before the magnitude as text, so a zero with its flag set shows as "-0" and
// stays distinct from "+0".
void LUMMathStream::ListMagnitude(std::size_t offset, const char* label, unsigned long magnitude, short sign) {
  List(offset, label, "signed", (sign != 0 ? "-" : "+") + std::to_string(magnitude));
}
