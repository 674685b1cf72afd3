#pragma once

// Two points through the descent together. While they take the same nodes, every number of the
// walk is a Pair whose two lanes are the two points, so that one vector operation serves both: the
// node's coefficients are read once, and each lane sees exactly the operations, in exactly the order,
// that the single descent (TreeDescent.h) gives its point. Where their paths part (a different child,
// or a child on one side only), each point finishes that subtree alone with the single descent, and
// its sum is added into its own lane above; a lane with nothing below gets no addition at all, not
// an added zero, which would turn a -0.0 into +0.0.
//
// Each output is kept in a Pair of its own (lanes: the points), whatever the layout of Sums.

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "TreeDescent.h"

namespace lum_descent {

// Two points' coordinates, lane by lane, with their sides.
using PairSide = lum_hermite::Side;
using lum_hermite::BothLanes;
using lum_hermite::ChildSide;
using lum_hermite::FlipSign;
using lum_hermite::PairMirror;

// Bit k set: lane k lies below its centre line. Read in one step, as the walk asks at every node.
LUM_ALWAYS_INLINE unsigned LowerLanes(const PairSide& side) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(side.mirror)));
#else
  return static_cast<unsigned>(side.mirror[0] >> 63) | static_cast<unsigned>(side.mirror[1] >> 63) << 1;
#endif
}

// Whether both lanes lie on the same side, from LowerLanes.
LUM_ALWAYS_INLINE bool Together(unsigned lower) { return lower == 0 || lower == 3; }

// Lane lane's coordinate alone, as lum_hermite::SideOf holds a single one.
LUM_ALWAYS_INLINE Side LaneOf(const PairSide& side, int lane) {
  return {Pair{side.t[lane], 0.0}, PairMirror{side.mirror[lane], 0}};
}

constexpr int HighestBit(unsigned bits) { return bits <= 1u ? 0 : 1 + HighestBit(bits >> 1); }

// The shape factors of each derivative order in Orders at two coordinates: lane by lane
// lum_hermite::ShapesAt. Orders below the highest that Orders does not hold are 0.0.
template <unsigned Orders>
struct PairShapes {
  static constexpr int kSize = HighestBit(Orders) + 1;
  Pair value[kSize];
  Pair slope[kSize];
};

template <unsigned Orders>
LUM_ALWAYS_INLINE PairShapes<Orders> PairShapesAt(const PairSide& side) {
  namespace h = lum_hermite;
  const Pair w = FlipSign(side.t, side.mirror);
  const PairMirror& m = side.mirror;
  PairShapes<Orders> s{};
  if constexpr ((Orders & 1u) != 0) s.value[0] = h::H0(w), s.slope[0] = FlipSign(h::H1(w), m);
  if constexpr ((Orders & 2u) != 0) {
    s.value[1] = FlipSign(h::H0FirstDerivative(w), m), s.slope[1] = h::H1FirstDerivative(w);
  }
  if constexpr ((Orders & 4u) != 0) {
    s.value[2] = h::H0SecondDerivative(w), s.slope[2] = FlipSign(h::H1SecondDerivative(w), m);
  }
  if constexpr ((Orders & 8u) != 0) s.value[3] = FlipSign(BothLanes(12.0), m), s.slope[3] = BothLanes(6.0);
  return s;
}

template <unsigned Mask>
using PairFactorsX = PairShapes<OrdersX(Mask)>;
template <unsigned Mask>
using PairFactorsY = PairShapes<OrdersY(Mask)>;

// The selected outputs of Mask at two points: of[Rank(Mask, i)] holds output i, lane k point k.
template <unsigned Mask>
struct PairSums {
  static PairSums Filled(double value) {
    PairSums sums;
    for (Pair& pair : sums.of) pair = BothLanes(value);
    return sums;
  }

  Pair of[Count(Mask)];
};

