#pragma once

// The nodes a point evaluation reaches, counted as the descent takes them, for the benchmarks' cost
// per visited node.
#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"

// The subtree of the slot node that an evaluation at local coordinates (u, v) reaches, counted node
// by node: at each level the child on the point's side (u < 0 West, v < 0 South) in each refined
// direction.
inline long VisitedU(const LUMCompactFunctionImpNodeU* node, double u) {
  if (node == nullptr) return 0;
  return 1 + (u < 0.0 ? VisitedU(node->_West, 2.0 * u + 1.0) : VisitedU(node->_East, 2.0 * u - 1.0));
}
inline long VisitedV(const LUMCompactFunctionImpNodeV* node, double v) {
  if (node == nullptr) return 0;
  return 1 + (v < 0.0 ? VisitedV(node->_South, 2.0 * v + 1.0) : VisitedV(node->_North, 2.0 * v - 1.0));
}
inline long VisitedUV(const LUMCompactFunctionImpNodeUV* node, double u, double v) {
  if (node == nullptr) return 0;
  const bool west = u < 0.0, south = v < 0.0;
  const double childU = west ? 2.0 * u + 1.0 : 2.0 * u - 1.0;
  const double childV = south ? 2.0 * v + 1.0 : 2.0 * v - 1.0;
  const LUMCompactFunctionImpNodeUV* quadrant =
      south ? (west ? node->_SouthWest : node->_SouthEast) : (west ? node->_NorthWest : node->_NorthEast);
  return 1 + VisitedU(west ? node->_West : node->_East, childU) +
         VisitedV(south ? node->_South : node->_North, childV) + VisitedUV(quadrant, childU, childV);
}

// The four corners and one path per refined direction below each of the five refinement slots, at
// the root's local coordinates (X, Y) of the point.
inline long VisitedRoot(const LUMCompactFunctionImp& root, double X, double Y) {
  const int corners = 4;
  return corners + VisitedU(root.GetSouth(), 2.0 * X - 1.0) + VisitedU(root.GetNorth(), 2.0 * X - 1.0) +
         VisitedV(root.GetWest(), 2.0 * Y - 1.0) + VisitedV(root.GetEast(), 2.0 * Y - 1.0) +
         VisitedUV(root.GetCenter(), 2.0 * X - 1.0, 2.0 * Y - 1.0);
}
