/*
 * Renders the results of one approximation run as aligned text or as JSON, both from the same
 * ApproximationReport. The text rounds its doubles to six significant digits, while the JSON takes
 * them unrounded. The parts about trees and rectangles stand alone so that other callers can use
 * them, and the JSON parts fill a value that the caller passes in.
 */
#include "Report.h"

#include <string>

namespace {

// Slots 0 to 3 are the four corners. The depth outputs start here, at West, and leave the corners
// out.
constexpr int firstRefinementSlot = 4;

// The name brings its own padding, which keeps the three error lines of a report in columns.
std::string ErrorLine(const char* name, const LargestError& e) {
  return std::string("  ") + name + "max error " + ShortNumber(e.error) + " at (" + ShortNumber(e.x) + ", " +
         ShortNumber(e.y) + ")\n";
}

void WriteErrorJson(const LargestError& e, nlohmann::ordered_json& into) {
  MakeObject(into);
  into["max_error"] = e.error;
  into["x"] = e.x;
  into["y"] = e.y;
}

}  // namespace

// Only the error of the value counts; those of the derivatives are reported but decide nothing. An
// error equal to the tolerance passes, and a NaN fails because the comparison is false.
bool WithinTolerance(const ApproximationReport& report) { return report.check.value.error <= report.tolerance; }

void PrintTreeLines(const TreeSummary& tree, std::ostream& out) {
  out << "nodes          " << tree.totalNodes << ":";
  for (std::size_t i = 0; i < tree.slots.size(); ++i) {
    out << (i == 0 ? " " : ", ") << TreeSummary::slotNames[i] << " " << tree.slots[i].nodes;
  }
  out << "\ndeepest level ";
  for (std::size_t i = firstRefinementSlot; i < tree.slots.size(); ++i) {
    out << (i == firstRefinementSlot ? " " : ", ") << TreeSummary::slotNames[i] << " " << tree.slots[i].deepestLevel;
  }
  out << "\n";
}

// The object keeps the order of insertion, so "total" comes first and the slots follow in the
// root's order.
void WriteNodesJson(const TreeSummary& tree, nlohmann::ordered_json& into) {
  MakeObject(into);
  into["total"] = tree.totalNodes;
  for (std::size_t i = 0; i < tree.slots.size(); ++i) into[TreeSummary::slotNames[i]] = tree.slots[i].nodes;
}

// An empty slot is written too, with depth 0, so the five keys are present for every tree.
void WriteDepthJson(const TreeSummary& tree, nlohmann::ordered_json& into) {
  MakeObject(into);
  for (std::size_t i = firstRefinementSlot; i < tree.slots.size(); ++i) {
    into[TreeSummary::slotNames[i]] = tree.slots[i].deepestLevel;
  }
}

std::string RectangleText(const Rectangle& r) {
  return "[" + ShortNumber(r.xMin) + ", " + ShortNumber(r.xMax) + "] x [" + ShortNumber(r.yMin) + ", " +
         ShortNumber(r.yMax) + "]";
}

void WriteRectangleJson(const Rectangle& r, nlohmann::ordered_json& into) {
  MakeObject(into);
  into["xmin"] = r.xMin;
  into["xmax"] = r.xMax;
  into["ymin"] = r.yMin;
  into["ymax"] = r.yMax;
}

void PrintText(const ApproximationReport& r, std::ostream& out) {
  // The report only points to the description, which must be set and still alive here.
  const nlohmann::ordered_json& f = *r.function;
  out << "function       f(x, y) = " << f.value("f", "") << "\n";
  // The key "fx" alone decides whether the derivatives are printed. A missing companion key prints
  // as empty text, but a value that is not a string makes the library throw.
  if (f.contains("fx")) {
    out << "  derivatives  " << f.value("derivatives", "") << ": df/dx = " << f.value("fx", "")
        << ", df/dy = " << f.value("fy", "") << ", d2f/dxdy = " << f.value("fxy", "") << "\n";
  }
  out << "rectangle      " << RectangleText(r.rectangle) << "\n";
  out << "tolerance      " << ShortNumber(r.tolerance) << " (quantum " << ShortNumber(r.quantum) << ")\n";
  PrintTreeLines(r.tree, out);
  out << "examined       " << r.examined << " refinement nodes\n";
  out << "host evals     " << r.hostEvaluations << "\n";
  out << "build time     " << ShortNumber(r.buildSeconds) << " s\n";
  out << "check          " << r.check.gridSize << " x " << r.check.gridSize << " grid and node positions, "
      << r.check.points << " points\n";
  out << ErrorLine("value        ", r.check.value) << ErrorLine("df/dx        ", r.check.dX)
      << ErrorLine("df/dy        ", r.check.dY);
  if (r.saved) {
    out << "written        " << r.saved->path << " (" << r.saved->format << ", " << r.saved->bytes << " bytes)\n";
  }
}

JsonDocument ToJson(const ApproximationReport& r) {
  JsonDocument document;
  nlohmann::ordered_json& report = *document;
  report["schema"] = kJsonSchema;
  report["function"] = *r.function;
  WriteRectangleJson(r.rectangle, report["rectangle"]);
  report["tolerance"] = r.tolerance;
  report["quantum"] = r.quantum;
  WriteNodesJson(r.tree, report["nodes"]);
  WriteDepthJson(r.tree, report["depth"]);
  report["examined"] = r.examined;
  report["host_evaluations"] = r.hostEvaluations;
  report["build_seconds"] = r.buildSeconds;
  // The ordered object keeps its members in a vector, so adding a key to the report can move them
  // and leave this reference dangling. Finish everything under "check" before the report gets
  // another key, as "output" does below.
  nlohmann::ordered_json& check = MakeObject(report["check"]);
  check["grid"] = r.check.gridSize;
  check["points"] = r.check.points;
  check["within_tolerance"] = WithinTolerance(r);
  WriteErrorJson(r.check.value, check["value"]);
  WriteErrorJson(r.check.dX, check["dx"]);
  WriteErrorJson(r.check.dY, check["dy"]);
  // Without a saved file the key "output" is absent, not null.
  if (r.saved) {
    nlohmann::ordered_json& output = MakeObject(report["output"]);
    output["path"] = r.saved->path;
    output["format"] = r.saved->format;
    output["file_bytes"] = r.saved->bytes;
  }
  return document;
}
