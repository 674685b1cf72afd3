#pragma once

// The root's residual samples of sibling nodes, taken together before the first sibling's subtree
// is built.
//
// Why a sibling's sample may be taken early: between the sample of the first sibling of a group and
// that of a later one, the engine builds (and prunes) only the subtrees of the earlier siblings, all
// hanging from the parent's child slots of those siblings; no other node of the root changes. The
// descent of a later sibling's point reads the tree along its own path only, and enters the parent's
// subtree through the child slot on the point's side of the parent's centre lines. Each group is
// taken when the slots of all its members are still empty and stays so until each member is sampled:
// the two halves of a U node (or of a V node); the two V halves of a UV node, before its U halves and
// quadrants exist; its two U halves, after its V halves' subtrees are complete and before its
// quadrants exist; its four quadrants, after all its halves are complete. So a later member whose
// descent takes its own side at the parent reads, early or late, the same nodes with the same
// coefficients, and gets the same sums bit for bit.
//
// Geometrically each member lies a quarter of the parent's support off its centre line, on its own
// side. The side the descent takes, though, is decided on local coordinates rounded level by level,
// and positions far from the rectangle's origin round too; so the side is checked on the descent's
// own coordinates, replayed along the path from the root slot to the parent with the very operations
// of the descent. A member that fails the check, while an earlier member's subtree is in the tree, is
// sampled when its turn comes, as if it had no siblings.

#include <cstddef>

#include "LUMCompactFunctionImp.h"
#include "PointerTreeDescent.h"

namespace lum_sampling {

// The root's value, x- and y-slope and twist at a position, from one descent.
constexpr unsigned kResidualOutputs = lum_descent::OutputBit(0, 0) | lum_descent::OutputBit(1, 0) |
                                      lum_descent::OutputBit(0, 1) | lum_descent::OutputBit(1, 1);
using RootSample = lum_descent::Sums<kResidualOutputs>;

struct RootValues {
  explicit RootValues(const RootSample& sample)
      : value(sample.Get(lum_descent::OutputIndex(0, 0))),
        dX(sample.Get(lum_descent::OutputIndex(1, 0))),
        dY(sample.Get(lum_descent::OutputIndex(0, 1))),
        dXY(sample.Get(lum_descent::OutputIndex(1, 1))) {}

  double value, dX, dY, dXY;
};

// No root, or one that is not valid, answers 0.0.
inline RootValues SampleRoot(const LUMCompactFunctionImp* root, double x, double y) {
  if (root == nullptr || !LUMCompactFunctionImpEvaluation::IsValid(*root)) return RootValues(RootSample::Filled(0.0));
  return RootValues(LUMCompactFunctionImpEvaluation::Evaluate<kResidualOutputs>(*root, x, y));
}

// One step from a node to a child as the descent takes it: the directions in which it decides the
// side and then moves to the child's coordinate, and the side (lower: West, South) of the child.
struct Step {
  bool movesX, movesY;
  bool lowerX, lowerY;
};

// The steps from a root slot's node down to a node, each path linking to its parent's; the root
// slot's tree decides whether the slot's node starts the descent's x coordinate (the South, North and
// Center trees) and its y coordinate (the West, East and Center trees). A path lives as long as the
// refinement of its node, and so outlives its children's.
struct Path {
  Path Then(const Step& taken) const { return {this, taken}; }

  const Path* parent = nullptr;  // none for a root slot's node
  Step step = {};                // from the parent's node to this one
};

// Moves the descent's coordinates (u, v) of a root slot's node down path; false when the descent
// leaves the path on the way.
inline bool Follow(const Path& path, lum_hermite::Side& u, lum_hermite::Side& v) {
  using lum_hermite::ChildSide;
  using lum_hermite::IsLower;
  using lum_hermite::SideOf;
  if (path.parent == nullptr) return true;
  if (!Follow(*path.parent, u, v)) return false;
  const Step& taken = path.step;
  if ((taken.movesX && IsLower(u) != taken.lowerX) || (taken.movesY && IsLower(v) != taken.lowerY)) return false;
  if (taken.movesX) u = ChildSide(u);
  if (taken.movesY) v = ChildSide(v);
  return true;
}

// Whether the descent of (x, y) reaches the end of path and there takes step's side in each of
// step's directions; true also when it leaves the path before, as then it never enters the end's
// subtree at all.
inline bool TakesOwnSide(const LUMCompactFunctionImp& root, const Path& path, const Step& step, double x, double y) {
  using lum_hermite::IsLower;
  using lum_hermite::SideOf;
  const lum_descent::Domain domain = LUMCompactFunctionImpEvaluation::DomainOf(root);
  const double X = (x - domain.xMin) * domain.invDeltaX;
  const double Y = (y - domain.yMin) * domain.invDeltaY;
  lum_hermite::Side u = SideOf(2.0 * X - 1.0), v = SideOf(2.0 * Y - 1.0);
  if (!Follow(path, u, v)) return true;
  return (!step.movesX || IsLower(u) == step.lowerX) && (!step.movesY || IsLower(v) == step.lowerY);
}

// The root samples of a group of N siblings (2 or 4) at the end of path, taken two at a time when the
// group is formed. Get(k, ...) answers member k's sample when its turn comes: the early one where the
// earlier members' slots are empty again (then the tree is as it was when the group was formed) or
// its descent keeps to its own side, else one taken anew.
template <std::size_t N>
class SiblingSamples {
  static_assert(N % 2 == 0, "siblings are taken in pairs");

 public:
  SiblingSamples(const LUMCompactFunctionImp& root, const Path& path, const Step (&steps)[N], const double (&x)[N],
                 const double (&y)[N])
      : _Root(root), _Path(path) {
    for (std::size_t k = 0; k < N; ++k) {
      _Steps[k] = steps[k];
      _X[k] = x[k];
      _Y[k] = y[k];
    }
    for (std::size_t k = 0; k < N; k += 2) {
      RootSample(&pair)[2] = _Pairs[k / 2];
      if (!LUMCompactFunctionImpEvaluation::IsValid(root)) {
        pair[0] = pair[1] = RootSample::Filled(0.0);
        continue;
      }
      const double px[2] = {x[k], x[k + 1]}, py[2] = {y[k], y[k + 1]};
      LUMCompactFunctionImpEvaluation::EvaluatePair<kResidualOutputs>(root, px, py, pair);
    }
  }

  // earlierSlotsEmpty: whether the slots of members 0 to k - 1 are all empty now.
  RootValues Get(std::size_t k, bool earlierSlotsEmpty) const {
    const bool early = k == 0 || earlierSlotsEmpty || TakesOwnSide(_Root, _Path, _Steps[k], _X[k], _Y[k]);
    return early ? RootValues(_Pairs[k / 2][k % 2]) : SampleRoot(&_Root, _X[k], _Y[k]);
  }

 private:
  const LUMCompactFunctionImp& _Root;
  const Path& _Path;
  RootSample _Pairs[N / 2][2];
  Step _Steps[N];
  double _X[N], _Y[N];
};

}  // namespace lum_sampling
