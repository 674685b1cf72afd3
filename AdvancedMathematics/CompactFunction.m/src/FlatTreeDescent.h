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
  static constexpr std::size_t kLinkUnit = cf::FlatFunction::kLinkUnit;
  // The link to the node at index in the array.
  static std::uint32_t LinkOf(std::size_t index) {
    return static_cast<std::uint32_t>(index * (sizeof(Node) / kLinkUnit));
  }
  // Whether every node of an array of count nodes has a link below kNoNode.
  static bool LinksReach(std::size_t count) { return count < kNoNode / (sizeof(Node) / kLinkUnit); }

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

  explicit FlatTree(const Node* nodes) : _Base(reinterpret_cast<const unsigned char*>(nodes)) {}

  static bool Holds(std::uint32_t node) { return node != FlatAccess::kNoNode; }
  const double (&Coefficients(std::uint32_t node) const)[2][2] { return At(node).coefficients; }
  std::uint32_t HalfOfU(std::uint32_t node, bool west) const { return Either(node, 0, west); }
  std::uint32_t HalfOfV(std::uint32_t node, bool south) const { return Either(node, 0, south); }
  std::uint32_t HalfUOfUV(std::uint32_t node, bool west) const { return Either(node, 0, west); }
  std::uint32_t HalfVOfUV(std::uint32_t node, bool south) const { return Either(node, 2, south); }
  std::uint32_t QuadrantOfUV(std::uint32_t node, bool west, bool south) const {
    return At(node).children[4 + (south ? 0 : 2) + (west ? 0 : 1)];
  }

 private:
  // Child first when lower, else child first + 1: both read, one chosen, as a select rather than a
  // load from a computed place.
  std::uint32_t Either(std::uint32_t node, int first, bool lower) const {
    const std::uint32_t below = At(node).children[first], above = At(node).children[first + 1];
    return lower ? below : above;
  }
  const Node& At(std::uint32_t link) const {
    return *reinterpret_cast<const Node*>(_Base + std::size_t{link} * FlatAccess::kLinkUnit);
  }

  const unsigned char* _Base;
};

inline FlatTree FlatAccess::Tree(const cf::FlatFunction& f) { return FlatTree(f._Nodes.data()); }

inline RootSlots<FlatTree> FlatAccess::Slots(const cf::FlatFunction& f) {
  const std::uint32_t* s = f._Slots;
  return {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]};
}

}  // namespace lum_descent
