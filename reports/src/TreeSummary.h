#pragma once

#include <nlohmann/json.hpp>

#include <array>

class LUMCompactFunctionImp;

// Node counts and depths of a root's nine trees.
struct TreeSummary {
  // Slots in the root's order: SouthWest, SouthEast, NorthWest, NorthEast, West, East, South, North,
  // Center.
  static const std::array<const char*, 9> slotNames;
  // The slots refinement fills: West to Center.
  static constexpr std::size_t firstRefinementSlot = 4;

  struct Slot {
    int nodes = 0;
    int deepestLevel = 0;  // the node in the slot is level 1; 0 for an empty slot
  };

  std::array<Slot, 9> slots;
  int totalNodes = 0;
};

TreeSummary SummariseTree(const LUMCompactFunctionImp& root);

// The tree in the JSON reports, each filling an object in place (see Json.h).
// {"total", and the count of each root slot by name}.
void WriteNodesJson(const TreeSummary& tree, nlohmann::ordered_json& into);
// {the deepest level of each refinement slot by name}: West, East, South, North, Center.
void WriteDepthJson(const TreeSummary& tree, nlohmann::ordered_json& into);
