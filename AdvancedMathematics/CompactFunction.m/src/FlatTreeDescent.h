#pragma once

// The descent over a flat function's node array: the child indices are the tree policy.

#include "CompactFlatFunction.h"
#include "QuadLayout.h"

namespace lum_descent {

class FlatTree;

// The flat function's side of the descent, for its sources: its node record, its mark of an empty
// slot, its tree, slots and domain.
struct FlatAccess {
  using Node = cf::FlatFunction::Node;
  static constexpr std::uint32_t kNoNode = cf::FlatFunction::kNoNode;

  static FlatTree Tree(const cf::FlatFunction& f);
  static RootSlots<FlatTree> Slots(const cf::FlatFunction& f);
  static Domain DomainOf(const cf::FlatFunction& f) { return {f._XMin, f._YMin, f._InvDeltaX, f._InvDeltaY}; }
};

class FlatTree {
 public:
  using Node = FlatAccess::Node;
  using Corner = std::uint32_t;
  using U = std::uint32_t;
  using V = std::uint32_t;
  using UV = std::uint32_t;

  explicit FlatTree(const Node* nodes) : _Nodes(nodes) {}

  static bool Holds(std::uint32_t node) { return node != FlatAccess::kNoNode; }
  const double (&Coefficients(std::uint32_t node) const)[2][2] { return _Nodes[node].coefficients; }
  std::uint32_t HalfOfU(std::uint32_t node, bool west) const { return _Nodes[node].children[west ? 0 : 1]; }
  std::uint32_t HalfOfV(std::uint32_t node, bool south) const { return _Nodes[node].children[south ? 0 : 1]; }
  std::uint32_t HalfUOfUV(std::uint32_t node, bool west) const { return _Nodes[node].children[west ? 0 : 1]; }
  std::uint32_t HalfVOfUV(std::uint32_t node, bool south) const { return _Nodes[node].children[south ? 2 : 3]; }
  std::uint32_t QuadrantOfUV(std::uint32_t node, bool west, bool south) const {
    return _Nodes[node].children[4 + (south ? 0 : 2) + (west ? 0 : 1)];
  }

 private:
  const Node* _Nodes;
};

inline FlatTree FlatAccess::Tree(const cf::FlatFunction& f) { return FlatTree(f._Nodes.data()); }

inline RootSlots<FlatTree> FlatAccess::Slots(const cf::FlatFunction& f) {
  const std::uint32_t* s = f._Slots;
  return {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]};
}

}  // namespace lum_descent