// One node's term at both points, as NodeTerms forms it: the two rows of each x-order, then each
// output's rows weighted by its y-factors.
template <unsigned Mask>
LUM_ALWAYS_INLINE PairSums<Mask> PairTerms(const double (&c)[2][2], const PairFactorsX<Mask>& x,
                                           const PairFactorsY<Mask>& y) {
  const Pair c00 = BothLanes(c[0][0]), c01 = BothLanes(c[0][1]), c10 = BothLanes(c[1][0]), c11 = BothLanes(c[1][1]);
  Pair row0[PairFactorsX<Mask>::kSize], row1[PairFactorsX<Mask>::kSize];
  ForEachBit<OrdersX(Mask)>([&](auto a) {
    row0[a] = x.value[a] * c00 + x.slope[a] * c01;
    row1[a] = x.value[a] * c10 + x.slope[a] * c11;
  });
  PairSums<Mask> sums;
  ForEachBit<Mask>([&](auto i) {
    constexpr int a = kOrderX[i], b = kOrderY[i];
    sums.of[Rank(Mask, i)] = row0[a] * y.value[b] + row1[a] * y.slope[b];
  });
  return sums;
}

template <Refines R>
constexpr double LevelFactor(int output) {
  return lum_hermite::PowerOfTwo(LevelExponent<R>(kOrderX[output], kOrderY[output]));
}

// sums + 2^level x child in both lanes, as AddScaled.
template <Refines R, unsigned Mask>
LUM_ALWAYS_INLINE void AddScaled(PairSums<Mask>& sums, const PairSums<Mask>& child) {
  ForEachBit<Mask>([&](auto i) {
    constexpr int r = Rank(Mask, i);
    if constexpr (R == Refines::none) {
      sums.of[r] = sums.of[r] + child.of[r];
    } else {
      sums.of[r] = sums.of[r] + BothLanes(LevelFactor<R>(i)) * child.of[r];
    }
  });
}

// The same in one lane only, the child's sums being that point's own.
template <Refines R, unsigned Mask>
LUM_ALWAYS_INLINE void AddScaledInLane(PairSums<Mask>& sums, int lane, const Sums<Mask>& child) {
  static_assert(R != Refines::none, "the root's corner terms are the same nodes for both points");
  ForEachBit<Mask>([&](auto i) {
    Pair& sum = sums.of[Rank(Mask, i)];
    sum[lane] = sum[lane] + LevelFactor<R>(i) * child.Get(i);
  });
}

// Adds, lane by lane, the subtree that each point finishes alone: finish(lane, child) for each lane
// whose child is present.
template <Refines R, unsigned Mask, class Tree, class Node, class Finish>
LUM_ALWAYS_INLINE void AddEachAlone(const Tree& tree, PairSums<Mask>& sums, const Node (&children)[2], Finish finish) {
  for (int lane = 0; lane < 2; ++lane) {
    if (tree.Holds(children[lane])) AddScaledInLane<R>(sums, lane, finish(lane, children[lane]));
  }
}

template <Refines R, unsigned Mask>
LUM_ALWAYS_INLINE PairSums<Mask> SumUp(const PairSums<Mask>* terms, int levels, PairSums<Mask> below) {
  while (levels > 0) {
    PairSums<Mask> sum = terms[--levels];
    AddScaled<R>(sum, below);
    below = sum;
  }
  return below;
}

template <Refines R, unsigned Mask, class Tree, class Node>
PairSums<Mask> RestOfPairChain(const Tree& tree, Node node, const PairSide& top, const PairSide& fixed,
                               const PairShapes<R == Refines::x ? OrdersY(Mask) : OrdersX(Mask)>& fixedFactors);

