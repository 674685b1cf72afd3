#pragma once

namespace cf::plot {

struct Colour {
  double red, green, blue;  // each in [0, 1]
};

// The perceptually uniform colour map of values and errors: dark violet at 0 through blue and green
// to yellow at 1. t is clamped to [0, 1]; NaN is 0.
Colour MapColour(double t);

// The families of nodes, by the root slot their tree hangs from.
enum class NodeFamily { Corners, WestEast, SouthNorth, Center };
constexpr int nodeFamilyCount = 4;

// The family of the root slot with this index in the root's slot order (SouthWest ... Center).
NodeFamily FamilyOfSlot(int slot);

// "corners", "West/East", "South/North" or "Center", as the legends print them.
const char* FamilyName(NodeFamily family);

// The colour of a node of the family at a level (the node in a root slot is level 1): the family's
// own colour, darker the deeper the node.
Colour NodeColour(NodeFamily family, int level);

}  // namespace cf::plot
