#include "StoredFunction.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "LUMCompactBitFile.h"
#include "LUMCompactFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMError.h"
#include "LUMMathStream.h"
#include "UsageError.h"

namespace {

constexpr char bitFileTag[] = "CFBS";
constexpr std::size_t bitFileTagSize = sizeof bitFileTag - 1;
// Compact files begin with the tag "LUMMSTRM", the version byte and the mode byte.
constexpr std::size_t compactFileHeaderBytes = 10;
constexpr std::size_t longestTag = 8;

using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

OwnedRoot LoadRoot(const std::string& path, StoredFormat format) {
  if (format == StoredFormat::Bits) {
    OwnedRoot root(new LUMCompactFunctionImp());
    const int result = LUMCompactReadBitFile(path, *root);
    if (result != LUMCompactFunctionImp::kStreamSuccess) {
      throw UsageError(path + ": bad bit file: " + LUMCompactBitFileMessage(result));
    }
    return root;
  }
  std::string error;
  OwnedRoot root(LUMCompactFile::Read(path.c_str(), nullptr, error));
  if (root == nullptr) throw UsageError(path + ": " + error);
  return root;
}

}  // namespace

const char* FormatName(StoredFormat format) { return format == StoredFormat::Bits ? "bits" : "compact"; }

CLI::Option* AddFormatOption(CLI::App& command, const std::string& name, StoredFormat& format,
                             const std::string& description) {
  const std::vector<std::string> names = {FormatName(StoredFormat::Bits), FormatName(StoredFormat::Compact)};
  auto store = [&format](const std::string& given) {
    format = given == FormatName(StoredFormat::Bits) ? StoredFormat::Bits : StoredFormat::Compact;
  };
  return command.add_option_function<std::string>(name, store, description)->check(CLI::IsMember(names));
}

StoredFormat DetectStoredFormat(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw UsageError(path + ": cannot open: " + std::strerror(errno));
  unsigned char head[longestTag] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  const std::size_t size = static_cast<std::size_t>(file.gcount());
  if (file.bad()) throw UsageError(path + ": cannot read: " + std::strerror(errno));
  if (size >= bitFileTagSize && std::memcmp(head, bitFileTag, bitFileTagSize) == 0) return StoredFormat::Bits;
  if (LUMMathStream::HasFileTag(head, size)) return StoredFormat::Compact;
  throw UsageError(path +
                   ": not a compact function file: it begins with neither \"CFBS\" (bit file) nor "
                   "\"LUMMSTRM\" (compact file)");
}

StoredFunction LoadStoredFunction(const std::string& path) {
  const StoredFormat format = DetectStoredFormat(path);
  OwnedRoot root = LoadRoot(path, format);
  StoredFunction stored{std::make_unique<LUMCompactFunction>(root.get()), format};
  root.release();  // the function object holds it now
  return stored;
}

void SaveStoredFunction(const LUMCompactFunctionImp& root, const std::string& path, StoredFormat format) {
  if (format == StoredFormat::Bits) {
    const int result = LUMCompactWriteBitFile(root, path);
    if (result != LUMCompactFunctionImp::kStreamSuccess) {
      throw UsageError(path + ": cannot write the bit file: " + LUMCompactBitFileMessage(result));
    }
    return;
  }
  std::string error;
  if (!LUMCompactFile::Write(root, nullptr, path.c_str(), error)) {
    throw UsageError(path + ": cannot write the compact file: " + error);
  }
}

EncodedSize MeasureEncoding(const LUMCompactFunctionImp& root, StoredFormat format) {
  if (format == StoredFormat::Bits) {
    LUMCompactMemoryStreamBits stream;
    const int result = root.Stream(stream);
    if (result != LUMCompactFunctionImp::kStreamSuccess) {
      throw UsageError(std::string("the function has no bit encoding: ") + LUMCompactBitFileMessage(result));
    }
    return {stream.Doubles().size() * 64 + stream.BitCount(), LUMCompactEncodeBitContainer(stream).size()};
  }
  const long reportsBefore = LUMKEPnullReports().count;
  LUMMathStream stream;
  root.StreamCompact(nullptr, stream);
  if (stream.HasFailed() || LUMKEPnullReports().count != reportsBefore) {
    throw UsageError("the function has no compact encoding: " +
                     (stream.HasFailed() ? stream.Failure() : std::string("a coefficient or tree has no place in it")));
  }
  return {stream.Bytes().size() * 8, compactFileHeaderBytes + stream.Bytes().size()};
}