// A NodeU chain (R = x, moving the x side, the y side fixed) or a NodeV chain (R = y, the other way
// round) at two points, as SumU and SumV: the terms taken top down while both points take the same
// child, summed bottom up; below the node where they part, each point's own single chain. Walked in
// place where the root or a NodeUV meets it; only the rest of a chain longer than the buffer of terms
// is a call.
template <Refines R, unsigned Mask, class Tree, class Node>
LUM_ALWAYS_INLINE PairSums<Mask> PairChain(
    const Tree& tree, Node node, const PairSide& top, const PairSide& fixed,
    const PairShapes<R == Refines::x ? OrdersY(Mask) : OrdersX(Mask)>& fixedFactors) {
  static_assert(R == Refines::x || R == Refines::y, "a chain refines one direction");
  const auto half = [&](Node parent, bool lower) {
    if constexpr (R == Refines::x) {
      return tree.HalfOfU(parent, lower);
    } else {
      return tree.HalfOfV(parent, lower);
    }
  };
  PairSums<Mask> terms[kChainBuffer];
  int levels = 0;
  PairSide moving = top;  // a copy of its own, kept in registers
  for (;;) {
    if constexpr (R == Refines::x) {
      terms[levels++] = PairTerms<Mask>(tree.Coefficients(node), PairShapesAt<OrdersX(Mask)>(moving), fixedFactors);
    } else {
      terms[levels++] = PairTerms<Mask>(tree.Coefficients(node), fixedFactors, PairShapesAt<OrdersY(Mask)>(moving));
    }
    const unsigned lower = LowerLanes(moving);
    const PairSide child = ChildSide(moving);
    if (!Together(lower)) {
      PairSums<Mask> deepest = terms[--levels];
      const Node children[2] = {half(node, (lower & 1u) != 0), half(node, (lower & 2u) != 0)};
      AddEachAlone<R>(tree, deepest, children, [&](int lane, Node alone) {
        if constexpr (R == Refines::x) {
          return SumU<Mask>(tree, alone, LaneOf(child, lane), FactorsYAt<Mask>(LaneOf(fixed, lane)));
        } else {
          return SumV<Mask>(tree, alone, FactorsXAt<Mask>(LaneOf(fixed, lane)), LaneOf(child, lane));
        }
      });
      return SumUp<R>(terms, levels, deepest);
    }
    node = half(node, lower != 0);
    if (!tree.Holds(node)) break;
    moving = child;
    if (levels == kChainBuffer) {
      const PairSide below = moving;
      return SumUp<R>(terms, levels, RestOfPairChain<R, Mask>(tree, node, below, fixed, fixedFactors));
    }
  }
  --levels;
  return SumUp<R>(terms, levels, terms[levels]);
}

template <Refines R, unsigned Mask, class Tree, class Node>
PairSums<Mask> RestOfPairChain(const Tree& tree, Node node, const PairSide& top, const PairSide& fixed,
                               const PairShapes<R == Refines::x ? OrdersY(Mask) : OrdersX(Mask)>& fixedFactors) {
  return PairChain<R, Mask>(tree, node, top, fixed, fixedFactors);
}

// A NodeUV subtree at two points, as SumUV: its term, the U half, the V half, the quadrant; each
// child taken together where both points take it, else by each point alone.
template <unsigned Mask, class Tree>
PairSums<Mask> PairSumUV(const Tree& tree, typename Tree::UV node, const PairSide& u, const PairSide& v) {
  const PairFactorsX<Mask> x = PairShapesAt<OrdersX(Mask)>(u);
  const PairFactorsY<Mask> y = PairShapesAt<OrdersY(Mask)>(v);
  PairSums<Mask> sums = PairTerms<Mask>(tree.Coefficients(node), x, y);
  const unsigned westLanes = LowerLanes(u), southLanes = LowerLanes(v);
  const bool west[2] = {(westLanes & 1u) != 0, (westLanes & 2u) != 0};
  const bool south[2] = {(southLanes & 1u) != 0, (southLanes & 2u) != 0};
  const PairSide childU = ChildSide(u), childV = ChildSide(v);
  if (Together(westLanes)) {
    const typename Tree::U halfU = tree.HalfUOfUV(node, west[0]);
    if (tree.Holds(halfU)) AddScaled<Refines::x>(sums, PairChain<Refines::x, Mask>(tree, halfU, childU, v, y));
  } else {
    const typename Tree::U halves[2] = {tree.HalfUOfUV(node, west[0]), tree.HalfUOfUV(node, west[1])};
    AddEachAlone<Refines::x>(tree, sums, halves, [&](int lane, typename Tree::U alone) {
      return SumU<Mask>(tree, alone, LaneOf(childU, lane), FactorsYAt<Mask>(LaneOf(v, lane)));
    });
  }
  if (Together(southLanes)) {
    const typename Tree::V halfV = tree.HalfVOfUV(node, south[0]);
    if (tree.Holds(halfV)) AddScaled<Refines::y>(sums, PairChain<Refines::y, Mask>(tree, halfV, childV, u, x));
  } else {
    const typename Tree::V halves[2] = {tree.HalfVOfUV(node, south[0]), tree.HalfVOfUV(node, south[1])};
    AddEachAlone<Refines::y>(tree, sums, halves, [&](int lane, typename Tree::V alone) {
      return SumV<Mask>(tree, alone, FactorsXAt<Mask>(LaneOf(u, lane)), LaneOf(childV, lane));
    });
  }
  if (Together(westLanes) && Together(southLanes)) {
    const typename Tree::UV quadrant = tree.QuadrantOfUV(node, west[0], south[0]);
    if (tree.Holds(quadrant)) AddScaled<Refines::both>(sums, PairSumUV<Mask>(tree, quadrant, childU, childV));
  } else {
    const typename Tree::UV quadrants[2] = {tree.QuadrantOfUV(node, west[0], south[0]),
                                            tree.QuadrantOfUV(node, west[1], south[1])};
    AddEachAlone<Refines::both>(tree, sums, quadrants, [&](int lane, typename Tree::UV alone) {
      return SumUV<Mask>(tree, alone, LaneOf(childU, lane), LaneOf(childV, lane));
    });
  }
  return sums;
}

