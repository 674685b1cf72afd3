#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "LUMHostExport.h"

// The platform's typed, labelled mathematics stream: a first-in first-out sequence of bytes, doubles
// and signed magnitudes, written to or read from a growable memory buffer or a file. A stream is
// opened either for writing or for reading, never both.
//
// Encoding in compact mode:
//   byte              1 byte, as is;
//   double            8 bytes, the IEEE 754 binary64 pattern, least significant byte first;
//   signed magnitude  a variable-length integer of (magnitude << 1) | sign: 7 bits per byte, least
//                     significant group first, bit 7 set on every byte but the last. Magnitudes below
//                     64 take one byte, below 8192 two. The encoding is canonical: a last byte of 0
//                     after others (an overlong form) or more than 64 bits of payload is malformed.
// In plain mode (compact off) bytes and doubles are as above and a signed magnitude takes 9 bytes:
// the magnitude on 8 bytes, least significant first, then the sign byte (0 or 1).
//
// Labels and comments carry no data and never change the bytes. When a listing is kept, the stream
// adds one line per item (offset, label, kind, value) and one heading per comment, indented by the
// nesting of the comments, for people to read.
//
// Failures: a read past the end, a malformed magnitude, a refused magnitude, a write to a reading
// stream (or a read from a writing one), a comment end without a begin and a file error raise the
// failure flag and keep the first failure's description. Once the flag is raised, reads give 0 and
// consume nothing, and writes add nothing. Readers check HasFailed after each read.
//
// File form: a header of 10 bytes, the tag "LUMMSTRM", the version byte 1 and the mode byte (1 for
// compact, 0 for plain), then the items. The tag tells these files apart from any other format.
class LUM_HOST_EXPORT LUMMathStream {
 public:
  enum class Direction { Write, Read };
  // What a memory reader is given: the items alone, or a whole file's image, header included.
  enum class Source { Items, FileImage };

  // Writes into a growable memory buffer.
  explicit LUMMathStream(unsigned char compact = 1);
  // Reads a copy of size bytes at data (the items only, no file header).
  LUMMathStream(const unsigned char* data, std::size_t size, unsigned char compact = 1);
  // Reads a copy of the size bytes at data as source says. A file image's header is checked and gives
  // the mode, as when reading a file; a missing or bad header raises the failure flag.
  LUMMathStream(const unsigned char* data, std::size_t size, Source source);
  // Opens the file at path. For writing, the file is created (or emptied) and the header written;
  // for reading, the header is checked and gives the mode (compact is then ignored). A file that
  // cannot be opened or has no valid header raises the failure flag.
  LUMMathStream(const char* path, Direction direction, unsigned char compact = 1);
  LUMMathStream(const LUMMathStream&) = delete;
  LUMMathStream& operator=(const LUMMathStream&) = delete;
  ~LUMMathStream();

  // The bytes of a file's header: the tag "LUMMSTRM", the version byte and the mode byte.
  static constexpr std::size_t kFileHeaderSize = 10;
  // 1 when the size bytes at data begin with the tag of mathematics-stream files.
  static unsigned char HasFileTag(const unsigned char* data, std::size_t size);

  unsigned char IsCompact() const { return _Compact; }

  void WriteUChar(unsigned char value, const char* label);
  void ReadUChar(unsigned char& value, const char* label);
  void WriteDouble(double value, const char* label);
  void ReadDouble(double& value, const char* label);

  // A magnitude and a sign flag (written as 1 when non-zero, read as 0 or 1).
  //   byteCount  when not null, receives the number of bytes the item takes in the stream;
  //   withSign   1 carries the sign flag; 0 carries the magnitude only (the flag is read as 0);
  //   maximum    when not null, a magnitude above *maximum is refused (failure flag), on writing and
  //              on reading alike.
  void WriteULongWithSign(unsigned long magnitude, short sign, int* byteCount, unsigned char withSign,
                          const unsigned long* maximum, const char* label);
  void ReadULongWithSign(unsigned long& magnitude, short& sign, int* byteCount, unsigned char withSign,
                         const unsigned long* maximum, const char* label);

  // Comments nest. options: no option is defined yet, pass 0. The end's text, when not null, is
  // added to the listing as the comment's closing line.
  void DumpCommentBegin(const char* text, int options);
  void DumpCommentEnd(const char* text);
  // Comments opened and not yet ended.
  int CommentDepth() const { return _CommentDepth; }

  unsigned char HasFailed() const { return _Failed; }
  // Description of the first failure, empty while none happened.
  const std::string& Failure() const { return _Failure; }

  // The items written so far (memory writers) or the whole input (memory readers).
  const std::vector<unsigned char>& Bytes() const { return _Bytes; }
  // What a file written with the same items would hold: the file header, then Bytes().
  std::vector<unsigned char> FileImage() const;
  // Bytes written or read so far, file header excepted.
  std::size_t Position() const { return _Position; }
  // For readers: 1 when every byte of the input has been read.
  unsigned char AtEnd() const;

  // Starts (1) or stops (0) keeping the annotated listing of what is written and read.
  void KeepListing(unsigned char keep) { _KeepListing = keep; }
  const std::string& Listing() const { return _Listing; }

  // Flushes and closes a file stream; a failure to do so raises the failure flag. Returns 1 when the
  // stream has not failed. Also done by the destructor.
  unsigned char Close();

  // Non-zero: writers frame their output with comments and build labels for their items.
  int _CommentFlag = 0;

 private:
  void Fail(const std::string& what);
  void CheckFileHeader(const unsigned char* header, std::size_t size);
  unsigned char CanWrite();
  unsigned char CanRead();
  void PutBytes(const unsigned char* data, std::size_t count);
  unsigned char GetBytes(unsigned char* data, std::size_t count);
  unsigned char GetVarint(unsigned long long& value, int& byteCount);
  void List(std::size_t offset, const char* label, const char* kind, const std::string& value);
  void ListMagnitude(std::size_t offset, const char* label, unsigned long magnitude, short sign);

  Direction _Direction;
  unsigned char _Compact;
  unsigned char _Failed = 0;
  unsigned char _KeepListing = 0;
  int _CommentDepth = 0;
  std::FILE* _File = nullptr;
  std::vector<unsigned char> _Bytes;
  std::size_t _Position = 0;
  std::string _Failure;
  std::string _Listing;
};
