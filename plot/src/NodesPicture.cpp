/*
 * Gathers the nodes of a compact function's tree and paints them over its rectangle with cairo.
 * NodesOf collects the rectangle and the nodes once, NodesAxes places the frame so that the legend
 * fits to its right, and DrawNodes paints page, axes, outlines, dots and legend in that order, so
 * the dots lie over the outlines. LegendWidth and DrawLegend share DeepestLevels and the same
 * offsets in ems, and must change together or the text may leave the room kept for it.
 */
#include "NodesPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "LUMCompactFunctionImp.h"

namespace cf::plot {

namespace {

constexpr double outlineAlpha = 0.9;
constexpr double swatchEms = 0.9;
constexpr double legendRowEms = 1.4;

const Colour ink{0.15, 0.15, 0.15};

// The part of the node's support inside the rectangle.
void AddSupport(cairo_t* cr, const AxesMapping& axes, const PlacedNode& node) {
  // A support may reach past the rectangle and is clipped to it: over [0, 1], a node at x = 0 with
  // hx = 0.5 spans -0.5 to 0.5 and is drawn from 0 to 0.5.
  const DataBox& r = axes.Box();
  const double left = axes.X(std::max(r.xMin, node.x - node.hx));
  const double right = axes.X(std::min(r.xMax, node.x + node.hx));
  const double top = axes.Y(std::min(r.yMax, node.y + node.hy));
  const double bottom = axes.Y(std::max(r.yMin, node.y - node.hy));
  cairo_rectangle(cr, left, top, right - left, bottom - top);
}

void DrawOutlines(cairo_t* cr, const Page& page, const AxesMapping& axes, const std::vector<PlacedNode>& nodes) {
  // One stroke per colour: outlines carry no information of their own node, and this keeps vector
  // files small.
  std::map<std::pair<int, int>, std::vector<const PlacedNode*>> byColour;
  for (const PlacedNode& node : nodes) {
    // Corner nodes get no outline; they appear as dots only.
    if (FamilyOfSlot(node.slot) != NodeFamily::Corners)
      byColour[{int(FamilyOfSlot(node.slot)), node.level}].push_back(&node);
  }
  cairo_set_line_width(cr, 0.07 * page.fontSize);
  for (const auto& [colour, members] : byColour) {
    for (const PlacedNode* node : members) AddSupport(cr, axes, *node);
    // The map's key holds just what NodeColour needs, the family as an int and the level, so one
    // colour serves the whole group.
    const Colour c = NodeColour(NodeFamily(colour.first), colour.second);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, outlineAlpha);
    // The stroke also clears the path, so the next colour starts with none of these rectangles.
    cairo_stroke(cr);
  }
}

void DrawDots(cairo_t* cr, const Page& page, const AxesMapping& axes, const std::vector<PlacedNode>& nodes) {
  // Deeper levels last, so that their smaller dots stay visible.
  std::vector<const PlacedNode*> order;
  for (const PlacedNode& node : nodes) order.push_back(&node);
  // The sort is stable, so nodes of one level keep the order of the tree. It moves pointers into
  // nodes, which must not change until the dots are drawn.
  std::stable_sort(order.begin(), order.end(),
                   [](const PlacedNode* a, const PlacedNode* b) { return a->level < b->level; });
  for (const PlacedNode* node : order) {
    SetColour(cr, NodeColour(FamilyOfSlot(node->slot), node->level));
    // Without a new sub-path, cairo_arc would join the circle to a current point left by earlier
    // drawing.
    cairo_new_sub_path(cr);
    cairo_arc(cr, axes.X(node->x), axes.Y(node->y), NodeDotRadius(page, node->level), 0.0, 2.0 * M_PI);
    cairo_fill(cr);
  }
}

// The families that have nodes, and the deepest level of each.
std::array<int, nodeFamilyCount> DeepestLevels(const std::vector<PlacedNode>& nodes) {
  // Starts at zero for each family, and a family still at 0 is left out of the legend; this relies
  // on levels counting from 1.
  std::array<int, nodeFamilyCount> deepest{};
  for (const PlacedNode& node : nodes) {
    int& level = deepest[int(FamilyOfSlot(node.slot))];
    level = std::max(level, node.level);
  }
  return deepest;
}

std::string LevelsText(int deepest) { return deepest == 1 ? "level 1" : "levels 1-" + std::to_string(deepest); }

// Per family present: a swatch from its level-1 colour to its deepest level's, its name and levels.
double LegendWidth(cairo_t* cr, const Page& page, const std::vector<PlacedNode>& nodes) {
  // The font must be set before TextWidth measures. The levels are measured at full size but drawn
  // at 0.85 of it, which leaves them some room to spare.
  UseFont(cr, page);
  const std::array<int, nodeFamilyCount> deepest = DeepestLevels(nodes);
  double widest = 0.0;
  for (int family = 0; family < nodeFamilyCount; ++family) {
    if (deepest[family] == 0) continue;
    widest = std::max(widest, TextWidth(cr, FamilyName(NodeFamily(family))));
    widest = std::max(widest, TextWidth(cr, LevelsText(deepest[family])));
  }
  // One em from the frame to the swatch, the swatch, 0.4 em to the text, then the widest text: at
  // 8 points, 8 * (1 + 1.8 + 0.4) = 25.6 points plus the text.
  return page.fontSize * (1.0 + 2.0 * swatchEms + 0.4) + widest;
}

void DrawLegend(cairo_t* cr, const Page& page, const Frame& axes, const std::vector<PlacedNode>& nodes) {
  const double em = page.fontSize;
  const double left = axes.left + axes.width + em;
  const double swatch = swatchEms * em;
  double top = axes.top;
  UseFont(cr, page);
  const std::array<int, nodeFamilyCount> deepest = DeepestLevels(nodes);
  for (int family = 0; family < nodeFamilyCount; ++family) {
    if (deepest[family] == 0) continue;
    // Darker the deeper: the swatch runs from level 1 on the left to the deepest level on the right.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(left, 0.0, left + 2.0 * swatch, 0.0);
    for (int level = 1; level <= deepest[family]; ++level) {
      const Colour c = NodeColour(NodeFamily(family), level);
      // Spreads the levels evenly: with a deepest level of 3 the stops are at 0, 0.5 and 1. A
      // single level sits at 0, which avoids dividing zero by zero.
      const double at = deepest[family] == 1 ? 0.0 : double(level - 1) / (deepest[family] - 1);
      cairo_pattern_add_color_stop_rgb(gradient, at, c.red, c.green, c.blue);
    }
    cairo_rectangle(cr, left, top, 2.0 * swatch, swatch);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    // The context holds its own reference to a source pattern, so ours is released here, once per
    // family.
    cairo_pattern_destroy(gradient);
    SetColour(cr, ink);
    DrawText(cr, FamilyName(NodeFamily(family)), left + 2.0 * swatch + 0.4 * em, top + swatch / 2.0, 0.0, 0.5);
    cairo_save(cr);
    UseFont(cr, page, 0.85);
    DrawText(cr, LevelsText(deepest[family]), left + 2.0 * swatch + 0.4 * em, top + swatch / 2.0 + 0.6 * em, 0.0, 0.0);
    cairo_restore(cr);
    UseFont(cr, page);
    // Each entry has two lines of text and moves the next one down by 2 * 1.4 * 0.8 = 2.24 ems.
    top += 2.0 * legendRowEms * em * 0.8;
  }
}

}  // namespace

