#include "LUMError.h"

#include <cstdio>
#include <new>

namespace {

// Each thread sees its own reports only, so that no thread's outcome shows in another's. Plain data:
// a thread-local object with a destructor would have the C library allocate to register it, and
// abort when it cannot.
struct NullReports {
  long count;
  const char* lastFile;
  int lastLine;
};
thread_local NullReports nullReports = {0, nullptr, 0};

}  // namespace

LUMError::~LUMError() = default;

void LUMError::Raise(const char* file, int line, int /*flags*/) { throw LUMException(*this, file, line); }

LUMException::LUMException(const LUMError& error, const char* file, int line) noexcept
    : _ErrorText(error.What()), _Size(error.Size()), _File(file != nullptr ? file : ""), _Line(line) {
  std::snprintf(_Text, sizeof _Text, "%s (%zu bytes) at %s:%d", _ErrorText, _Size, file != nullptr ? file : "?", _Line);
}

void LUMKEPnull(const char* file, int line) {
  ++nullReports.count;
  nullReports.lastFile = file;
  nullReports.lastLine = line;
}

LUMKEPnullTrace LUMKEPnullReports() {
  LUMKEPnullTrace trace;
  trace.count = nullReports.count;
  trace.lastFile = nullReports.lastFile != nullptr ? nullReports.lastFile : "";
  trace.lastLine = nullReports.lastLine;
  return trace;
}

void LUMKEPnullResetReports() { nullReports = {0, nullptr, 0}; }

LUMError* LUMKEPNoMoreMemoryError(std::size_t size) {
  // Never destroyed: LUMError owns nothing, and a thread-local object with a destructor would have
  // the C library allocate to register it.
  alignas(LUMError) thread_local unsigned char storage[sizeof(LUMError)];
  return new (storage) LUMError("out of memory", size);
}

LUMError* LUMKEPThrowFunction(LUMError* error, const char* /*file*/, int /*line*/) { return error; }
