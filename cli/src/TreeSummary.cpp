/*
 * Gathers node counts, depths and positions of a root's nine trees in a single walk over the
 * nodes.
 */
#include "TreeSummary.h"

#include <algorithm>

#include "LUMCompactFunctionImp.h"
#include "cf/Nodes.h"

const std::array<const char*, 9> TreeSummary::slotNames = [] {
  std::array<const char*, 9> names{};
  for (int slot = 0; slot < 9; ++slot) names[slot] = cf::root_slot_name(slot);
  return names;
}();

TreeSummary SummariseTree(const LUMCompactFunctionImp& root) {
  TreeSummary summary;
  // The slot number indexes the array directly, and the running maximum makes the depth
  // independent of the order of visits.
  cf::visit_nodes(root, [&summary](const cf::PlacedNode& placed) {
    TreeSummary::Slot& slot = summary.slots[placed.slot];
    ++slot.nodes;
    slot.deepestLevel = std::max(slot.deepestLevel, placed.level);
    summary.nodePositions.push_back({placed.x, placed.y});
  });
  for (const TreeSummary::Slot& slot : summary.slots) summary.totalNodes += slot.nodes;
  return summary;
}
