#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Layout.h"
#include "TreeSummary.h"

class LUMCompactFunctionImp;

namespace plot {

// The tree of a compact function over its rectangle.
struct NodesPicture {
  DataBox rectangle;
  std::vector<PlacedNode> nodes;
  std::string title;
};

// Every node of root, in the order VisitNodes gives them.
std::vector<PlacedNode> PlaceNodes(const LUMCompactFunctionImp& root);

// The nodes of root, under a title line that gives what was approximated (an expression or a file),
// the tolerance (NaN when not known), the quantum and the node count.
NodesPicture NodesOf(const LUMCompactFunctionImp& root, const std::string& what, double tolerance);

// The radius of a node's dot in device units, smaller for deeper levels.
double NodeDotRadius(int level);

// The support of every refinement node as an outline inside the rectangle and every node's position
// as a dot, coloured by family and shaded by level; axes in the rectangle's coordinates and a legend.
// Each dot is one path of its own.
void DrawNodes(cairo_t* cr, PictureSize size, const NodesPicture& picture);

}  // namespace plot
