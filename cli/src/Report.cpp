#include "Report.h"

#include <cstdio>
#include <string>

namespace {

constexpr int firstRefinementSlot = 4;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string ErrorLine(const char* name, const LargestError& e) {
  return std::string("  ") + name + "max error " + Number(e.error) + " at (" + Number(e.x) + ", " + Number(e.y) +
         ")\n";
}

nlohmann::ordered_json ErrorJson(const LargestError& e) { return {{"max_error", e.error}, {"x", e.x}, {"y", e.y}}; }

}  // namespace

void PrintText(const ApproximationReport& r, std::ostream& out) {
  const nlohmann::ordered_json& f = r.function;
  out << "function       f(x, y) = " << f.value("f", "") << "\n";
  if (f.contains("fx")) {
    out << "  derivatives  " << f.value("derivatives", "") << ": df/dx = " << f.value("fx", "")
        << ", df/dy = " << f.value("fy", "") << ", d2f/dxdy = " << f.value("fxy", "") << "\n";
  }
  out << "rectangle      [" << Number(r.rectangle.xMin) << ", " << Number(r.rectangle.xMax) << "] x ["
      << Number(r.rectangle.yMin) << ", " << Number(r.rectangle.yMax) << "]\n";
  out << "tolerance      " << Number(r.tolerance) << " (quantum " << Number(r.quantum) << ")\n";
  out << "nodes          " << r.tree.totalNodes << ":";
  for (std::size_t i = 0; i < r.tree.slots.size(); ++i) {
    out << (i == 0 ? " " : ", ") << TreeSummary::slotNames[i] << " " << r.tree.slots[i].nodes;
  }
  out << "\ndeepest level ";
  for (std::size_t i = firstRefinementSlot; i < r.tree.slots.size(); ++i) {
    out << (i == firstRefinementSlot ? " " : ", ") << TreeSummary::slotNames[i] << " " << r.tree.slots[i].deepestLevel;
  }
  out << "\nexamined       " << r.examined << " refinement nodes\n";
  out << "host evals     " << r.hostEvaluations << "\n";
  out << "build time     " << Number(r.buildSeconds) << " s\n";
  out << "check          " << r.check.gridSize << " x " << r.check.gridSize << " grid and node positions, "
      << r.check.points << " points\n";
  out << ErrorLine("value        ", r.check.value) << ErrorLine("df/dx        ", r.check.dX)
      << ErrorLine("df/dy        ", r.check.dY);
}

nlohmann::ordered_json ToJson(const ApproximationReport& r) {
  nlohmann::ordered_json nodes = {{"total", r.tree.totalNodes}};
  nlohmann::ordered_json depth = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < r.tree.slots.size(); ++i) {
    nodes[TreeSummary::slotNames[i]] = r.tree.slots[i].nodes;
    if (i >= firstRefinementSlot) depth[TreeSummary::slotNames[i]] = r.tree.slots[i].deepestLevel;
  }
  return {{"function", r.function},
          {"rectangle",
           {{"xmin", r.rectangle.xMin}, {"xmax", r.rectangle.xMax}, {"ymin", r.rectangle.yMin}, {"ymax", r.rectangle.yMax}}},
          {"tolerance", r.tolerance},
          {"quantum", r.quantum},
          {"nodes", nodes},
          {"depth", depth},
          {"examined", r.examined},
          {"host_evaluations", r.hostEvaluations},
          {"build_seconds", r.buildSeconds},
          {"check",
           {{"grid", r.check.gridSize},
            {"points", r.check.points},
            {"value", ErrorJson(r.check.value)},
            {"dx", ErrorJson(r.check.dX)},
            {"dy", ErrorJson(r.check.dY)}}}};
}
