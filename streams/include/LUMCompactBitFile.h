#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "LUMCompactMemoryStreamBits.h"

class LUMCompactFunctionImp;

// A compact function in its bit-stream format, wrapped in a small container so that a reader knows
// where the data ends. All numbers are big-endian:
//
//   offset  size  field
//   0       4     tag "CFBS"
//   4       4     version, 1
//   8       8     number of doubles D
//   16      8     number of bits B
//   24      8 D   the doubles, IEEE 754 binary64
//   24+8D   ceil(B / 8)  the bits, packed as in LUMCompactMemoryStreamBits (padding bits 0)
//
// The file's size must be exactly what its counts give.

// Failure codes of the container, distinct from the compact function's and the memory stream's.
// The file could not be opened, read, written or renamed into place.
constexpr int kCompactBitFileIoError = 211;
// Not a container of this kind: wrong tag, a size that does not match the counts, or padding bits set.
constexpr int kCompactBitFileBadContainer = 212;
// A container of a version this reader does not know.
constexpr int kCompactBitFileUnsupportedVersion = 213;
// The function ended before the container's doubles or bits did.
constexpr int kCompactBitFileTrailingData = 214;

// The container of everything put into stream.
std::vector<unsigned char> LUMCompactEncodeBitContainer(const LUMCompactMemoryStreamBits& stream);
// Checks a container and, when it is sound, replaces stream by a stream reading its doubles and bits.
// Allocates no more than the container's own size.
int LUMCompactDecodeBitContainer(const unsigned char* data, std::size_t size, LUMCompactMemoryStreamBits& stream);

// True when data begins with the container's tag "CFBS".
bool LUMCompactHasBitContainerTag(const unsigned char* data, std::size_t size);

// Reads a function from the container in data. On success function becomes the function read; on any
// failure it is left as it was.
int LUMCompactLoadBitContainer(const unsigned char* data, std::size_t size, LUMCompactFunctionImp& function);

// Writes function to the file at path through cf::write_file_atomically, so that a failure leaves any
// earlier file untouched. A function with no bit form gives its Stream result, a lack of memory
// LUMCompactMemoryStreamBits::kOutOfMemory, a failure of the file system kCompactBitFileIoError and,
// when ioError is given, the system's own error there.
int LUMCompactWriteBitFile(const LUMCompactFunctionImp& function, const std::string& path,
                           std::error_code* ioError = nullptr);
// Reads a function from the file at path ("-" for the standard input) with one open, with the
// guarantees of LUMCompactLoadBitContainer; ioError as for writing.
int LUMCompactReadBitFile(const std::string& path, LUMCompactFunctionImp& function, std::error_code* ioError = nullptr);

// One line of text for any result of the functions above, of the memory stream, of the compact
// function's Stream, UnStream, StreamCompactResult and UnStreamCompactResult, and of LUMCompactFile.
const char* LUMCompactBitFileMessage(int result);
