/*
 * Compiles a function and reports its integral and extrema over its own rectangle, as JSON keys or
 * as text lines. Both writers start from CompiledOrWhyNot; when it gives nothing, they write the
 * reason alone and stop. Each call compiles afresh and keeps nothing.
 */
#include "CompiledReport.h"

#include <new>
#include <string>

#include "Numbers.h"

std::optional<cf::CompiledFunction> CompiledOrWhyNot(const cf::Function& f, std::string& why) {
  cf::Result<cf::CompiledFunction> compiled = cf::compile(f);
  if (compiled) return std::move(*compiled);
  // Running out of memory says nothing about f, so it leaves as an exception and never appears in
  // a report as f's own reason.
  if (compiled.error() == cf::errc::out_of_memory) throw std::bad_alloc();
  why = compiled.detail();
  return std::nullopt;
}

namespace {

void WriteExtremum(const cf::Extremum& e, nlohmann::ordered_json& into) {
  into["value"] = e.value;
  into["x"] = e.x;
  into["y"] = e.y;
  into["bound"] = e.bound;
  into["certified"] = e.certified;
}

// side is the relation of the extremum to its bound: ">=" for a minimum, whose bound lies at or
// below it, "<=" for a maximum.
std::string ExtremumLine(const cf::Extremum& e, const char* side) {
  return ExactNumber(e.value) + " at (" + ExactNumber(e.x) + ", " + ExactNumber(e.y) + "), certified " + side + " " +
         ExactNumber(e.bound) + (e.certified ? "" : " (not within the tolerance: the search stopped at its limit)");
}

}  // namespace

void WriteCompiledJson(const cf::Function& f, nlohmann::ordered_json& into) {
  std::string why;
  const std::optional<cf::CompiledFunction> cells = CompiledOrWhyNot(f, why);
  // why holds a reason only on this path; after a successful compile it is still empty.
  if (!cells) {
    into["compiled_error"] = why;
    return;
  }
  into["integral"] = cells->integrate(cells->rect());
  WriteExtremum(cells->minimum(cells->rect()), into["minimum"]);
  WriteExtremum(cells->maximum(cells->rect()), into["maximum"]);
}

void PrintCompiledLines(const cf::Function& f, std::ostream& out) {
  std::string why;
  const std::optional<cf::CompiledFunction> cells = CompiledOrWhyNot(f, why);
  if (!cells) {
    out << "integral       not available: " << why << "\n";
    return;
  }
  out << "integral       " << ExactNumber(cells->integrate(cells->rect())) << " (over the rectangle)\n";
  out << "minimum        " << ExtremumLine(cells->minimum(cells->rect()), ">=") << "\n";
  out << "maximum        " << ExtremumLine(cells->maximum(cells->rect()), "<=") << "\n";
}
