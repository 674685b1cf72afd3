#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Layout.h"
#include "cf/Nodes.h"

class LUMCompactFunctionImp;

namespace cf::plot {

// The tree of a compact function over its rectangle.
struct NodesPicture {
  DataBox rectangle;
  std::vector<PlacedNode> nodes;
};

// Every node of root, in the order visit_nodes gives them.
std::vector<PlacedNode> PlaceNodes(const LUMCompactFunctionImp& root);

// The nodes of root over its rectangle.
NodesPicture NodesOf(const LUMCompactFunctionImp& root);

// "what: tolerance T, quantum Q, N nodes", the title of a nodes picture; without the tolerance where
// it is not known (NaN), as a stored function keeps none.
std::string NodesTitle(const std::string& what, double tolerance, double quantum, std::size_t nodes);

// The radius of a node's dot in points, smaller for deeper levels.
double NodeDotRadius(const Page& page, int level);

// Where the map's frame lies on the page, in points.
AxesMapping NodesAxes(cairo_t* cr, const Page& page, const NodesPicture& picture);

// The support of every refinement node as an outline inside the rectangle and every node's position
// as a dot, coloured by family and shaded by level; axes in the rectangle's coordinates and a legend
// of the families present with a swatch of the levels. Each dot is one path of its own.
void DrawNodes(cairo_t* cr, const Page& page, const NodesPicture& picture);

}  // namespace cf::plot
