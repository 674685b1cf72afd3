#include "Colours.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cf::plot {

namespace {

// The map at eleven evenly spaced points, as 8-bit sRGB; colours between them are interpolated.
constexpr std::array<std::array<unsigned char, 3>, 11> mapTable = {{{68, 1, 84},
                                                                    {72, 36, 117},
                                                                    {65, 68, 135},
                                                                    {53, 95, 141},
                                                                    {42, 120, 142},
                                                                    {33, 145, 140},
                                                                    {34, 168, 132},
                                                                    {68, 191, 112},
                                                                    {122, 209, 81},
                                                                    {189, 223, 38},
                                                                    {253, 231, 37}}};

constexpr std::array<Colour, nodeFamilyCount> familyColours = {{
    {0.80, 0.40, 0.00},  // corners: orange
    {0.12, 0.42, 0.80},  // West/East: blue
    {0.10, 0.60, 0.20},  // South/North: green
    {0.80, 0.10, 0.30},  // Center: crimson
}};

constexpr int deepestLevel = 12;
// How much of its colour a node of the deepest level loses towards black.
constexpr double deepestDarkening = 0.6;

}  // namespace

Colour MapColour(double t) {
  // NaN takes the lowest colour, as anything below 0 does.
  const double position = (t >= 0.0 ? std::min(t, 1.0) : 0.0) * (mapTable.size() - 1);
  const std::size_t below = std::min(static_cast<std::size_t>(position), mapTable.size() - 2);
  const double above = position - below;
  auto channel = [&](int c) { return ((1.0 - above) * mapTable[below][c] + above * mapTable[below + 1][c]) / 255.0; };
  return {channel(0), channel(1), channel(2)};
}

NodeFamily FamilyOfSlot(int slot) {
  if (slot < 4) return NodeFamily::Corners;
  if (slot < 6) return NodeFamily::WestEast;
  if (slot < 8) return NodeFamily::SouthNorth;
  return NodeFamily::Center;
}

const char* FamilyName(NodeFamily family) {
  static const std::array<const char*, nodeFamilyCount> names = {"corners", "West/East", "South/North", "Center"};
  return names[static_cast<int>(family)];
}

Colour NodeColour(NodeFamily family, int level) {
  const Colour base = familyColours[static_cast<int>(family)];
  const double depth = std::clamp(level - 1, 0, deepestLevel - 1) / double(deepestLevel - 1);
  const double keep = 1.0 - deepestDarkening * depth;
  return {base.red * keep, base.green * keep, base.blue * keep};
}

}  // namespace cf::plot
