#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "CompactFormat.h"

class LUMCompactFunctionImp;

// A compact function encoded to and decoded from a whole file image in memory, in either stored
// format. Every caller that stores functions goes through these, adding only its own file access
// (CompactFileIO.h) and its own form of error (a code, a message naming the file).
namespace cf {

// Why a function was not encoded or decoded, in the terms a caller acts on.
enum class codec_errc {
  success = 0,
  // An allocation failed.
  out_of_memory,
  // Encoding: the function has no stored form (see LUMCompactFunctionImp::CheckStorable).
  unstorable,
  // Decoding: the data begins with neither tag.
  unknown_format,
  // A bit container or mathematics stream of a version or mode this reader does not know.
  unsupported_version,
  // A bit container whose size does not match its header, or whose padding bits are set.
  bad_container,
  // The data ends inside the function.
  truncated,
  // Data goes on after the end of the function.
  trailing_data,
  // The stored rectangle or quantum does not make a usable domain.
  bad_domain,
  // A stored tree has more than LUMCompactFunctionImp::kLargestTreeLevels levels.
  tree_too_deep,
  // Compact data that takes its rectangle or quantum from a previous function.
  needs_previous,
  // A record that no writer produces.
  corrupt_data,
  // Encoding: a Format value outside the enumeration.
  no_such_format,
};

// The outcome of an encoding or a decoding.
struct CodecStatus {
  codec_errc code = codec_errc::success;
  // The result code of the stream, container or root that stopped (LUMCompactBitFileMessage has a
  // line for each); 0 on success and for data of neither format.
  int result = 0;
  // One line for people saying why, for instance "bad bit file: the data ends inside the function";
  // empty on success.
  std::string message;

  bool ok() const noexcept { return code == codec_errc::success; }
};

// A function encoded: the whole file image, and the size of the function's data alone, without the
// file's framing (the bit container's header and padding, the mathematics stream's file header).
struct StoredImage {
  std::vector<unsigned char> bytes;
  std::size_t data_bits = 0;
};

// The format whose tag the size bytes at data begin with; unknown_format when neither (or data is
// null), with format left as it was.
[[nodiscard]] CodecStatus stored_format_of(const unsigned char* data, std::size_t size, Format& format);

// The file image of root in format (no_such_format for a value outside cf::Format). On failure image
// is left as it was.
[[nodiscard]] CodecStatus encode_function(const LUMCompactFunctionImp& root, Format format,
                                          StoredImage& image);

// A new valid root (owner count 0) read from the size bytes at data, of the format its tag names; a
// compact image must need no previous function. On failure root is left as it was.
[[nodiscard]] CodecStatus decode_function(const unsigned char* data, std::size_t size,
                                          std::unique_ptr<LUMCompactFunctionImp>& root);

}  // namespace cf
