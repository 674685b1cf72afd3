/*
 * Walks all nodes of a root and hands each to a callback with its slot, level and rectangle.
 * Places are not read from the nodes: visit_nodes derives those of the root slots from the root's
 * rectangle, and Walker derives each child's from its parent's on the way down. A parent is
 * therefore visited before its children.
 */
#include "cf/Nodes.h"

#include "LUMCompactFunctionImp.h"
#include "SlotTable.h"

namespace cf {

namespace {

// A node's place: position, half-extents and level below its root slot.
struct Place {
  double x, y, hx, hy;
  int level;
};

// A child's place in its parent's: halved and moved by the half along every axis the child moves.
Place ChildPlace(const Place& p, const lum_slots::ChildPlace& child) {
  // A parent at x 4 with hx 2 and a child with east -1 give hx 1 and x 3; with east 0 both stay.
  Place place{p.x, p.y, p.hx, p.hy, p.level + 1};
  if (child.east != 0) {
    place.hx = p.hx / 2.0;
    place.x = p.x + child.east * place.hx;
  }
  if (child.north != 0) {
    place.hy = p.hy / 2.0;
    place.y = p.y + child.north * place.hy;
  }
  return place;
}

class Walker {
 public:
  Walker(int slot, const std::function<void(const PlacedNode&)>& visit) : slot_(slot), visit_(visit) {}

  template <class Node>
  void Visit(const Node* node, const Place& p) {
    // Ends the recursion, and lets empty root slots be passed in.
    if (node == nullptr) return;
    visit_(PlacedNode{slot_, p.level, p.x, p.y, p.hx, p.hy, *node});
    lum_slots::ForEachPlacedChild(
        *node, [&](const auto* child, const lum_slots::ChildPlace& place) { Visit(child, ChildPlace(p, place)); });
  }

 private:
  int slot_;
  const std::function<void(const PlacedNode&)>& visit_;
};

}  // namespace

const char* root_slot_name(int slot) noexcept {
  constexpr int count = static_cast<int>(LUMCompactFunctionImpSlots::count);
  return slot >= 0 && slot < count ? LUMCompactFunctionImpSlots::places[slot].name : "";
}

void visit_nodes(const LUMCompactFunctionImp& root, const std::function<void(const PlacedNode&)>& visit) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  const double dx = xMax - xMin;
  const double dy = yMax - yMin;
  const lum_slots::SlotAxis alongX{xMin, xMin + dx / 2.0, xMax, dx, dx / 2.0};
  const lum_slots::SlotAxis alongY{yMin, yMin + dy / 2.0, yMax, dy, dy / 2.0};
  int slot = 0;
  lum_slots::ForEachPlacedRootSlot(root, [&](const auto* node, const lum_slots::RootSlotPlace& at) {
    const Place place{alongX.Position(at.x), alongY.Position(at.y), alongX.HalfExtent(at.x), alongY.HalfExtent(at.y),
                      1};
    // slot goes up for empty slots too, so it numbers the slots and not the nodes found.
    Walker(slot++, visit).Visit(node, place);
  });
}

}  // namespace cf
