#include "TreeSummary.h"

#include <algorithm>

#include "LUMCompactFunctionImp.h"

const std::array<const char*, 9> TreeSummary::slotNames = {
    "SouthWest", "SouthEast", "NorthWest", "NorthEast", "West", "East", "South", "North", "Center"};

void VisitNodes(const LUMCompactFunctionImp& root, const std::function<void(const PlacedNode&)>& visit) {
  cf::visit_nodes(root, visit);
}

TreeSummary SummariseTree(const LUMCompactFunctionImp& root) {
  TreeSummary summary;
  VisitNodes(root, [&summary](const PlacedNode& placed) {
    TreeSummary::Slot& slot = summary.slots[placed.slot];
    ++slot.nodes;
    slot.deepestLevel = std::max(slot.deepestLevel, placed.level);
    summary.nodePositions.push_back({placed.x, placed.y});
  });
  for (const TreeSummary::Slot& slot : summary.slots) summary.totalNodes += slot.nodes;
  return summary;
}
