/*
 * Wraps the cf name lookups, turning a failed one into an empty optional.
 */
#include "FormatNames.h"

const char* FormatName(cf::Format format) { return cf::NameOf(format); }

std::optional<cf::Format> FormatNamed(const std::string& name) {
  cf::Format format;
  if (!cf::FormatNamed(name.c_str(), format)) return std::nullopt;
  return format;
}
