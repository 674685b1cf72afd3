#pragma once

// The tests' walks over whole trees, on the module's slot table: the child slots of each node kind and
// the nine slots of a root, in slot order (the order in which both stream formats write them), each
// with its name for failure messages.
#include "SlotTable.h"

using lum_slots::SlotNode;

// Calls visit(slot, name) with each child slot of node (a reference to the child pointer).
template <class Node, class Visit>
void ForEachChildSlot(Node& node, Visit&& visit) {
  lum_slots::ForEachPlacedChild(node, [&](auto& slot, const lum_slots::ChildPlace& place) { visit(slot, place.name); });
}

// Calls visit(childA, childB, name) with the children two nodes of one kind hold in each slot.
template <class Node, class Visit>
void ForEachChildPair(const Node& a, const Node& b, Visit&& visit) {
  lum_slots::ForEachChildPair(a, b, [&](const auto* childA, const auto* childB, const lum_slots::ChildPlace& place) {
    visit(childA, childB, place.name);
  });
}

// Calls visit(node) with the node of each of the root's nine slots (null for an empty one), typed
// by the slot's kind.
template <class Visit>
void ForEachRootSlot(const LUMCompactFunctionImp& root, Visit&& visit) {
  lum_slots::ForEachRootSlot(root,
                             [&](auto* const& slot) { visit(static_cast<const SlotNode<decltype(slot)>*>(slot)); });
}

// Calls visit(nodeA, nodeB, name) with the nodes two roots hold in each of the nine slots.
template <class Visit>
void ForEachRootSlotPair(const LUMCompactFunctionImp& a, const LUMCompactFunctionImp& b, Visit&& visit) {
  lum_slots::ForEachRootSlotPair(a, b,
                                 [&](const auto* nodeA, const auto* nodeB, const lum_slots::RootSlotPlace& place) {
                                   visit(nodeA, nodeB, place.name);
                                 });
}

// The nodes of a subtree, the node itself included (0 for null).
template <class Node>
int CountNodes(const Node* node) {
  return static_cast<int>(lum_slots::CountNodes(node));
}

// The nodes of all nine trees of a root.
inline int CountAllNodes(const LUMCompactFunctionImp& root) { return static_cast<int>(lum_slots::CountAllNodes(root)); }
