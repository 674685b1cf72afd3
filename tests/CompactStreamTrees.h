#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CompactStreamTestAccess.h"

// Hand-built trees for the compact-stream tests, and a comparison of two trees by the codes and
// signs their coefficients quantise to.
class CompactTreeBuilder {
 public:
  CompactTreeBuilder(unsigned seed, double quantum) : _Random(seed), _Quantum(quantum) {}

  // Coefficients in quanta drawn so that the value mask, small and large codes, negative values and
  // the short forms of UV nodes all occur.
  void Fill(LUMCompactFunctionImpNode& node) {
    for (auto& row : node._Coefficients)
      for (double& coefficient : row) coefficient = Coefficient();
  }

  // A root whose nine slots are each present with probability 3/4, with subtrees up to depth levels.
  void FillRoot(LUMCompactFunctionImp& root, int depth) {
    if (Chance(3)) root.SetSouthWest(Corner());
    if (Chance(3)) root.SetSouthEast(Corner());
    if (Chance(3)) root.SetNorthWest(Corner());
    if (Chance(3)) root.SetNorthEast(Corner());
    if (Chance(3)) root.SetWest(TreeV(depth));
    if (Chance(3)) root.SetEast(TreeV(depth));
    if (Chance(3)) root.SetSouth(TreeU(depth));
    if (Chance(3)) root.SetNorth(TreeU(depth));
    if (Chance(3)) root.SetCenter(TreeUV(depth));
    root.RefreshIntervalBounds();
  }

  LUMCompactFunctionImpNode* Corner() {
    auto* node = new LUMCompactFunctionImpNode();
    Fill(*node);
    return node;
  }
  LUMCompactFunctionImpNodeU* TreeU(int depth) {
    auto* node = new LUMCompactFunctionImpNodeU();
    Fill(*node);
    if (depth > 0 && Chance(2)) node->_West = TreeU(depth - 1);
    if (depth > 0 && Chance(2)) node->_East = TreeU(depth - 1);
    return node;
  }
  LUMCompactFunctionImpNodeV* TreeV(int depth) {
    auto* node = new LUMCompactFunctionImpNodeV();
    Fill(*node);
    if (depth > 0 && Chance(2)) node->_South = TreeV(depth - 1);
    if (depth > 0 && Chance(2)) node->_North = TreeV(depth - 1);
    return node;
  }
  LUMCompactFunctionImpNodeUV* TreeUV(int depth) {
    auto* node = new LUMCompactFunctionImpNodeUV();
    Fill(*node);
    if (Chance(1)) {  // a quarter of the UV nodes take a short form
      for (auto& row : node->_Coefficients)
        for (double& coefficient : row) coefficient = 0.0;
      if (Chance(1)) node->_Coefficients[0][0] = _Quantum;
    }
    if (depth <= 0) return node;
    if (Chance(1)) node->_West = TreeU(depth - 1);
    if (Chance(1)) node->_East = TreeU(depth - 1);
    if (Chance(1)) node->_South = TreeV(depth - 1);
    if (Chance(1)) node->_North = TreeV(depth - 1);
    if (Chance(1)) node->_SouthWest = TreeUV(depth - 1);
    if (Chance(1)) node->_SouthEast = TreeUV(depth - 1);
    if (Chance(1)) node->_NorthWest = TreeUV(depth - 1);
    if (Chance(1)) node->_NorthEast = TreeUV(depth - 1);
    return node;
  }

 private:
  // True with probability quarters / 4.
  bool Chance(int quarters) { return static_cast<int>(_Random() % 4) < quarters; }

  double Coefficient() {
    switch (_Random() % 6) {
      case 0: return 0.0;
      case 1: return (_Random() % 2 == 0 ? 1.0 : -1.0) * _Quantum * 1.5;  // one quantum after truncation
      case 2: return 0.4 * _Quantum;
      case 3: return std::uniform_real_distribution<double>(-1e9, 1e9)(_Random) * _Quantum;
      default: return std::uniform_real_distribution<double>(-3.0, 3.0)(_Random);
    }
  }

