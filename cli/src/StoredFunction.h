#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "LUMCompactFunction.h"

class LUMCompactFunctionImp;
namespace CLI {
class App;
class Option;
}  // namespace CLI

// The two file formats of a stored compact function. A file's own tag tells them apart: bit files
// begin with "CFBS", compact files with the mathematics-stream tag "LUMMSTRM".
enum class StoredFormat { Bits, Compact };

// "bits" or "compact", as on the command line and in reports.
const char* FormatName(StoredFormat format);

// Registers an option taking "bits" or "compact" into format.
CLI::Option* AddFormatOption(CLI::App& command, const std::string& name, StoredFormat& format,
                             const std::string& description);

struct StoredFunction {
  std::unique_ptr<LUMCompactFunction> function;  // holds a valid root
  StoredFormat format;
};

// The format of the file at path, from its first bytes. Throws UsageError naming the path when the
// file cannot be read or begins with neither tag.
StoredFormat DetectStoredFormat(const std::string& path);

// Reads the function stored at path in either format. Throws UsageError with one line naming the path
// when the file cannot be read, is of neither format, or is truncated or damaged.
StoredFunction LoadStoredFunction(const std::string& path);

// Writes root to path in format. Throws UsageError naming the path when that fails; a failed write
// leaves no partial file behind.
void SaveStoredFunction(const LUMCompactFunctionImp& root, const std::string& path, StoredFormat format);

// The size of one encoding of a function.
struct EncodedSize {
  std::size_t dataBits;   // the encoded function, without the file's own framing
  std::size_t fileBytes;  // the whole file
};

// The size of root in format, encoded in memory. Throws UsageError when the function has no
// encoding in that format.
EncodedSize MeasureEncoding(const LUMCompactFunctionImp& root, StoredFormat format);
