#include "LUMError.h"

#include <mutex>

namespace {

std::string DescribeError(const LUMError& error, const char* file, int line) {
  return std::string(error.What()) + " (" + std::to_string(error.Size()) + " bytes) at " +
         (file != nullptr ? file : "?") + ":" + std::to_string(line);
}

struct NullReports {
  std::mutex mutex;
  LUMKEPnullTrace trace;
};

NullReports& nullReports() {
  static NullReports reports;
  return reports;
}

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
  NullReports& reports = nullReports();
  std::lock_guard<std::mutex> lock(reports.mutex);
  ++reports.trace.count;
  reports.trace.lastFile = file != nullptr ? file : "";
  reports.trace.lastLine = line;
}

LUMKEPnullTrace LUMKEPnullReports() {
  NullReports& reports = nullReports();
  std::lock_guard<std::mutex> lock(reports.mutex);
  return reports.trace;
}

void LUMKEPnullResetReports() {
  NullReports& reports = nullReports();
  std::lock_guard<std::mutex> lock(reports.mutex);
  reports.trace = LUMKEPnullTrace{};
}

LUMError* LUMKEPNoMoreMemoryError(std::size_t size) {
  thread_local LUMError error("out of memory", 0);
  error = LUMError("out of memory", size);
  return &error;
}

LUMError* LUMKEPThrowFunction(LUMError* error, const char* /*file*/, int /*line*/) { return error; }