std::vector<PlacedNode> PlaceNodes(const LUMCompactFunctionImp& root) {
  std::vector<PlacedNode> nodes;
  visit_nodes(root, [&nodes](const PlacedNode& node) { nodes.push_back(node); });
  return nodes;
}

NodesPicture NodesOf(const LUMCompactFunctionImp& root) {
  NodesPicture picture;
  // GetXYMinMaxQuantum gives five values at once; the quantum is not kept in the picture.
  double quantum;
  root.GetXYMinMaxQuantum(picture.rectangle.xMin, picture.rectangle.xMax, picture.rectangle.yMin,
                          picture.rectangle.yMax, quantum);
  picture.nodes = PlaceNodes(root);
  return picture;
}

std::string NodesTitle(const std::string& what, double tolerance, double quantum, std::size_t nodes) {
  const std::string stated = std::isnan(tolerance) ? "" : "tolerance " + ShortText(tolerance) + ", ";
  return what + ": " + stated + "quantum " + ShortText(quantum) + ", " + std::to_string(nodes) + " nodes";
}

// Level 1 gives 0.26 em and each further level 0.02 em less, down to 0.1 em from level 9 on: at 8
// points, from 2.08 to 0.8 points.
double NodeDotRadius(const Page& page, int level) { return page.fontSize * std::max(0.1, 0.26 - 0.02 * (level - 1)); }

AxesMapping NodesAxes(cairo_t* cr, const Page& page, const NodesPicture& picture) {
  return MapAxes(cr, page, picture.rectangle, LegendWidth(cr, page, picture.nodes));
}

void DrawNodes(cairo_t* cr, const Page& page, const NodesPicture& picture) {
  DrawPage(cr, page);
  // The axes are worked out anew from the page given, so they follow its final size and font.
  const AxesMapping axes = NodesAxes(cr, page, picture);
  DrawAxes(cr, axes, page);
  DrawOutlines(cr, page, axes, picture.nodes);
  DrawDots(cr, page, axes, picture.nodes);
  DrawLegend(cr, page, axes.Area(), picture.nodes);
}

}  // namespace cf::plot
