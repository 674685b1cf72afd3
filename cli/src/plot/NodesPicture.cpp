/*
 * Draws the tree of a compact function as a map of its nodes. NodesOf collects the rectangle, the
 * placed nodes and the title from the root, and DrawNodes works from that picture alone. It layers
 * the page, the axes, the support outlines, the dots and the legend in this order, so dots lie
 * over outlines and frame. Family and level fix a node's colour throughout, which is what lets the
 * legend explain both outlines and dots.
 */
#include "NodesPicture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "LUMCompactFunctionImp.h"
#include "Report.h"

namespace plot {

namespace {

constexpr double outlineAlpha = 0.55;

// The part of the node's support inside the rectangle, as device coordinates.
void AddSupport(cairo_t* cr, const AxesMapping& axes, const PlacedNode& node) {
  const DataBox& r = axes.Box();
  // A support may reach beyond the rectangle: x = 0 with hx = 0.5 on [0, 1] is drawn from 0 to
  // 0.5. The rectangle is only added to the path; the caller strokes it.
  const double left = axes.X(std::max(r.xMin, node.x - node.hx));
  const double right = axes.X(std::min(r.xMax, node.x + node.hx));
  const double top = axes.Y(std::min(r.yMax, node.y + node.hy));
  const double bottom = axes.Y(std::max(r.yMin, node.y - node.hy));
  // On pixel centres, so that one-pixel lines stay sharp.
  auto snap = [](double at) { return std::floor(at) + 0.5; };
  cairo_rectangle(cr, snap(left), snap(top), snap(right) - snap(left), snap(bottom) - snap(top));
}

void DrawOutlines(cairo_t* cr, const AxesMapping& axes, const std::vector<PlacedNode>& nodes) {
  // One stroke per colour: outlines carry no information of their own node, and this keeps vector
  // files small.
  std::map<std::pair<int, int>, std::vector<const PlacedNode*>> byColour;
  // Corner nodes get no outline, only a dot. The map holds pointers into the vector, which must
  // stay unchanged until the strokes are done.
  for (const PlacedNode& node : nodes) {
    if (FamilyOfSlot(node.slot) != NodeFamily::Corners)
      byColour[{int(FamilyOfSlot(node.slot)), node.level}].push_back(&node);
  }
  cairo_set_line_width(cr, 1.0);
  // The map's order is by family, then level, so within a family deeper outlines are drawn over
  // shallower ones.
  for (const auto& [colour, members] : byColour) {
    for (const PlacedNode* node : members) AddSupport(cr, axes, *node);
    const Colour c = NodeColour(NodeFamily(colour.first), colour.second);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, outlineAlpha);
    cairo_stroke(cr);
  }
}

void DrawDots(cairo_t* cr, const AxesMapping& axes, const std::vector<PlacedNode>& nodes) {
  // Deeper levels last, so that their smaller dots stay visible.
  std::vector<const PlacedNode*> order;
  for (const PlacedNode& node : nodes) order.push_back(&node);
  // Stable, so nodes of one level keep the order they were visited in and overlapping dots come
  // out the same each time.
  std::stable_sort(order.begin(), order.end(),
                   [](const PlacedNode* a, const PlacedNode* b) { return a->level < b->level; });
  for (const PlacedNode* node : order) {
    SetColour(cr, NodeColour(FamilyOfSlot(node->slot), node->level));
    // Earlier text can leave a current point, from which the arc would otherwise draw a line into
    // the dot.
    cairo_new_sub_path(cr);
    cairo_arc(cr, axes.X(node->x), axes.Y(node->y), NodeDotRadius(node->level), 0.0, 2.0 * M_PI);
    cairo_fill(cr);
  }
}

void DrawLegend(cairo_t* cr, const Frame& axes) {
  const double left = axes.left + axes.width + 18.0;
  double top = axes.top + 4.0;
  for (int family = 0; family < nodeFamilyCount; ++family) {
    // The swatches show level 1, the family's colour before any darkening.
    SetColour(cr, NodeColour(NodeFamily(family), 1));
    cairo_rectangle(cr, left, top, 12.0, 12.0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    DrawText(cr, FamilyName(NodeFamily(family)), left + 18.0, top + 6.0, 0.0, 0.5);
    top += 22.0;
  }
  DrawText(cr, "darker: deeper", left, top + 6.0, 0.0, 0.5);
}

}  // namespace

std::vector<PlacedNode> PlaceNodes(const LUMCompactFunctionImp& root) {
  std::vector<PlacedNode> nodes;
  VisitNodes(root, [&nodes](const PlacedNode& node) { nodes.push_back(node); });
  return nodes;
}

NodesPicture NodesOf(const LUMCompactFunctionImp& root, const std::string& what, double tolerance) {
  NodesPicture picture;
  double quantum;
  // Fills the rectangle and the quantum through its arguments, so it must run before the title is
  // put together.
  root.GetXYMinMaxQuantum(picture.rectangle.xMin, picture.rectangle.xMax, picture.rectangle.yMin,
                          picture.rectangle.yMax, quantum);
  picture.nodes = PlaceNodes(root);
  picture.title = what + ",  ";
  if (!std::isnan(tolerance)) picture.title += "tolerance " + ShortNumber(tolerance) + ", ";
  picture.title += "quantum " + ShortNumber(quantum) + ",  " + std::to_string(picture.nodes.size()) + " nodes";
  return picture;
}

// Level 1 gives 5 and level 5 gives 3.4; from level 10 on the radius stays at 1.6 so that dots do
// not vanish.
double NodeDotRadius(int level) { return std::max(1.6, 5.0 - 0.4 * (level - 1)); }

void DrawNodes(cairo_t* cr, PictureSize size, const NodesPicture& picture) {
  DrawPage(cr, size, picture.title);
  const AxesMapping axes(picture.rectangle, AxesFrame(size));
  DrawAxes(cr, axes, "x", "y");
  DrawOutlines(cr, axes, picture.nodes);
  DrawDots(cr, axes, picture.nodes);
  DrawLegend(cr, axes.Area());
}

}  // namespace plot
