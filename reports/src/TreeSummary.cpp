/*
 * Counts a root's nodes and finds the deepest level slot by slot in a single walk, then writes
 * those figures as JSON objects keyed by slot name.
 */
#include "TreeSummary.h"

#include <algorithm>

#include "Json.h"
#include "LUMCompactFunctionImp.h"
#include "cf/Nodes.h"

const std::array<const char*, 9> TreeSummary::slotNames = [] {
  std::array<const char*, 9> names{};
  for (int slot = 0; slot < 9; ++slot) names[slot] = cf::root_slot_name(slot);
  return names;
}();

TreeSummary SummariseTree(const LUMCompactFunctionImp& root) {
  TreeSummary summary;
  // placed.slot indexes the nine slots directly. Nodes at levels 1, 2 and 2 of one slot give it 3
  // nodes and deepest level 2.
  cf::visit_nodes(root, [&summary](const cf::PlacedNode& placed) {
    TreeSummary::Slot& slot = summary.slots[placed.slot];
    ++slot.nodes;
    slot.deepestLevel = std::max(slot.deepestLevel, placed.level);
  });
  for (const TreeSummary::Slot& slot : summary.slots) summary.totalNodes += slot.nodes;
  return summary;
}

// ordered_json keeps insertion order, so "total" comes first and the slots follow in the root's
// order.
void WriteNodesJson(const TreeSummary& tree, nlohmann::ordered_json& into) {
  MakeObject(into);
  into["total"] = tree.totalNodes;
  for (std::size_t i = 0; i < tree.slots.size(); ++i) into[TreeSummary::slotNames[i]] = tree.slots[i].nodes;
}

void WriteDepthJson(const TreeSummary& tree, nlohmann::ordered_json& into) {
  MakeObject(into);
  // Starts at slot 4, so the four corner slots get no depth key.
  for (std::size_t i = TreeSummary::firstRefinementSlot; i < tree.slots.size(); ++i) {
    into[TreeSummary::slotNames[i]] = tree.slots[i].deepestLevel;
  }
}
