#include "FormatNames.h"

#include <iterator>

namespace {

constexpr cf::Format namedFormats[] = {cf::Format::bits, cf::Format::compact};
constexpr const char* formatNames[] = {"bits", "compact"};
static_assert(std::size(namedFormats) == std::size(formatNames), "one name per format");

}  // namespace

const char* FormatName(cf::Format format) {
  for (std::size_t i = 0; i < std::size(namedFormats); ++i) {
    if (namedFormats[i] == format) return formatNames[i];
  }
  return "unknown";
}

std::optional<cf::Format> FormatNamed(const std::string& name) {
  for (std::size_t i = 0; i < std::size(namedFormats); ++i) {
    if (name == formatNames[i]) return namedFormats[i];
  }
  return std::nullopt;
}
