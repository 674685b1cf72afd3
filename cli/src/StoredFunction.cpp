#include "StoredFunction.h"

#include <CLI/CLI.hpp>

#include <new>
#include <vector>

#include "CompactFileIO.h"
#include "LUMCompactFunctionImp.h"
#include "UsageError.h"

namespace {

using Bytes = std::vector<unsigned char>;

cf::StoredImage Encoded(const LUMCompactFunctionImp& root, Format format, const std::string& failure) {
  cf::StoredImage image;
  const cf::CodecResult status = cf::encode_function(root, format, image);
  if (!status.ok()) throw DataError(failure + status.message());
  return image;
}

}  // namespace

const char* FormatName(Format format) { return cf::NameOf(format); }

CLI::Option* AddFormatOption(CLI::App& command, const std::string& name, Format& format,
                             const std::string& description) {
  std::vector<std::string> names;
  for (const cf::FormatName& known : cf::kFormatNames) names.push_back(known.name);
  auto store = [&format](const std::string& given) { cf::FormatNamed(given.c_str(), format); };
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
  const Bytes bytes = ReadStoredBytes(path);
  const Format format = DetectStoredFormat(path, bytes);
  std::unique_ptr<LUMCompactFunctionImp> root;
  const cf::CodecResult status = cf::decode_function(bytes.data(), bytes.size(), root);
  if (!status.ok()) throw DataError(path + ": " + status.message());
  StoredFunction stored{std::make_unique<LUMCompactFunction>(root.get()), format, bytes.size()};
  root.release();  // the function object holds it now
  return stored;
}

std::size_t SaveStoredFunction(const cf::Function& function, const std::string& path, Format format) {
  const std::vector<unsigned char> image = StoredImageOf(function, path, format);
  WriteStoredImage(image, path);
  return image.size();
}

std::vector<unsigned char> StoredImageOf(const cf::Function& function, const std::string& path, Format format) {
  cf::Result<std::vector<unsigned char>> bytes = function.to_bytes(format);
  if (!bytes) {
    if (bytes.error() == cf::errc::out_of_memory) throw std::bad_alloc();
    throw DataError(path + ": cannot write the " + FormatName(format) + " file: " + bytes.error().message());
  }
  return std::move(*bytes);
}

void WriteStoredImage(const std::vector<unsigned char>& image, const std::string& path) {
  const std::error_code failure = cf::write_file_atomically(path, image.data(), image.size());
  if (failure) throw DataError(path + ": cannot write: " + failure.message());
}

cf::Function AsFunction(const StoredFunction& stored) {
  cf::Result<cf::Function> function = cf::adopt(std::make_unique<LUMCompactFunctionImp>(*stored.function->GetImp()));
  if (!function) throw std::bad_alloc();  // a valid root is refused only for lack of memory
  return std::move(*function);
}

EncodedSize MeasureEncoding(const LUMCompactFunctionImp& root, Format format) {
  const cf::StoredImage image =
      Encoded(root, format, std::string("the function has no ") + FormatName(format) + " encoding: ");
  return {image.data_bits, image.bytes.size()};
}
