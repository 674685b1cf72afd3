#pragma once

#include <array>
#include <functional>
#include <vector>

#include "cf/Nodes.h"

class LUMCompactFunctionImp;
class LUMCompactFunctionImpNode;

// Node counts, depths and positions of a root's nine trees.
struct TreeSummary {
  // Slots in the root's order: SouthWest, SouthEast, NorthWest, NorthEast, West, East, South, North,
  // Center.
  static const std::array<const char*, 9> slotNames;

  struct Slot {
    int nodes = 0;
    int deepestLevel = 0;  // the node in the slot is level 1; 0 for an empty slot
  };
  struct Position {
    double x;
    double y;
  };

  std::array<Slot, 9> slots;
  int totalNodes = 0;
  std::vector<Position> nodePositions;
};

TreeSummary SummariseTree(const LUMCompactFunctionImp& root);

using cf::PlacedNode;

// Visits every node of the root: the slots in the root's order, each tree depth first with a node's
// children in their slot order.
void VisitNodes(const LUMCompactFunctionImp& root, const std::function<void(const PlacedNode&)>& visit);
