#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

#include "cf/Compiled.h"
#include "cf/Function.h"

// The compiled form of f, or nothing with the reason in `why` when f cannot be compiled; a lack of
// memory throws std::bad_alloc.
std::optional<cf::CompiledFunction> CompiledOrWhyNot(const cf::Function& f, std::string& why);

// What the compiled form of a function tells of it: its integral over the rectangle and its certified
// smallest and largest values with where they are reached.

// The keys "integral", "minimum" and "maximum" (each extremum {"value", "x", "y", "bound",
// "certified"}), or "compiled_error" when the function cannot be compiled.
void WriteCompiledJson(const cf::Function& f, nlohmann::ordered_json& into);
// The same as report lines.
void PrintCompiledLines(const cf::Function& f, std::ostream& out);
