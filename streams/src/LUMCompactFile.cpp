#include "LUMCompactFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "LUMCompactFunctionImp.h"
#include "LUMError.h"
#include "LUMMathStream.h"
#include "PartialPath.h"

namespace {

// Bits of the first two mask bytes that take the rectangle (corner mask, bits 3 and 2) or the quantum
// (edge mask, bit 2) from a previous function.
constexpr unsigned char rectangleFromPrevious = 0x0C;
constexpr unsigned char quantumFromPrevious = 0x04;

bool NeedsPrevious(const char* path) {
  LUMMathStream stream(path, LUMMathStream::Direction::Read);
  unsigned char cornerMask = 0;
  unsigned char edgeMask = 0;
  stream.ReadUChar(cornerMask, "");
  stream.ReadUChar(edgeMask, "");
  return !stream.HasFailed() && ((cornerMask & rectangleFromPrevious) != 0 || (edgeMask & quantumFromPrevious) != 0);
}

using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// Reads the file with stream; null with error set unless the whole file is one valid function.
OwnedRoot ReadRoot(const char* path, const LUMCompactFunctionImp* previous, LUMMathStream& stream,
                   std::string& error) {
  if (stream.HasFailed()) {
    error = stream.Failure();
    return nullptr;
  }
  if (previous == nullptr && NeedsPrevious(path)) {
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
  // Written beside its place and renamed over path only once complete, so that a failure leaves any
  // earlier file untouched.
  const std::string partialPath = PartialPathFor(path);
  const long reportsBefore = LUMKEPnullReports().count;
  LUMMathStream stream(partialPath.c_str(), LUMMathStream::Direction::Write);
  if (!stream.HasFailed()) root.StreamCompact(previous, stream);
  const bool reported = LUMKEPnullReports().count != reportsBefore;
  if (stream.Close() && !reported) {
    if (std::rename(partialPath.c_str(), path) == 0) return 1;
    error = std::string("cannot rename the written file into place: ") + std::strerror(errno);
  } else {
    error = reported ? "the function cannot be written: a coefficient is not finite or holds 2^31 quanta or more, "
                       "or a tree is deeper than " + std::to_string(LUMCompactFunctionImp::kLargestTreeDepth) +
                           " levels"
                     : stream.Failure();
  }
  std::remove(partialPath.c_str());
  return 0;
}

LUMCompactFunctionImp* LUMCompactFile::Read(const char* path, const LUMCompactFunctionImp* previous,
                                            std::string& error) {
  LUMMathStream stream(path, LUMMathStream::Direction::Read);
  return ReadRoot(path, previous, stream, error).release();
}

unsigned char LUMCompactFile::List(const char* path, const LUMCompactFunctionImp* previous, std::string& listing,
                                   std::string& error) {
  LUMMathStream reader(path, LUMMathStream::Direction::Read);
  reader._CommentFlag = 1;
  reader.KeepListing(1);
  const OwnedRoot root = ReadRoot(path, previous, reader, error);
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
