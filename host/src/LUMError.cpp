#include "LUMError.h"

#include <string>

namespace {

std::string DescribeError(const LUMError& error, const char* file, int line) {
  return std::string(error.What()) + " (" + std::to_string(error.Size()) + " bytes) at " +
         (file != nullptr ? file : "?") + ":" + std::to_string(line);
}

// Each thread sees its own reports only, so that no thread's outcome shows in another's.
thread_local LUMKEPnullTrace nullReports;

}  // namespace

LUMError::~LUMError() = default;

void LUMError::Raise(const char* file, int line, int /*flags*/) { throw LUMException(*this, file, line); }

LUMException::LUMException(const LUMError& error, const char* file, int line)
    : std::runtime_error(DescribeError(error, file, line)),
      _ErrorText(error.What()),
      _Size(error.Size()),
      _File(file != nullptr ? file : ""),
      _Line(line) {}

void LUMKEPnull(const char* file, int line) {
  ++nullReports.count;
  nullReports.lastFile = file != nullptr ? file : "";
  nullReports.lastLine = line;
}

LUMKEPnullTrace LUMKEPnullReports() { return nullReports; }

void LUMKEPnullResetReports() { nullReports = LUMKEPnullTrace{}; }

LUMError* LUMKEPNoMoreMemoryError(std::size_t size) {
  thread_local LUMError error("out of memory", 0);
  error = LUMError("out of memory", size);
  return &error;
}

LUMError* LUMKEPThrowFunction(LUMError* error, const char* /*file*/, int /*line*/) { return error; }
