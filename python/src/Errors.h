#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "cf/Result.h"

// Failures as the module raises them.

// Stored data that no reader accepts; raised as compactfunction.FormatError, a ValueError.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Adds FormatError to the module.
void bind_errors(pybind11::module_& m);

// Raises the failure as Python's exception for it: OSError (the subclass for its errno) for the file
// system and destinations that are not regular files, FormatError for damaged data, MemoryError, else
// ValueError. line is the failure's text (cf::Result::message); a path names the file involved.
[[noreturn]] void RaiseFailure(const std::error_code& error, const std::string& line, const std::string& path = {});

template <class T>
T Unwrapped(cf::Result<T> result, const std::string& path = {}) {
  if (!result) RaiseFailure(result.error(), result.message(), path);
  return std::move(*result);
}

inline void Unwrapped(const cf::Result<void>& result, const std::string& path) {
  if (!result) RaiseFailure(result.error(), result.message(), path);
}

// A str or os.PathLike as the path the library takes; a NUL in it is refused as open() refuses it.
std::string PathOf(const pybind11::object& path);
