/*
 * Turns one approximation run into aligned text or a JSON document, both drawn from the same
 * ApproximationReport. Each form has a helper for the three errors (value, df/dx, df/dy), called
 * once for the function in memory and once for the stored one. The report holds plain pointers to
 * the approximation and the function's description, so both must be set and must outlive the call.
 */
#include "Report.h"

#include <string>

#include "ApproximationOptions.h"

namespace {

// The callers pad name to 13 characters; with the two-space indent the text starts after 15, where
// the values of unindented lines such as "tolerance" start too.
std::string ErrorLine(const char* name, const cf::LargestError& e) {
  return std::string("  ") + name + "max error " + ShortNumber(e.error) + " at (" + ShortNumber(e.x) + ", " +
         ShortNumber(e.y) + ")\n";
}

void WriteErrorJson(const cf::LargestError& e, nlohmann::ordered_json& into) {
  MakeObject(into);
  into["max_error"] = e.error;
  into["x"] = e.x;
  into["y"] = e.y;
}

}  // namespace

void PrintErrorLines(const cf::ErrorCheck& check, std::ostream& out) {
  out << ErrorLine("value        ", check.value) << ErrorLine("df/dx        ", check.dx)
      << ErrorLine("df/dy        ", check.dy);
}

// Adds its three keys beside those that into already holds, so in ToJson they sit next to "grid"
// and "points".
void WriteErrorsJson(const cf::ErrorCheck& check, nlohmann::ordered_json& into) {
  WriteErrorJson(check.value, into["value"]);
  WriteErrorJson(check.dx, into["dx"]);
  WriteErrorJson(check.dy, into["dy"]);
}

void PrintTreeLines(const TreeSummary& tree, std::ostream& out) {
  out << "nodes          " << tree.totalNodes << ":";
  for (std::size_t i = 0; i < tree.slots.size(); ++i) {
    out << (i == 0 ? " " : ", ") << TreeSummary::slotNames[i] << " " << tree.slots[i].nodes;
  }
  out << "\ndeepest level ";
  // Levels are listed from firstRefinementSlot on, so the separator test compares with that index;
  // a test against 0 would put a comma before the first entry.
  for (std::size_t i = TreeSummary::firstRefinementSlot; i < tree.slots.size(); ++i) {
    out << (i == TreeSummary::firstRefinementSlot ? " " : ", ") << TreeSummary::slotNames[i] << " "
        << tree.slots[i].deepestLevel;
  }
  out << "\n";
}

std::string RectangleText(const cf::Rect& r) {
  return "[" + ShortNumber(r.xmin) + ", " + ShortNumber(r.xmax) + "] x [" + ShortNumber(r.ymin) + ", " +
         ShortNumber(r.ymax) + "]";
}

void PrintText(const ApproximationReport& r, std::ostream& out) {
  const cf::ApproximationReport& a = *r.approximation;
  const nlohmann::ordered_json& f = *r.function;
  out << "function       f(x, y) = " << f.value("f", "") << "\n";
  // The "fx" key alone decides whether the derivatives line appears; the other keys print as empty
  // text when absent.
  if (f.contains("fx")) {
    out << "  derivatives  " << f.value("derivatives", "") << ": df/dx = " << f.value("fx", "")
        << ", df/dy = " << f.value("fy", "") << ", d2f/dxdy = " << f.value("fxy", "") << "\n";
  }
  out << "rectangle      " << RectangleText(r.rectangle) << "\n";
  out << "tolerance      " << ShortNumber(a.tolerance) << "\n";
  PrintTreeLines(r.tree, out);
  out << "examined       " << a.examined << " refinement nodes\n";
  out << "host evals     " << a.host_evaluations << "\n";
  out << "build time     " << ShortNumber(a.seconds) << " s\n";
  if (a.depth_limited()) {
    out << "depth limit    " << a.engine.depthLimitedNodes << " significant nodes below level 12 left out, the "
        << "heaviest at (" << ShortNumber(a.engine.depthLimitX) << ", " << ShortNumber(a.engine.depthLimitY) << ")\n";
  }
  out << "check          " << a.in_memory.grid << " x " << a.in_memory.grid << " grid and node positions, "
      << a.in_memory.points << " points\n";
  PrintErrorLines(a.in_memory, out);
  out << "stored         quantum " << ShortNumber(a.quantum) << ", within " << ShortNumber(a.quantisation_bound)
      << " of the function above (certified)" << (a.certified_within_tolerance() ? "" : ", above the tolerance")
      << "\n";
  PrintErrorLines(a.stored, out);
  // The braces copy both optionals, the saved function before the picture, and an empty one prints
  // no line.
  for (const std::optional<SavedFile>& file : {r.saved, r.picture}) {
    if (file) out << "written        " << file->path << " (" << file->format << ", " << file->bytes << " bytes)\n";
  }
}

JsonDocument ToJson(const ApproximationReport& r) {
  const cf::ApproximationReport& a = *r.approximation;
  JsonDocument document;
  nlohmann::ordered_json& report = *document;
  report["schema"] = kJsonSchema;
  report["function"] = *r.function;
  WriteRectangleJson(r.rectangle, report["rectangle"]);
  report["tolerance"] = a.tolerance;
  report["quantum"] = a.quantum;
  WriteNodesJson(r.tree, report["nodes"]);
  WriteDepthJson(r.tree, report["depth"]);
  report["examined"] = a.examined;
  report["host_evaluations"] = a.host_evaluations;
  report["build_seconds"] = a.seconds;
  // Each nested object is filled completely before the next key goes into report. An ordered_json
  // object keeps its members in a vector, so adding a key can move them and leave an earlier
  // reference such as check dangling.
  nlohmann::ordered_json& check = MakeObject(report["check"]);
  check["grid"] = a.in_memory.grid;
  check["points"] = a.in_memory.points;
  check["within_tolerance"] = a.within_tolerance();
  WriteErrorsJson(a.in_memory, check);
  nlohmann::ordered_json& stored = MakeObject(report["stored"]);
  stored["quantum"] = a.quantum;
  stored["quantisation_bound"] = a.quantisation_bound;
  stored["certified"] = a.certified_within_tolerance();
  WriteErrorsJson(a.stored, stored);
  // Present even when no node was left out, whereas PrintText prints its depth line only if
  // depth_limited() holds.
  nlohmann::ordered_json& depthLimit = MakeObject(report["depth_limit"]);
  depthLimit["nodes"] = a.engine.depthLimitedNodes;
  depthLimit["x"] = a.engine.depthLimitX;
  depthLimit["y"] = a.engine.depthLimitY;
  // A file that was not written leaves its key out altogether instead of giving it a null value.
  if (r.saved) {
    nlohmann::ordered_json& output = MakeObject(report["output"]);
    output["path"] = r.saved->path;
    output["format"] = r.saved->format;
    output["file_bytes"] = r.saved->bytes;
  }
  if (r.picture) {
    nlohmann::ordered_json& plot = MakeObject(report["plot"]);
    plot["path"] = r.picture->path;
    plot["format"] = r.picture->format;
    plot["file_bytes"] = r.picture->bytes;
  }
  return document;
}
