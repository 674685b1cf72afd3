/*
 * Moves compact functions between memory and their stored forms. Loading reads the bytes, detects
 * the format, then decodes; saving encodes the whole image before the write begins, so an encoding
 * failure never reaches the target file. Failures become DataError with the path in front, except
 * running out of memory while encoding.
 */
#include "StoredFunction.h"

#include <CLI/CLI.hpp>

#include <new>
#include <utility>
#include <vector>

#include "CompactFileIO.h"
#include "LUMCompactFunctionImp.h"
#include "StoredFunctionCodec.h"
#include "UsageError.h"

namespace {

using Bytes = std::vector<unsigned char>;

}  // namespace

CLI::Option* AddFormatOption(CLI::App& command, const std::string& name, Format& format,
                             const std::string& description) {
  std::vector<std::string> names;
  for (const cf::NamedFormat& known : cf::kFormatNames) names.push_back(known.name);
  // The callback runs during parsing, after this function has returned, so the caller's format
  // must still exist then. An unknown name would leave it unchanged.
  auto store = [&format](const std::string& given) { format = FormatNamed(given).value_or(format); };
  return command.add_option_function<std::string>(name, store, description)->check(CLI::IsMember(names));
}

Bytes ReadStoredBytes(const std::string& path) {
  Bytes bytes;
  const std::error_code error = cf::read_file(path, cf::largest_stored_file_bytes, bytes);
  if (error) throw DataError(path + ": cannot read: " + error.message());
  return bytes;
}

Format DetectStoredFormat(const std::string& path, const Bytes& bytes) {
  Format format = Format::bits;
  const cf::CodecResult status = cf::stored_format_of(bytes.data(), bytes.size(), format);
  if (!status.ok()) throw DataError(path + ": " + status.message());
  return format;
}

StoredFunction LoadStoredFunction(const std::string& path) {
  // Detection and decoding share this one buffer, because a pipe cannot be read a second time.
  const Bytes bytes = ReadStoredBytes(path);
  const Format format = DetectStoredFormat(path, bytes);
  cf::Result<cf::Function> function = cf::from_bytes(bytes);
  if (!function) throw DataError(path + ": " + function.message());
  return {std::move(*function), format, bytes.size()};
}

std::size_t SaveStoredFunction(const cf::Function& function, const std::string& path, Format format) {
  const std::vector<unsigned char> image = StoredImageOf(function, path, format);
  WriteStoredImage(image, path);
  return image.size();
}

std::vector<unsigned char> StoredImageOf(const cf::Function& function, const std::string& path, Format format) {
  cf::Result<std::vector<unsigned char>> bytes = function.to_bytes(format);
  if (!bytes) {
    // Lack of memory says nothing about the file, so it is kept apart from DataError.
    if (bytes.error() == cf::errc::out_of_memory) throw std::bad_alloc();
    throw DataError(path + ": cannot write the " + FormatName(format) + " file: " + bytes.error().message());
  }
  return std::move(*bytes);
}

void WriteStoredImage(const std::vector<unsigned char>& image, const std::string& path) {
  const std::error_code failure = cf::write_file_atomically(path, image.data(), image.size());
  if (failure) throw DataError(path + ": cannot write: " + failure.message());
}

std::unique_ptr<LUMCompactFunction> PlatformCopy(const cf::Function& function) {
  // root owns the copied tree until the function object exists, so an exception in between frees
  // it. Without the later release, the tree would be deleted on return while the function object
  // still holds it.
  auto root = std::make_unique<LUMCompactFunctionImp>(function.root());
  auto copy = std::make_unique<LUMCompactFunction>(root.get());
  root.release();  // the function object holds it now
  return copy;
}
