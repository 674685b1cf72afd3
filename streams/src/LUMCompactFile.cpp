/*
 * Encodes, writes, reads and lists functions in the compact format, optionally coded against a
 * previous function, which reading must be given again. Memory work goes to the compact codec and
 * file access to the shared file functions; this code joins them and turns failures into a
 * message. Listing also writes the decoded function again, to obtain headings that reading alone
 * does not give.
 */
#include "LUMCompactFile.h"

#include <sstream>
#include <utility>

#include "CompactFileIO.h"
#include "CompactImageCodec.h"
#include "LUMCompactFunctionImp.h"
#include "LUMMathStream.h"

namespace {

using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// The whole file at path, read with one open; false with error set when it cannot be read.
bool ReadImage(const char* path, std::vector<unsigned char>& image, std::string& error) {
  // The size limit makes an oversized file fail here instead of filling memory.
  const std::error_code failure = cf::read_file(path, cf::largest_stored_file_bytes, image);
  if (failure) error = std::string("cannot read ") + path + ": " + failure.message();
  return !failure;
}

// The item lines of a listing without comment headings or indentation, for comparing what was read
// with what is written.
std::string ItemsOf(const std::string& listing) {
  std::istringstream lines(listing);
  std::string items;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t offsetEnd = line.find(' ');
    const std::size_t itemStart = line.find_first_not_of(' ', offsetEnd);
    // Skips lines with no leading offset, lines with nothing after it, and headings, whose text
    // starts with a bracket. Any other line is reduced to one space between offset and item, so
    // "12     3" becomes "12 3" whatever its indentation.
    if (offsetEnd == 0 || itemStart == std::string::npos || line[itemStart] == '[') continue;
    items += line.substr(0, offsetEnd) + " " + line.substr(itemStart) + "\n";
  }
  return items;
}

}  // namespace

int LUMCompactFile::Encode(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                           std::vector<unsigned char>& image, std::string& error) {
  cf::StoredImage encoded;
  const cf::CodecResult status = cf::EncodeCompactImage(root, previous, encoded);
  if (!status.ok()) {
    error = status.message();
    return status.result;
  }
  image = std::move(encoded.bytes);
  return LUMCompactFunctionImp::kStreamSuccess;
}

int LUMCompactFile::Decode(const unsigned char* data, std::size_t size, const LUMCompactFunctionImp* previous,
                           OwnedRoot& root, std::string& error) {
  // On failure root keeps its old value; on success error is not touched.
  const cf::CodecResult status = cf::DecodeCompactImage(data, size, previous, root);
  if (!status.ok()) error = status.message();
  return status.result;
}

unsigned char LUMCompactFile::Write(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                                    const char* path, std::string& error) {
  std::vector<unsigned char> image;
  // Encoding is finished before the file is opened, so an unstorable function leaves an existing
  // file as it was.
  if (Encode(root, previous, image, error) != LUMCompactFunctionImp::kStreamSuccess) return 0;
  const std::error_code failure = cf::write_file_atomically(path, image.data(), image.size());
  if (failure) error = std::string("cannot write ") + path + ": " + failure.message();
  return !failure;
}

LUMCompactFunctionImp* LUMCompactFile::Read(const char* path, const LUMCompactFunctionImp* previous,
                                            std::string& error) {
  std::vector<unsigned char> image;
  if (!ReadImage(path, image, error)) return nullptr;
  OwnedRoot root;
  // The result can be ignored: a failed decode leaves root null, so the caller gets a null pointer
  // and the message in error. On success ownership passes to the caller.
  Decode(image.data(), image.size(), previous, root, error);
  return root.release();
}

unsigned char LUMCompactFile::List(const char* path, const LUMCompactFunctionImp* previous, std::string& listing,
                                   std::string& error) {
  std::vector<unsigned char> image;
  if (!ReadImage(path, image, error)) return 0;
  return List(image.data(), image.size(), previous, listing, error);
}

unsigned char LUMCompactFile::List(const unsigned char* data, std::size_t size, const LUMCompactFunctionImp* previous,
                                   std::string& listing, std::string& error) {
  OwnedRoot root;
  std::string readListing;
  const cf::CodecResult status = cf::DecodeCompactImage(data, size, previous, root, &readListing);
  if (!status.ok()) {
    error = status.message();
    return 0;
  }
  // Readers see no comments; the writer's headings come from writing the function again, which is
  // faithful only if it gives the very items that were read.
  LUMMathStream writer;
  // Both switches must be set before writing, since the listing is gathered as items go out.
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  // The same previous function as for reading is needed, or the items could differ.
  root->StreamCompact(previous, writer);
  if (ItemsOf(writer.Listing()) != ItemsOf(readListing)) {
    error = "the file reads back but is not in the form this library writes, so it has no listing";
    return 0;
  }
  // The caller's listing changes only on success.
  listing = writer.Listing();
  return 1;
}
