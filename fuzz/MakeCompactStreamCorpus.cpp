// Writes the seed corpus of fuzz_compactstream into the directory given: hand-built functions with
// and without the previous function of the fuzzer, each file a selector byte and the stream's items.
#include <cstdio>
#include <fstream>
#include <string>

#include "LUMCompactFunctionImp.h"
#include "LUMMathStream.h"

namespace {

// The first row holds the value and the x slope, the second the y slope and the twist.
LUMCompactFunctionImpNode* Corner(double value, double xSlope, double ySlope, double twist) {
  const double coefficients[2][2] = {{value, xSlope}, {ySlope, twist}};
  return new LUMCompactFunctionImpNode(coefficients);
}

template <class Node>
Node* Refinement(double value, double twist) {
  // The fixed slopes are no whole multiples of the quanta used below: at 0.01 they are 1.3 and
  // -2.7 quanta.
  const double coefficients[2][2] = {{value, 0.013}, {-0.027, twist}};
  return new Node(coefficients);
}

void Save(const std::string& directory, const char* name, const LUMCompactFunctionImp& root, bool withPrevious) {
  // Must equal the fuzzer's own previous function in rectangle and quantum, since the fuzzer reads
  // these streams against that one.
  static const LUMCompactFunctionImp previous(0.0, 1.0, 0.0, 2.0, 0.01);
  LUMMathStream writer;
  root.StreamCompact(withPrevious ? &previous : nullptr, writer);
  std::ofstream file(directory + "/" + name, std::ios::binary);
  // The fuzzer takes bit 0 of this byte as its choice of previous function, so it has to agree
  // with the pointer given to StreamCompact above.
  file.put(withPrevious ? 1 : 0);
  file.write(reinterpret_cast<const char*>(writer.Bytes().data()), writer.Bytes().size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];

  // Has the rectangle and quantum of the previous function, and is saved both without and with it.
  LUMCompactFunctionImp corners(0.0, 1.0, 0.0, 2.0, 0.01);
  corners.SetSouthWest(Corner(1.0, 0.5, -0.25, 0.03));
  corners.SetSouthEast(Corner(1.2, 0.5, -0.25, 0.03));
  corners.SetNorthWest(Corner(-3.0, 0.5, 7.5, 0.03));
  corners.SetNorthEast(Corner(0.004, 0.011, 7.5, -0.01));
  Save(directory, "corners", corners, false);
  Save(directory, "corners-previous", corners, true);

  // Differs from the previous function in rectangle and quantum, and is saved without it.
  LUMCompactFunctionImp tree(-2.0, 3.0, 0.5, 4.0, 0.025);
  tree.SetSouthEast(Corner(2.0, -1.0, 0.0, 0.0));
  auto* west = Refinement<LUMCompactFunctionImpNodeV>(0.3, 0.0);
  west->_North = Refinement<LUMCompactFunctionImpNodeV>(-0.2, 0.05);
  tree.SetWest(west);
  auto* south = Refinement<LUMCompactFunctionImpNodeU>(0.0, 0.0);
  // At a quantum of 0.025, 1e6 is 40,000,000 quanta, a large coefficient beside the small ones
  // around it.
  south->_East = Refinement<LUMCompactFunctionImpNodeU>(1e6, -4.0);
  tree.SetSouth(south);
  auto* center = Refinement<LUMCompactFunctionImpNodeUV>(0.7, 0.1);
  center->_West = Refinement<LUMCompactFunctionImpNodeU>(0.01, 0.0);
  center->_South = Refinement<LUMCompactFunctionImpNodeV>(0.0, 0.3);
  // Given no coefficients; it is there to carry the southwest child, whose value of 0.025 is
  // exactly one quantum.
  center->_NorthEast = new LUMCompactFunctionImpNodeUV();
  center->_NorthEast->_SouthWest = Refinement<LUMCompactFunctionImpNodeUV>(0.025, 0.0);
  tree.SetCenter(center);
  Save(directory, "tree", tree, false);

  LUMCompactFunctionImp sameRectangle(0.0, 1.0, 0.0, 2.0, 0.01);
  sameRectangle.SetNorth(Refinement<LUMCompactFunctionImpNodeU>(0.5, 0.5));
  sameRectangle.SetCenter(new LUMCompactFunctionImpNodeUV());
  Save(directory, "same-rectangle", sameRectangle, true);
  return 0;
}
