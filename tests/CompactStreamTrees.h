#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>

#include "CompactStreamTestAccess.h"
#include "TreeSlots.h"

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
    if (Chance(3)) root.SetWest(Tree<LUMCompactFunctionImpNodeV>(depth));
    if (Chance(3)) root.SetEast(Tree<LUMCompactFunctionImpNodeV>(depth));
    if (Chance(3)) root.SetSouth(Tree<LUMCompactFunctionImpNodeU>(depth));
    if (Chance(3)) root.SetNorth(Tree<LUMCompactFunctionImpNodeU>(depth));
    if (Chance(3)) root.SetCenter(Tree<LUMCompactFunctionImpNodeUV>(depth));
    root.RefreshIntervalBounds();
  }

  LUMCompactFunctionImpNode* Corner() {
    auto* node = new LUMCompactFunctionImpNode();
    Fill(*node);
    return node;
  }

 private:
  // A refinement node with each child slot filled with probability 1/2 (U and V nodes) or 1/4 (UV
  // nodes) down to depth levels below it.
  template <class Node>
  Node* Tree(int depth) {
    auto* node = new Node();
    Fill(*node);
    constexpr bool kIsUV = std::is_same_v<Node, LUMCompactFunctionImpNodeUV>;
    if constexpr (kIsUV) ShortenSometimes(*node);
    if (depth <= 0) return node;
    ForEachChildSlot(*node, [&](auto*& slot, const char*) {
      if (Chance(kIsUV ? 1 : 2)) slot = Tree<SlotNode<decltype(slot)>>(depth - 1);
    });
    return node;
  }

  // A quarter of the UV nodes take a short form.
  void ShortenSometimes(LUMCompactFunctionImpNodeUV& node) {
    if (!Chance(1)) return;
    for (auto& row : node._Coefficients)
      for (double& coefficient : row) coefficient = 0.0;
    if (Chance(1)) node._Coefficients[0][0] = _Quantum;
  }

  // True with probability quarters / 4.
  bool Chance(int quarters) { return static_cast<int>(_Random() % 4) < quarters; }

  double Coefficient() {
    switch (_Random() % 6) {
      case 0:
        return 0.0;
      case 1:
        return (_Random() % 2 == 0 ? 1.0 : -1.0) * _Quantum * 1.5;  // one quantum after truncation
      case 2:
        return 0.4 * _Quantum;
      case 3:
        return std::uniform_real_distribution<double>(-1e9, 1e9)(_Random) * _Quantum;
      default:
        return std::uniform_real_distribution<double>(-3.0, 3.0)(_Random);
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
    ForEachRootSlotPair(_A, _B, [&](const auto* a, const auto* b, const char* slot) { Tree(a, b, slot); });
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
  template <class Kind>
  void Tree(const Kind* a, const Kind* b, const std::string& where) {
    if (!Node(a, b, where)) return;
    ForEachChildPair(*a, *b, [&](const auto* childA, const auto* childB, const char* name) {
      Tree(childA, childB, where + " " + name);
    });
  }

  const LUMCompactFunctionImp& _A;
  const LUMCompactFunctionImp& _B;
};
