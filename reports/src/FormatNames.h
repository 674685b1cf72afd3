#pragma once

#include <optional>
#include <string>

#include "CompactFormat.h"

// The names of the two stored formats, as the command line, the reports and Python spell them.

// "bits" or "compact"; "unknown" for a value outside cf::Format.
const char* FormatName(cf::Format format);

// The format of that name, or nothing.
std::optional<cf::Format> FormatNamed(const std::string& name);
