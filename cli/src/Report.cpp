#include "Report.h"

#include <string>

namespace {

constexpr int firstRefinementSlot = 4;

std::string ErrorLine(const char* name, const LargestError& e) {
  return std::string("  ") + name + "max error " + ShortNumber(e.error) + " at (" + ShortNumber(e.x) + ", " +
         ShortNumber(e.y) + ")\n";
}

nlohmann::ordered_json ErrorJson(const LargestError& e) { return {{"max_error", e.error}, {"x", e.x}, {"y", e.y}}; }

}  // namespace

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

nlohmann::ordered_json NodesJson(const TreeSummary& tree) {
  nlohmann::ordered_json nodes = {{"total", tree.totalNodes}};
  for (std::size_t i = 0; i < tree.slots.size(); ++i) nodes[TreeSummary::slotNames[i]] = tree.slots[i].nodes;
  return nodes;
}

nlohmann::ordered_json DepthJson(const TreeSummary& tree) {
  nlohmann::ordered_json depth = nlohmann::ordered_json::object();
  for (std::size_t i = firstRefinementSlot; i < tree.slots.size(); ++i) {
    depth[TreeSummary::slotNames[i]] = tree.slots[i].deepestLevel;
  }
  return depth;
}

std::string RectangleText(const Rectangle& r) {
  return "[" + ShortNumber(r.xMin) + ", " + ShortNumber(r.xMax) + "] x [" + ShortNumber(r.yMin) + ", " +
         ShortNumber(r.yMax) + "]";
}

nlohmann::ordered_json RectangleJson(const Rectangle& r) {
  return {{"xmin", r.xMin}, {"xmax", r.xMax}, {"ymin", r.yMin}, {"ymax", r.yMax}};
}

void PrintText(const ApproximationReport& r, std::ostream& out) {
  const nlohmann::ordered_json& f = r.function;
  out << "function       f(x, y) = " << f.value("f", "") << "\n";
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

nlohmann::ordered_json ToJson(const ApproximationReport& r) {
  nlohmann::ordered_json report = {{"schema", kJsonSchema},
                                   {"function", r.function},
                                   {"rectangle", RectangleJson(r.rectangle)},
                                   {"tolerance", r.tolerance},
                                   {"quantum", r.quantum},
                                   {"nodes", NodesJson(r.tree)},
                                   {"depth", DepthJson(r.tree)},
                                   {"examined", r.examined},
                                   {"host_evaluations", r.hostEvaluations},
                                   {"build_seconds", r.buildSeconds},
                                   {"check",
                                    {{"grid", r.check.gridSize},
                                     {"points", r.check.points},
                                     {"within_tolerance", WithinTolerance(r)},
                                     {"value", ErrorJson(r.check.value)},
                                     {"dx", ErrorJson(r.check.dX)},
                                     {"dy", ErrorJson(r.check.dY)}}}};
  if (r.saved) {
    report["output"] = {{"path", r.saved->path}, {"format", r.saved->format}, {"file_bytes", r.saved->bytes}};
  }
  return report;
}
