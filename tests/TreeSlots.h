#pragma once

// The child slots of each node kind and the nine slots of a root, in the order in which approximation
// fills them and both stream formats write them, for the tests' walks over whole trees.
#include <type_traits>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"

// Calls visit(member, name) with a pointer to each child slot member of Node and the slot's short
// name; a corner node (LUMCompactFunctionImpNode) has none.
template <class Node, class Visit>
void ForEachChildMember(Visit&& visit) {
  using U = LUMCompactFunctionImpNodeU;
  using V = LUMCompactFunctionImpNodeV;
  using UV = LUMCompactFunctionImpNodeUV;
  if constexpr (std::is_same_v<Node, U>) {
    visit(&U::_West, "W");
    visit(&U::_East, "E");
  } else if constexpr (std::is_same_v<Node, V>) {
    visit(&V::_South, "S");
    visit(&V::_North, "N");
  } else if constexpr (std::is_same_v<Node, UV>) {
    visit(&UV::_West, "W");
    visit(&UV::_East, "E");
    visit(&UV::_South, "S");
    visit(&UV::_North, "N");
    visit(&UV::_SouthWest, "SW");
    visit(&UV::_SouthEast, "SE");
    visit(&UV::_NorthWest, "NW");
    visit(&UV::_NorthEast, "NE");
  }
}

// Calls visit(slot, name) with each child slot of node (a reference to the child pointer).
template <class Node, class Visit>
void ForEachChildSlot(Node& node, Visit&& visit) {
  ForEachChildMember<std::remove_const_t<Node>>([&](auto member, const char* name) { visit(node.*member, name); });
}

// Calls visit(childA, childB, name) with the children two nodes of one kind hold in each slot.
template <class Node, class Visit>
void ForEachChildPair(const Node& a, const Node& b, Visit&& visit) {
  ForEachChildMember<Node>([&](auto member, const char* name) { visit(a.*member, b.*member, name); });
}

// The node kind a child slot (a reference to a child pointer) holds.
template <class Slot>
using SlotNode = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<Slot>>>;

// Calls visit(node) with the node of each of the root's nine slots (null for an empty one), typed
// by the slot's kind.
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

// Calls visit(nodeA, nodeB, name) with the nodes two roots hold in each of the nine slots.
template <class Visit>
void ForEachRootSlotPair(const LUMCompactFunctionImp& a, const LUMCompactFunctionImp& b, Visit&& visit) {
  visit(a.GetSouthWest(), b.GetSouthWest(), "SouthWest");
  visit(a.GetSouthEast(), b.GetSouthEast(), "SouthEast");
  visit(a.GetNorthWest(), b.GetNorthWest(), "NorthWest");
  visit(a.GetNorthEast(), b.GetNorthEast(), "NorthEast");
  visit(a.GetWest(), b.GetWest(), "West");
  visit(a.GetEast(), b.GetEast(), "East");
  visit(a.GetSouth(), b.GetSouth(), "South");
  visit(a.GetNorth(), b.GetNorth(), "North");
  visit(a.GetCenter(), b.GetCenter(), "Center");
}

// The nodes of a subtree, the node itself included (0 for null).
template <class Node>
int CountNodes(const Node* node) {
  if (node == nullptr) return 0;
  int count = 1;
  ForEachChildSlot(*node, [&](const auto* child, const char*) { count += CountNodes(child); });
  return count;
}

// The nodes of all nine trees of a root.
inline int CountAllNodes(const LUMCompactFunctionImp& root) {
  int count = 0;
  ForEachRootSlot(root, [&](const auto* node) { count += CountNodes(node); });
  return count;
}
