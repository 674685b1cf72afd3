#pragma once

#include <nlohmann/json.hpp>

#include <ostream>

class LUMCompactFunctionImp;

// What the compiled form of a function tells of it: its integral over the rectangle and its certified
// smallest and largest values with where they are reached.

// The keys "integral", "minimum" and "maximum" (each extremum {"value", "x", "y", "bound",
// "certified"}), or "compiled_error" when the function cannot be compiled.
void WriteCompiledJson(const LUMCompactFunctionImp& root, nlohmann::ordered_json& into);
// The same as report lines.
void PrintCompiledLines(const LUMCompactFunctionImp& root, std::ostream& out);
