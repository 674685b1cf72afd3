#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "LUMCompactFunction.h"
#include "StoredFunctionCodec.h"
#include "cf/Function.h"

class LUMCompactFunctionImp;
namespace CLI {
class App;
class Option;
}  // namespace CLI

#include "FormatNames.h"

// The two file formats of a stored compact function, told apart by a file's own first bytes.
using cf::Format;

// Registers an option taking "bits" or "compact" into format.
CLI::Option* AddFormatOption(CLI::App& command, const std::string& name, Format& format,
                             const std::string& description);

struct StoredFunction {
  cf::Function function;
  Format format;
  std::size_t fileBytes;  // the size of what was read
};

// The whole of the file at path ("-" for the standard input), read with one open so that pipes and
// FIFOs work, up to the size limit of stored functions. Throws DataError naming the path and the
// system's reason when it cannot be read.
std::vector<unsigned char> ReadStoredBytes(const std::string& path);

// The format of bytes read from path, from their first bytes. Throws DataError naming the path when
// they begin with neither tag.
Format DetectStoredFormat(const std::string& path, const std::vector<unsigned char>& bytes);

// Reads the function stored at path in either format. Throws DataError with one line naming the path
// when the file cannot be read, is of neither format, or is truncated or damaged.
StoredFunction LoadStoredFunction(const std::string& path);

// The path that stands for the standard input (reading) or output (writing).
constexpr char standardStream[] = "-";

// Writes the function's stored form (cf::Function::to_bytes) to path in format through
// cf::write_file_atomically ("-" for the standard output) and returns the number of bytes written.
// Throws DataError naming the path and the reason when that fails; the earlier file is then
// untouched.
std::size_t SaveStoredFunction(const cf::Function& function, const std::string& path, Format format);
// The two steps of SaveStoredFunction, for a command that has more to prepare between them: the
// file image (DataError naming path when the function has no encoding in format), then the write.
std::vector<unsigned char> StoredImageOf(const cf::Function& function, const std::string& path, Format format);
void WriteStoredImage(const std::vector<unsigned char>& image, const std::string& path);

// A function object of the fixed classes with a copy of the function's tree, for their interfaces:
// it owns the copy alone, so that the owner count of the function's own tree never changes.
std::unique_ptr<LUMCompactFunction> PlatformCopy(const cf::Function& function);
