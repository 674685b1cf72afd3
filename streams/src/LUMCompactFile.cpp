#include "LUMCompactFile.h"

#include <memory>
#include <sstream>

#include "CompactFileIO.h"
#include "LUMCompactFunctionImp.h"
#include "LUMError.h"
#include "LUMMathStream.h"

namespace {

// Bits of the first two mask bytes that take the rectangle (corner mask, bits 3 and 2) or the quantum
// (edge mask, bit 2) from a previous function.
constexpr unsigned char rectangleFromPrevious = 0x0C;
constexpr unsigned char quantumFromPrevious = 0x04;

// Whether the items of a compact file image take the rectangle or quantum from a previous function.
bool NeedsPrevious(const std::vector<unsigned char>& image) {
  constexpr std::size_t maskOffset = 10;  // after the file header
  return image.size() >= maskOffset + 2 &&
         ((image[maskOffset] & rectangleFromPrevious) != 0 || (image[maskOffset + 1] & quantumFromPrevious) != 0);
}

using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// The whole file at path, read with one open; false with error set when it cannot be read.
bool ReadImage(const char* path, std::vector<unsigned char>& image, std::string& error) {
  const std::error_code failure = cf::read_file(path, cf::largest_stored_file_bytes, image);
  if (failure) error = std::string("cannot read ") + path + ": " + failure.message();
  return !failure;
}

// Reads the file image with stream; null with error set unless the whole image is one valid function.
OwnedRoot ReadRoot(const std::vector<unsigned char>& image, const LUMCompactFunctionImp* previous,
                   LUMMathStream& stream, std::string& error) {
  if (stream.HasFailed()) {
    error = stream.Failure();
    return nullptr;
  }
  if (previous == nullptr && NeedsPrevious(image)) {
    error = "the file takes its rectangle or quantum from a previous function; give the function it was written "
            "against";
    return nullptr;
  }
  const long reportsBefore = LUMKEPnullReports().count;
  OwnedRoot root(new LUMCompactFunctionImp());
  root->UnStreamCompact(previous, stream);
  if (root->IsValid() && !stream.AtEnd()) {
    error = "unexpected bytes after the function, at item byte " + std::to_string(stream.Position());
  } else if (root->IsValid()) {
    return root;
  } else if (stream.HasFailed()) {
    error = "corrupt compact file: " + stream.Failure();
  } else if (LUMKEPnullReports().count != reportsBefore) {
    error = "corrupt compact file: a record this library does not write, at item byte " +
            std::to_string(stream.Position());
  } else {
    error = "corrupt compact file: an unusable rectangle or quantum, or data this library does not write, at item "
            "byte " + std::to_string(stream.Position());
  }
  return nullptr;
}

// The item lines of a listing without comment headings or indentation, for comparing what was read
// with what is written.
std::string ItemsOf(const std::string& listing) {
  std::istringstream lines(listing);
  std::string items;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t offsetEnd = line.find(' ');
    const std::size_t itemStart = line.find_first_not_of(' ', offsetEnd);
    if (offsetEnd == 0 || itemStart == std::string::npos || line[itemStart] == '[') continue;
    items += line.substr(0, offsetEnd) + " " + line.substr(itemStart) + "\n";
  }
  return items;
}

}  // namespace

unsigned char LUMCompactFile::Write(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                                    const char* path, std::string& error) {
  if (!root.IsValid()) {
    error = "the function is not valid: its rectangle, quantum or tree is unusable";
    return 0;
  }
  const long reportsBefore = LUMKEPnullReports().count;
  LUMMathStream stream;
  root.StreamCompact(previous, stream);
  if (stream.HasFailed() || LUMKEPnullReports().count != reportsBefore) {
    error = stream.HasFailed() ? stream.Failure()
                               : "the function cannot be written: a coefficient is not finite or holds 2^31 quanta or "
                                 "more, or a tree is deeper than " +
                                     std::to_string(LUMCompactFunctionImp::kLargestTreeDepth) + " levels";
    return 0;
  }
  const std::vector<unsigned char> image = stream.FileImage();
  const std::error_code failure = cf::write_file_atomically(path, image.data(), image.size());
  if (failure) error = std::string("cannot write ") + path + ": " + failure.message();
  return !failure;
}

LUMCompactFunctionImp* LUMCompactFile::Read(const char* path, const LUMCompactFunctionImp* previous,
                                            std::string& error) {
  std::vector<unsigned char> image;
  if (!ReadImage(path, image, error)) return nullptr;
  LUMMathStream stream(image.data(), image.size(), LUMMathStream::Source::FileImage);
  return ReadRoot(image, previous, stream, error).release();
}

unsigned char LUMCompactFile::List(const char* path, const LUMCompactFunctionImp* previous, std::string& listing,
                                   std::string& error) {
  std::vector<unsigned char> image;
  if (!ReadImage(path, image, error)) return 0;
  LUMMathStream reader(image.data(), image.size(), LUMMathStream::Source::FileImage);
  reader._CommentFlag = 1;
  reader.KeepListing(1);
  const OwnedRoot root = ReadRoot(image, previous, reader, error);
  if (root == nullptr) return 0;
  // Readers see no comments; the writer's headings come from writing the function again, which is
  // faithful only if it gives the very items that were read.
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  root->StreamCompact(previous, writer);
  if (ItemsOf(writer.Listing()) != ItemsOf(reader.Listing())) {
    error = "the file reads back but is not in the form this library writes, so it has no listing";
    return 0;
  }
  listing = writer.Listing();
  return 1;
}
