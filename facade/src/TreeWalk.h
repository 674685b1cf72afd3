#pragma once

// The facade's walks over trees, on the module's slot table: the child slots of each node kind and the
// nine slots of a root, in slot order (the order in which both stream formats write them).
#include "SlotTable.h"

namespace cf {

using lum_slots::SlotNode;

// Calls visit(slot) with a reference to each child pointer of node, in slot order; a corner node
// (LUMCompactFunctionImpNode) has none.
template <class Node, class Visit>
void ForEachChild(Node& node, Visit&& visit) {
  lum_slots::ForEachChild(node, visit);
}

// Calls visit(node) with the node of each of the root's nine slots in slot order, typed by the slot's
// kind (null for an empty slot).
template <class Visit>
void ForEachRootSlot(const LUMCompactFunctionImp& root, Visit&& visit) {
  lum_slots::ForEachRootSlot(root,
                             [&](auto* const& slot) { visit(static_cast<const SlotNode<decltype(slot)>*>(slot)); });
}

// Calls visit(slot) with a reference to each of the root's nine slot pointers in slot order, for a
// reader that fills an empty root.
template <class Visit>
void FillRootSlots(LUMCompactFunctionImp& root, Visit&& visit) {
  lum_slots::ForEachRootSlot(root, visit);
}

using lum_slots::CountAllNodes;

}  // namespace cf
