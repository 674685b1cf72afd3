#pragma once

#include <string>
#include <system_error>
#include <type_traits>

#include "cf/Export.h"

namespace cf {

// Every failure of the facade's own, one code each, with the text std::error_code::message gives
// (the texts are in Error.cpp). Codes are numbered from 1 in the order listed; a new code goes at the
// end of the list, so that the numbers already given never change. Failures of the file system are
// not listed: they reach the caller as their errno in std::system_category, so that the system's own
// code and text are kept.
enum class errc {
  success = 0,  // an error_code of 0 is no error, so the failures start at 1
  bad_rectangle,
  bad_tolerance,
  out_of_memory,
  unknown_format,
  unsupported_version,
  bad_container,
  truncated,
  trailing_data,
  bad_domain,
  tree_too_deep,
  corrupt_data,
  needs_previous,
  unstorable,
  invalid_function,
  not_regular_file,
  non_finite_sample,
  coefficient_too_large,
};

// The category of every cf::errc; its name is "cf".
CF_EXPORT const std::error_category& category() noexcept;

inline std::error_code make_error_code(errc code) noexcept { return {static_cast<int>(code), category()}; }

}  // namespace cf

template <>
struct std::is_error_code_enum<cf::errc> : std::true_type {};
