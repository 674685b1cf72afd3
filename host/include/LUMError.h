#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "LUMHostExport.h"

// An error of the platform. The platform raises it as an LUMException once the reporting module has
// supplied its source location through Raise.
class LUM_HOST_EXPORT LUMError {
 public:
  LUMError(const char* what, std::size_t size) : _What(what), _Size(size) {}
  virtual ~LUMError();

  // Raises the error as an LUMException carrying this error, its size and the given location.
  // The third argument is a flag word of the caller; no flag is defined yet.
  [[noreturn]] virtual void Raise(const char* file, int line, int flags);

  const char* What() const { return _What; }
  std::size_t Size() const { return _Size; }

 private:
  const char* _What;
  std::size_t _Size;
};

// The C++ exception the platform raises for an LUMError. It holds no allocated memory, so that it can
// be raised when none is left: the error's text and the file must be strings that live as long as the
// program (literals, as the module passes), and what() is cut at whatTextBytes - 1 characters.
class LUM_HOST_EXPORT LUMException : public std::exception {
 public:
  LUMException(const LUMError& error, const char* file, int line) noexcept;

  const char* what() const noexcept override { return _Text; }
  std::string ErrorText() const { return _ErrorText; }
  std::size_t Size() const { return _Size; }
  std::string File() const { return _File; }
  int Line() const { return _Line; }

  static constexpr std::size_t whatTextBytes = 512;

 private:
  const char* _ErrorText;
  std::size_t _Size;
  const char* _File;
  int _Line;
  char _Text[whatTextBytes];
};

// Reports that a required object is missing and returns to the caller. Every report is counted and
// the last one kept, per thread, so that tests can observe what one thread's calls reported; results
// are never decided from them (the operations return their own). The file is kept as the pointer
// given: a string that lives as long as the program (a literal), or null. Reporting allocates nothing.
LUM_HOST_EXPORT void LUMKEPnull(const char* file, int line);

struct LUMKEPnullTrace {
  long count = 0;        // reports on this thread since it started or since its last reset
  std::string lastFile;  // file of the last report ("" for a null file)
  int lastLine = 0;      // line of the last report
};
LUM_HOST_EXPORT LUMKEPnullTrace LUMKEPnullReports();
LUM_HOST_EXPORT void LUMKEPnullResetReports();

// The error for a failed request of size bytes. It lives in plain storage of the calling thread, so
// that reporting a lack of memory allocates nothing, not even a destructor's registration; the next
// call on the same thread reuses it.
LUM_HOST_EXPORT LUMError* LUMKEPNoMoreMemoryError(std::size_t size);

// Hands an error on for raising: returns it so that the caller can pass its own location to Raise.
// The file and line given here are the platform's own (the module passes a null file and 0).
LUM_HOST_EXPORT LUMError* LUMKEPThrowFunction(LUMError* error, const char* file, int line);
