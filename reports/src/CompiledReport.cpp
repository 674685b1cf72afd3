#include "CompiledReport.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "CompactCompiled.h"
#include "Numbers.h"

namespace {

// The compiled form, or nothing with the reason in `why`.
std::optional<cf::CompiledCells> Compiled(const LUMCompactFunctionImp& root, std::string& why) {
  try {
    return cf::CompiledCells(root);
  } catch (const std::length_error& error) {
    why = error.what();
    return std::nullopt;
  }
}

void WriteExtremum(const cf::Extremum& e, nlohmann::ordered_json& into) {
  into["value"] = e.value;
  into["x"] = e.x;
  into["y"] = e.y;
  into["bound"] = e.bound;
  into["certified"] = e.certified;
}

std::string ExtremumLine(const cf::Extremum& e, const char* side) {
  return ExactNumber(e.value) + " at (" + ExactNumber(e.x) + ", " + ExactNumber(e.y) + "), certified " + side + " " +
         ExactNumber(e.bound) + (e.certified ? "" : " (not within the tolerance: the search stopped at its limit)");
}

}  // namespace

void WriteCompiledJson(const LUMCompactFunctionImp& root, nlohmann::ordered_json& into) {
  std::string why;
  const std::optional<cf::CompiledCells> cells = Compiled(root, why);
  if (!cells) {
    into["compiled_error"] = why;
    return;
  }
  into["integral"] = cells->integrate(cells->rect());
  WriteExtremum(cells->minimum(cells->rect()), into["minimum"]);
  WriteExtremum(cells->maximum(cells->rect()), into["maximum"]);
}

void PrintCompiledLines(const LUMCompactFunctionImp& root, std::ostream& out) {
  std::string why;
  const std::optional<cf::CompiledCells> cells = Compiled(root, why);
  if (!cells) {
    out << "integral       not available: " << why << "\n";
    return;
  }
  out << "integral       " << ExactNumber(cells->integrate(cells->rect())) << " (over the rectangle)\n";
  out << "minimum        " << ExtremumLine(cells->minimum(cells->rect()), ">=") << "\n";
  out << "maximum        " << ExtremumLine(cells->maximum(cells->rect()), "<=") << "\n";
}
