// Writes the seed corpus of the bit-file fuzzer: a few small valid files covering every node kind and
// every kind of coefficient field. Usage: make_bitfile_corpus DIRECTORY
#include <cstdio>
#include <string>

#include "LUMCompactBitFile.h"
#include "LUMCompactFunctionImp.h"

namespace {

const double quantum = 0.01;

// Zero, below one quantum, exactly one quantum negative, a small code and a code beyond 21 digits.
void Fill(LUMCompactFunctionImpNode& node, int variant) {
  // Four of the five values go into a node, starting at variant and wrapping round. Variant 3
  // gives 0.13, 50000, 0 and 0.004, and leaves out -0.01; variants 0 to 4 each leave out a
  // different one.
  const double values[5] = {0.0, 0.004, -quantum, 13 * quantum, 5000000.0 * quantum};
  for (int k = 0; k < 4; ++k) (&node._Coefficients[0][0])[k] = values[(variant + k) % 5];
}

template <class Node>
Node* Make(int variant) {
  Node* node = new Node();
  Fill(*node, variant);
  return node;
}

// Six nodes that use the five variants. The west and northeast branches go two levels below the
// center, so files with this tree hold children of children, in U as well as UV nodes.
LUMCompactFunctionImpNodeUV* CenterTree() {
  auto* center = Make<LUMCompactFunctionImpNodeUV>(0);
  center->_West = Make<LUMCompactFunctionImpNodeU>(1);
  center->_West->_East = Make<LUMCompactFunctionImpNodeU>(2);
  center->_North = Make<LUMCompactFunctionImpNodeV>(3);
  center->_NorthEast = Make<LUMCompactFunctionImpNodeUV>(4);
  center->_NorthEast->_SouthWest = Make<LUMCompactFunctionImpNodeUV>(0);
  return center;
}

bool Write(const LUMCompactFunctionImp& function, const std::string& path) {
  const int result = LUMCompactWriteBitFile(function, path);
  if (result != 0) std::fprintf(stderr, "%s: %s\n", path.c_str(), LUMCompactBitFileMessage(result));
  return result == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = std::string(argv[1]) + "/";
  bool written = true;

  LUMCompactFunctionImp empty(0.0, 1.0, 0.0, 1.0, quantum);
  // The &= still calls Write after an earlier failure, so one bad file does not keep the others
  // from being written; the exit status is 1 if any failed.
  written &= Write(empty, directory + "empty.cfb");

  LUMCompactFunctionImp corners(-2.0, 3.0, 1.0, 1.5, quantum);
  corners.SetSouthWest(Make<LUMCompactFunctionImpNode>(0));
  corners.SetSouthEast(Make<LUMCompactFunctionImpNode>(1));
  corners.SetNorthWest(Make<LUMCompactFunctionImpNode>(2));
  corners.SetNorthEast(Make<LUMCompactFunctionImpNode>(3));
  written &= Write(corners, directory + "corners.cfb");

  // West takes V nodes, whose children are south and north; north takes U nodes, whose children
  // are west and east.
  LUMCompactFunctionImp edges(0.0, 1.0, 0.0, 1.0, quantum);
  auto* west = Make<LUMCompactFunctionImpNodeV>(1);
  west->_South = Make<LUMCompactFunctionImpNodeV>(2);
  edges.SetWest(west);
  auto* north = Make<LUMCompactFunctionImpNodeU>(3);
  north->_East = Make<LUMCompactFunctionImpNodeU>(4);
  edges.SetNorth(north);
  written &= Write(edges, directory + "edges.cfb");

  // Fills a corner, two edges and the center and leaves the other places empty, so this one file
  // holds all four node types.
  LUMCompactFunctionImp full(0.0, 4.0, -1.0, 1.0, quantum);
  full.SetSouthWest(Make<LUMCompactFunctionImpNode>(4));
  full.SetEast(Make<LUMCompactFunctionImpNodeV>(0));
  full.SetSouth(Make<LUMCompactFunctionImpNodeU>(1));
  full.SetCenter(CenterTree());
  written &= Write(full, directory + "full.cfb");

  return written ? 0 : 1;
}
