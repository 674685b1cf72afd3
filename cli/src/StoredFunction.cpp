#include "StoredFunction.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <vector>

#include "CompactFileIO.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMMathStream.h"
#include "UsageError.h"

namespace {

using Bytes = std::vector<unsigned char>;
using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

OwnedRoot DecodeRoot(const std::string& path, const Bytes& bytes, StoredFormat format) {
  if (format == StoredFormat::Bits) {
    OwnedRoot root(new LUMCompactFunctionImp());
    const int result = LUMCompactLoadBitContainer(bytes.data(), bytes.size(), *root);
    if (result != LUMCompactFunctionImp::kStreamSuccess) {
      throw DataError(path + ": bad bit file: " + LUMCompactBitFileMessage(result));
    }
    return root;
  }
  OwnedRoot root;
  std::string error;
  if (LUMCompactFile::Decode(bytes.data(), bytes.size(), nullptr, root, error) != LUMCompactFunctionImp::kStreamSuccess) {
    throw DataError(path + ": " + error);
  }
  return root;
}

// A function in format as the file holds it, with the size of its data alone; or the result that
// says why it has no such encoding.
struct Encoding {
  Bytes file;
  std::size_t dataBits = 0;
};

int Encode(const LUMCompactFunctionImp& root, StoredFormat format, Encoding& encoding, std::string& error) {
  if (format == StoredFormat::Bits) {
    LUMCompactMemoryStreamBits stream;
    const int result = root.Stream(stream);
    if (result != LUMCompactFunctionImp::kStreamSuccess) {
      error = LUMCompactBitFileMessage(result);
      return result;
    }
    encoding.file = LUMCompactEncodeBitContainer(stream);
    encoding.dataBits = stream.Doubles().size() * 64 + stream.BitCount();
    return result;
  }
  const int result = LUMCompactFile::Encode(root, nullptr, encoding.file, error);
  if (result == LUMCompactFunctionImp::kStreamSuccess) {
    encoding.dataBits = (encoding.file.size() - LUMMathStream::kFileHeaderSize) * 8;
  }
  return result;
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

Bytes ReadStoredBytes(const std::string& path) {
  Bytes bytes;
  const std::error_code error = cf::read_file(path, cf::largest_stored_file_bytes, bytes);
  if (error) throw DataError(path + ": cannot read: " + error.message());
  return bytes;
}

StoredFormat DetectStoredFormat(const std::string& path, const Bytes& bytes) {
  if (LUMCompactHasBitContainerTag(bytes.data(), bytes.size())) return StoredFormat::Bits;
  if (LUMMathStream::HasFileTag(bytes.data(), bytes.size())) return StoredFormat::Compact;
  throw DataError(path +
                   ": not a compact function file: it begins with neither \"CFBS\" (bit file) nor "
                   "\"LUMMSTRM\" (compact file)");
}

StoredFunction LoadStoredFunction(const std::string& path) {
  const Bytes bytes = ReadStoredBytes(path);
  const StoredFormat format = DetectStoredFormat(path, bytes);
  OwnedRoot root = DecodeRoot(path, bytes, format);
  StoredFunction stored{std::make_unique<LUMCompactFunction>(root.get()), format, bytes.size()};
  root.release();  // the function object holds it now
  return stored;
}

std::size_t SaveStoredFunction(const LUMCompactFunctionImp& root, const std::string& path, StoredFormat format) {
  Encoding encoding;
  std::string error;
  if (Encode(root, format, encoding, error) != LUMCompactFunctionImp::kStreamSuccess) {
    throw DataError(path + ": cannot write the " + FormatName(format) + " file: " + error);
  }
  const std::error_code failure = cf::write_file_atomically(path, encoding.file.data(), encoding.file.size());
  if (failure) throw DataError(path + ": cannot write: " + failure.message());
  return encoding.file.size();
}

EncodedSize MeasureEncoding(const LUMCompactFunctionImp& root, StoredFormat format) {
  Encoding encoding;
  std::string error;
  if (Encode(root, format, encoding, error) != LUMCompactFunctionImp::kStreamSuccess) {
    throw DataError(std::string("the function has no ") + FormatName(format) + " encoding: " + error);
  }
  return {encoding.dataBits, encoding.file.size()};
}
