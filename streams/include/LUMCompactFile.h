#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class LUMCompactFunctionImp;

// Compact files, on the caller's side of the compact format: one compact function written by
// StreamCompact to a mathematics-stream file in compact mode. Such a file begins with the stream's
// tag (LUMMathStream::HasFileTag), which tells it apart from other formats by its content. Every
// operation that fails says why in error; Encode and Decode also give the result code
// (LUMCompactBitFileMessage has a line for each).
class LUMCompactFile {
 public:
  // The file image of root coded against previous (which may be null): kStreamSuccess, or the reason
  // nothing was encoded (the function is not storable, see LUMCompactFunctionImp::CheckStorable).
  static int Encode(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                    std::vector<unsigned char>& image, std::string& error);
  // Reads a file image: kStreamSuccess with root set to a new valid root, or the reason with root
  // left alone. previous must be the function the image was written against, or null if none.
  static int Decode(const unsigned char* data, std::size_t size, const LUMCompactFunctionImp* previous,
                    std::unique_ptr<LUMCompactFunctionImp>& root, std::string& error);

  // Writes root, coded against previous when it is not null, to the file at path through
  // cf::write_file_atomically. Returns 1, or 0 with error set; a failed write leaves whatever file
  // path held before untouched.
  static unsigned char Write(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous, const char* path,
                             std::string& error);
  // Reads the file at path ("-" for the standard input) with one open: a new valid root with owner
  // count 0 (the caller releases it), or null with error set. previous as for Decode.
  static LUMCompactFunctionImp* Read(const char* path, const LUMCompactFunctionImp* previous, std::string& error);
  // The annotated listing of the file at path: each item with its offset, label, kind and value,
  // under the comments of the writer as nested headings. Returns 1, or 0 with error set when the file
  // does not read (as Read) or is not in the form this library writes.
  static unsigned char List(const char* path, const LUMCompactFunctionImp* previous, std::string& listing,
                            std::string& error);
  // The same listing of a file image already read.
  static unsigned char List(const unsigned char* data, std::size_t size, const LUMCompactFunctionImp* previous,
                            std::string& listing, std::string& error);
};
