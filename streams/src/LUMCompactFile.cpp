#include "LUMCompactFile.h"

#include <new>
#include <sstream>

#include "CompactFileIO.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMError.h"
#include "LUMMathStream.h"

namespace {

using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// The whole file at path, read with one open; false with error set when it cannot be read.
bool ReadImage(const char* path, std::vector<unsigned char>& image, std::string& error) {
  const std::error_code failure = cf::read_file(path, cf::largest_stored_file_bytes, image);
  if (failure) error = std::string("cannot read ") + path + ": " + failure.message();
  return !failure;
}

// Reads one function from stream into root; kStreamSuccess only when it is valid and the stream
// holds nothing more.
int DecodeStream(LUMMathStream& stream, const LUMCompactFunctionImp* previous, OwnedRoot& root, std::string& error) {
  if (stream.HasFailed()) {  // the file header
    error = stream.Failure();
    return LUMCompactFunctionImp::kStreamFailed;
  }
  OwnedRoot read(new LUMCompactFunctionImp());
  int result = LUMCompactFunctionImp::kStreamNoMemory;
  try {
    result = read->UnStreamCompactResult(previous, stream);
  } catch (const LUMException&) {  // a node that could not be allocated
  }
  if (result == LUMCompactFunctionImp::kStreamSuccess && !stream.AtEnd()) result = kCompactBitFileTrailingData;
  if (result == LUMCompactFunctionImp::kStreamSuccess) {
    root = std::move(read);
    return result;
  }
  const std::string reason =
      result == LUMCompactFunctionImp::kStreamFailed ? stream.Failure() : LUMCompactBitFileMessage(result);
  error = "corrupt compact file: " + reason + ", at item byte " + std::to_string(stream.Position());
  return result;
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

int LUMCompactFile::Encode(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                           std::vector<unsigned char>& image, std::string& error) {
  int result = LUMCompactMemoryStreamBits::kOutOfMemory;
  try {
    LUMMathStream stream;
    result = root.StreamCompactResult(previous, stream);
    if (result == LUMCompactFunctionImp::kStreamSuccess) image = stream.FileImage();
  } catch (const std::bad_alloc&) {
    result = LUMCompactMemoryStreamBits::kOutOfMemory;
  }
  if (result != LUMCompactFunctionImp::kStreamSuccess) {
    error = std::string("the function cannot be written: ") + LUMCompactBitFileMessage(result);
  }
  return result;
}

int LUMCompactFile::Decode(const unsigned char* data, std::size_t size, const LUMCompactFunctionImp* previous,
                           OwnedRoot& root, std::string& error) {
  try {
    LUMMathStream stream(data, size, LUMMathStream::Source::FileImage);
    return DecodeStream(stream, previous, root, error);
  } catch (const std::bad_alloc&) {
    error = LUMCompactBitFileMessage(LUMCompactMemoryStreamBits::kOutOfMemory);
    return LUMCompactMemoryStreamBits::kOutOfMemory;
  }
}

unsigned char LUMCompactFile::Write(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous,
                                    const char* path, std::string& error) {
  std::vector<unsigned char> image;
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
  LUMMathStream reader(data, size, LUMMathStream::Source::FileImage);
  reader._CommentFlag = 1;
  reader.KeepListing(1);
  OwnedRoot root;
  if (DecodeStream(reader, previous, root, error) != LUMCompactFunctionImp::kStreamSuccess) return 0;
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