// The selected outputs at (x[k], y[k]) of a valid root, k = 0, 1: out[k] holds the bits
// Evaluate<Mask>(tree, slots, domain, x[k], y[k]) gives. A pair with a NaN local coordinate is
// evaluated a point at a time, so that the NaN point gets its NaN outputs and the other its own.
template <unsigned Mask, class Tree>
void EvaluatePair(const Tree& tree, const RootSlots<Tree>& slots, const Domain& domain, const double (&x)[2],
                  const double (&y)[2], Sums<Mask> (&out)[2]) {
  const Pair X = (Pair{x[0], x[1]} - domain.xMin) * domain.invDeltaX;
  const Pair Y = (Pair{y[0], y[1]} - domain.yMin) * domain.invDeltaY;
  const auto unordered = (X != X) | (Y != Y);
  if (unordered[0] != 0 || unordered[1] != 0) {
    for (int k = 0; k < 2; ++k) out[k] = Evaluate<Mask>(tree, slots, domain, x[k], y[k]);
    return;
  }
  PairSums<Mask> sums = PairSums<Mask>::Filled(0.0);
  const PairSide x0 = SideOf(X), x1 = SideOf(X - 1.0), x2 = SideOf(2.0 * X - 1.0);
  const PairSide y0 = SideOf(Y), y1 = SideOf(Y - 1.0), y2 = SideOf(2.0 * Y - 1.0);
  const PairFactorsX<Mask> factorsX0 = PairShapesAt<OrdersX(Mask)>(x0), factorsX1 = PairShapesAt<OrdersX(Mask)>(x1);
  const PairFactorsY<Mask> factorsY0 = PairShapesAt<OrdersY(Mask)>(y0), factorsY1 = PairShapesAt<OrdersY(Mask)>(y1);
  const auto corner = [&](typename Tree::Corner node, const PairFactorsX<Mask>& fx, const PairFactorsY<Mask>& fy) {
    if (tree.Holds(node)) AddScaled<Refines::none>(sums, PairTerms<Mask>(tree.Coefficients(node), fx, fy));
  };
  corner(slots.northWest, factorsX0, factorsY1);
  corner(slots.northEast, factorsX1, factorsY1);
  corner(slots.southWest, factorsX0, factorsY0);
  corner(slots.southEast, factorsX1, factorsY0);
  if (tree.Holds(slots.south))
    AddScaled<Refines::x>(sums, PairChain<Refines::x, Mask>(tree, slots.south, x2, y0, factorsY0));
  if (tree.Holds(slots.north))
    AddScaled<Refines::x>(sums, PairChain<Refines::x, Mask>(tree, slots.north, x2, y1, factorsY1));
  if (tree.Holds(slots.west))
    AddScaled<Refines::y>(sums, PairChain<Refines::y, Mask>(tree, slots.west, y2, x0, factorsX0));
  if (tree.Holds(slots.east))
    AddScaled<Refines::y>(sums, PairChain<Refines::y, Mask>(tree, slots.east, y2, x1, factorsX1));
  if (tree.Holds(slots.center)) AddScaled<Refines::both>(sums, PairSumUV<Mask>(tree, slots.center, x2, y2));
  for (int k = 0; k < 2; ++k) out[k] = Sums<Mask>::Filled(0.0);
  ForEachBit<Mask>([&](auto i) {
    constexpr int a = kOrderX[i], b = kOrderY[i];
    const Pair scaled = sums.of[Rank(Mask, i)] * BothLanes(Power<a>(domain.invDeltaX) * Power<b>(domain.invDeltaY));
    for (int k = 0; k < 2; ++k) out[k].Set(i, scaled[k]);
  });
}

}  // namespace lum_descent
