#pragma once

// The child slots of each node kind and the nine slots of a root, in the order in which approximation
// fills them and both stream formats write them: the one order of the facade's walks over trees.
#include <type_traits>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"

namespace cf {

// Calls visit(slot) with a reference to each child pointer of node, in slot order; a corner node
// (LUMCompactFunctionImpNode) has none.
template <class Node, class Visit>
void ForEachChild(Node& node, Visit&& visit) {
  using Kind = std::remove_const_t<Node>;
  if constexpr (std::is_same_v<Kind, LUMCompactFunctionImpNodeU>) {
    visit(node._West);
    visit(node._East);
  } else if constexpr (std::is_same_v<Kind, LUMCompactFunctionImpNodeV>) {
    visit(node._South);
    visit(node._North);
  } else if constexpr (std::is_same_v<Kind, LUMCompactFunctionImpNodeUV>) {
    visit(node._West);
    visit(node._East);
    visit(node._South);
    visit(node._North);
    visit(node._SouthWest);
    visit(node._SouthEast);
    visit(node._NorthWest);
    visit(node._NorthEast);
  }
}

// Calls visit(node) with the node of each of the root's nine slots in slot order, typed by the slot's
// kind (null for an empty slot).
template <class Visit>
void ForEachRootSlot(const LUMCompactFunctionImp& root, Visit&& visit) {
  visit(root.GetSouthWest());
  visit(root.GetSouthEast());
  visit(root.GetNorthWest());
  visit(root.GetNorthEast());
  visit(root.GetWest());
  visit(root.GetEast());
  visit(root.GetSouth());
  visit(root.GetNorth());
  visit(root.GetCenter());
}

// The node kind a slot (a reference to a node pointer) holds.
template <class Slot>
using SlotNode = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<Slot>>>;

}  // namespace cf