  std::mt19937 _Random;
  double _Quantum;
};

// Expects b to have a's shape and, at every node, the codes and signs of a's coefficients.
class CompactTreeComparison {
 public:
  CompactTreeComparison(const LUMCompactFunctionImp& a, const LUMCompactFunctionImp& b) : _A(a), _B(b) {}

  void ExpectSameTrees() {
    using Access = LUMCompactFunctionImpTestAccess;
    const auto slotsA = Access::Slots(_A);
    const auto slotsB = Access::Slots(_B);
    for (int k = 0; k < 4; ++k) Node(slotsA[k], slotsB[k], "corner " + std::to_string(k));
    for (int k = 4; k < 6; ++k)
      Tree(static_cast<const LUMCompactFunctionImpNodeV*>(slotsA[k]),
           static_cast<const LUMCompactFunctionImpNodeV*>(slotsB[k]), "edge " + std::to_string(k));
    for (int k = 6; k < 8; ++k)
      Tree(static_cast<const LUMCompactFunctionImpNodeU*>(slotsA[k]),
           static_cast<const LUMCompactFunctionImpNodeU*>(slotsB[k]), "edge " + std::to_string(k));
    Tree(static_cast<const LUMCompactFunctionImpNodeUV*>(slotsA[8]),
         static_cast<const LUMCompactFunctionImpNodeUV*>(slotsB[8]), "center");
  }

 private:
  bool Node(const LUMCompactFunctionImpNode* a, const LUMCompactFunctionImpNode* b, const std::string& where) {
    EXPECT_EQ(a == nullptr, b == nullptr) << where;
    if (a == nullptr || b == nullptr) return false;
    int codesA[2][2], signsA[2][2], codesB[2][2], signsB[2][2];
    unsigned char maskA = 0, maskB = 0;
    EXPECT_EQ(LUMCompactFunctionImpTestAccess::GetStreamValues(_A, a, codesA, signsA, maskA), 0) << where;
    EXPECT_EQ(LUMCompactFunctionImpTestAccess::GetStreamValues(_B, b, codesB, signsB, maskB), 0) << where;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(codesA[r][c], codesB[r][c]) << where << " [" << r << "][" << c << "]";
        EXPECT_EQ(signsA[r][c], signsB[r][c]) << where << " [" << r << "][" << c << "]";
      }
    return true;
  }
  void Tree(const LUMCompactFunctionImpNodeU* a, const LUMCompactFunctionImpNodeU* b, const std::string& where) {
    if (!Node(a, b, where)) return;
    Tree(a->_West, b->_West, where + " W");
    Tree(a->_East, b->_East, where + " E");
  }
  void Tree(const LUMCompactFunctionImpNodeV* a, const LUMCompactFunctionImpNodeV* b, const std::string& where) {
    if (!Node(a, b, where)) return;
    Tree(a->_South, b->_South, where + " S");
    Tree(a->_North, b->_North, where + " N");
  }
  void Tree(const LUMCompactFunctionImpNodeUV* a, const LUMCompactFunctionImpNodeUV* b, const std::string& where) {
    if (!Node(a, b, where)) return;
    Tree(a->_West, b->_West, where + " W");
    Tree(a->_East, b->_East, where + " E");
    Tree(a->_South, b->_South, where + " S");
    Tree(a->_North, b->_North, where + " N");
    Tree(a->_SouthWest, b->_SouthWest, where + " SW");
    Tree(a->_SouthEast, b->_SouthEast, where + " SE");
    Tree(a->_NorthWest, b->_NorthWest, where + " NW");
    Tree(a->_NorthEast, b->_NorthEast, where + " NE");
  }

  const LUMCompactFunctionImp& _A;
  const LUMCompactFunctionImp& _B;
};
