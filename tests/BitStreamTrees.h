#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "BitStreamTestAccess.h"
#include "LUMCompactMemoryStreamBits.h"
#include "TreeSlots.h"

// Random trees for stream round trips, and comparisons of a tree read back with the one written.
namespace bitstream_trees {

// A coefficient in quanta of every kind the format distinguishes: zero, below one quantum, exactly
// one quantum, small and large codes, codes beyond 21 digits, and fractions of quanta.
inline double RandomCoefficient(std::mt19937& random, double quantum) {
  std::uniform_int_distribution<int> kind(0, 7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double sign = unit(random) < 0.5 ? -1.0 : 1.0;
  switch (kind(random)) {
    case 0:
      return 0.0;
    case 1:
      return sign * unit(random) * 0.999 * quantum;
    case 2:
      return sign * quantum;
    case 3:
      return sign * std::floor(unit(random) * 100.0) * quantum;
    case 4:
      return sign * (1.0 + unit(random) * 1000.0) * quantum;
    case 5:
      return sign * std::ldexp(1.0 + unit(random), 22 + static_cast<int>(unit(random) * 8.0)) * quantum;
    case 6:
      return sign * (2147483648.0 - 1.0) * quantum;
    default:
      return sign * unit(random) * 3.0;
  }
}

class RandomTreeBuilder {
 public:
  RandomTreeBuilder(unsigned seed, double quantum, int depth, double childChance)
      : _Random(seed), _Quantum(quantum), _Depth(depth), _ChildChance(childChance) {}

  std::unique_ptr<LUMCompactFunctionImp> Root() { return Root(-1.0, 2.0, 0.5, 1.5); }

  std::unique_ptr<LUMCompactFunctionImp> Root(double xMin, double xMax, double yMin, double yMax) {
    auto root = std::make_unique<LUMCompactFunctionImp>(xMin, xMax, yMin, yMax, _Quantum);
    root->SetSouthWest(Maybe<LUMCompactFunctionImpNode>(0));
    root->SetSouthEast(Maybe<LUMCompactFunctionImpNode>(0));
    root->SetNorthWest(Maybe<LUMCompactFunctionImpNode>(0));
    root->SetNorthEast(Maybe<LUMCompactFunctionImpNode>(0));
    root->SetWest(Maybe<LUMCompactFunctionImpNodeV>(0));
    root->SetEast(Maybe<LUMCompactFunctionImpNodeV>(0));
    root->SetSouth(Maybe<LUMCompactFunctionImpNodeU>(0));
    root->SetNorth(Maybe<LUMCompactFunctionImpNodeU>(0));
    root->SetCenter(Maybe<LUMCompactFunctionImpNodeUV>(0));
    root->RefreshIntervalBounds();
    return root;
  }

 private:
  template <class Node>
  Node* Maybe(int level) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (level > _Depth || unit(_Random) >= (level == 0 ? 0.9 : _ChildChance)) return nullptr;
    Node* node = new Node();
    for (auto& row : node->_Coefficients)
      for (double& c : row) c = RandomCoefficient(_Random, _Quantum);
    ForEachChildSlot(*node, [&](auto*& slot, const char*) { slot = Maybe<SlotNode<decltype(slot)>>(level + 1); });
    return node;
  }

  std::mt19937 _Random;
  double _Quantum;
  int _Depth;
  double _ChildChance;
};

// Compares a tree read back (read) with the tree written (written): the same shape, and every
// coefficient exactly what the stream stores of the written one. Counts the nodes compared.
class TreeComparison {
 public:
  explicit TreeComparison(const LUMCompactFunctionImp& writer) : _Writer(writer) {}

  int nodes = 0;

  template <class Node>
  void Compare(const Node* written, const Node* read, const std::string& path) {
    ASSERT_EQ(written == nullptr, read == nullptr) << path;
    if (written == nullptr) return;
    ++nodes;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        ASSERT_EQ(read->_Coefficients[j][i],
                  LUMCompactFunctionImpTestAccess::Stored(_Writer, written->_Coefficients[j][i]))
            << path << " [" << j << "][" << i << "] of " << written->_Coefficients[j][i];
    ForEachChildPair(*written, *read, [&](const auto* writtenChild, const auto* readChild, const char* name) {
      Compare(writtenChild, readChild, path + "." + name);
    });
  }

 private:
  const LUMCompactFunctionImp& _Writer;
};

// The nine slots of both roots compared in turn.
inline int CompareRoots(const LUMCompactFunctionImp& written, const LUMCompactFunctionImp& read) {
  TreeComparison comparison(written);
  ForEachRootSlotPair(written, read, [&](const auto* writtenSlot, const auto* readSlot, const char* name) {
    comparison.Compare(writtenSlot, readSlot, name);
  });
  return comparison.nodes;
}

// The bits of a memory stream as a text of 0 and 1.
inline std::string BitText(const LUMCompactMemoryStreamBits& stream) {
  std::string text;
  for (std::size_t i = 0; i < stream.BitCount(); ++i) text += ((stream.Bytes()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return text;
}

// A stream to read holding doubles and the bits of a text of 0 and 1.
inline LUMCompactMemoryStreamBits StreamOf(std::vector<double> doubles, const std::string& bits) {
  std::vector<unsigned char> bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
  return LUMCompactMemoryStreamBits(std::move(doubles), std::move(bytes), bits.size());
}

}  // namespace bitstream_trees
