#pragma once

#include <array>
#include <vector>

class LUMCompactFunctionImp;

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
