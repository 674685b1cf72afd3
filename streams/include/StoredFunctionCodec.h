#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "CompactError.h"
#include "CompactFormat.h"

class LUMCompactFunctionImp;

// A compact function encoded to and decoded from a whole file image in memory, in either stored
// format. Every caller that stores functions goes through these, adding only its own file access
// (CompactFileIO.h) and its own form of error (a code, a message naming the file).
namespace cf {

// The outcome of an encoding or a decoding.
struct CodecResult {
  // A cf::errc saying why not; none on success.
  std::error_code error;
  // Where in the data and what was found there, for people ("bit file, at bit 75 of 75 after 5
  // doubles"); empty when the code says it all.
  std::string detail;
  // The result code of the stream, container or root that stopped, for the functions that answer
  // with one (LUMCompactBitFile.h, LUMCompactFile.h); 0 on success and for data of neither format.
  int result = 0;

  bool ok() const noexcept { return !error; }
  // The one line people read, as every front end prints it (cf::failure_message).
  std::string message() const { return failure_message(error, detail); }
};

// A function encoded: the whole file image, and the size of the function's data alone, without the
// file's framing (the bit container's header and padding, the mathematics stream's file header).
struct StoredImage {
  std::vector<unsigned char> bytes;
  std::size_t data_bits = 0;
};

// The format whose tag the size bytes at data begin with; errc::unknown_format when neither (or data
// is null), with format left as it was.
[[nodiscard]] CodecResult stored_format_of(const unsigned char* data, std::size_t size, Format& format);

// The file image of root in format (errc::no_such_format for a value outside cf::Format). On failure
// image is left as it was.
[[nodiscard]] CodecResult encode_function(const LUMCompactFunctionImp& root, Format format, StoredImage& image);

// A new valid root (owner count 0) read from the size bytes at data, of the format its tag names; a
// compact image must need no previous function. On failure root is left as it was.
[[nodiscard]] CodecResult decode_function(const unsigned char* data, std::size_t size,
                                          std::unique_ptr<LUMCompactFunctionImp>& root);

}  // namespace cf
