#pragma once

// The nodes of a compact function's tree, each with its place: for tables, summaries and pictures.

#include <functional>

#include "cf/Export.h"

class LUMCompactFunctionImp;
class LUMCompactFunctionImpNode;

namespace cf {

// One node of a tree and where it lies.
struct PlacedNode {
  int slot;       // the root slot it hangs from, in the root's order SouthWest ... Center (0 to 8)
  int level;      // 1 for the node in the root slot
  double x, y;    // its position
  double hx, hy;  // its half-extents
  const LUMCompactFunctionImpNode& node;
};

// The name of a root slot (0 to 8, as PlacedNode::slot): "SouthWest" ... "Center"; "" for another number.
CF_EXPORT const char* root_slot_name(int slot) noexcept;

// Visits every node of the root: the slots in the root's order, each tree depth first with a node's
// children in their slot order.
CF_EXPORT void visit_nodes(const LUMCompactFunctionImp& root, const std::function<void(const PlacedNode&)>& visit);

}  // namespace cf
