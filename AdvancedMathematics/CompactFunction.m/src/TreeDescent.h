#pragma once

// The one descent of a compact function's trees that every point evaluation takes: any set of the ten
// outputs in a single walk, the shape factors of each coordinate formed once and shared by every
// output and every node that sees the same coordinate. Each output is summed with exactly the
// operations, and in exactly the order, of its own evaluator: the node's term, then its U child times
// 2^a, its V child times 2^b, its quadrant child times 2^(a+b), and at the root the nine slots in
// the order NW, NE, SW, SE, South, North, West, East, Center, the sum scaled once at the end.
//
// The walk is written once over a tree policy, so that the node classes and the flat form run the
// same code. A policy names the node references of each kind (Corner, U, V, UV) and answers
// Holds(node), Coefficients(node) and the children on the point's side (HalfOfU, HalfOfV, HalfUOfUV,
// HalfVOfUV, QuadrantOfUV).

#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

#include "HermiteBasis.h"

namespace lum_descent {

using lum_hermite::Factors;
using lum_hermite::Rows;
using lum_hermite::Shapes;
using lum_hermite::ShapesAt;
using lum_hermite::Side;
using lum_hermite::SideOf;

// The ten outputs, by index: their orders in x and in y.
constexpr int kOutputCount = 10;
constexpr int kOrderX[kOutputCount] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0};
constexpr int kOrderY[kOutputCount] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};

constexpr unsigned OutputBit(int a, int b) {
  for (int i = 0; i < kOutputCount; ++i) {
    if (kOrderX[i] == a && kOrderY[i] == b) return 1u << i;
  }
  return 0;
}

// The outputs of each total order, and all ten.
constexpr unsigned kValueOutputs = 0x001;
constexpr unsigned kFirstOrderOutputs = 0x006;
constexpr unsigned kSecondOrderOutputs = 0x038;
constexpr unsigned kThirdOrderOutputs = 0x3C0;
constexpr unsigned kAllOutputs = 0x3FF;

constexpr int Count(unsigned mask) { return mask == 0 ? 0 : static_cast<int>(mask & 1u) + Count(mask >> 1); }
// The place of output i among the outputs of mask.
constexpr int Rank(unsigned mask, int i) { return Count(mask & ((1u << i) - 1u)); }

// The derivative orders (bit k for order k) that the outputs of mask need in x, and in y.
constexpr unsigned OrdersX(unsigned mask) {
  unsigned orders = 0;
  for (int i = 0; i < kOutputCount; ++i) {
    if ((mask >> i) & 1u) orders |= 1u << kOrderX[i];
  }
  return orders;
}
constexpr unsigned OrdersY(unsigned mask) {
  unsigned orders = 0;
  for (int i = 0; i < kOutputCount; ++i) {
    if ((mask >> i) & 1u) orders |= 1u << kOrderY[i];
  }
  return orders;
}

template <unsigned Mask>
using ShapesX = Shapes<OrdersX(Mask)>;
template <unsigned Mask>
using ShapesY = Shapes<OrdersY(Mask)>;

// The selected outputs side by side, output i at Rank(Mask, i).
template <unsigned Mask>
struct Sums {
  static_assert(Mask != 0 && (Mask & ~kAllOutputs) == 0, "a non-empty set of the ten outputs");
  double of[Count(Mask)];
};

template <unsigned Bits, class Visit, std::size_t... I>
LUM_ALWAYS_INLINE void ForEachBitOf(Visit& visit, std::index_sequence<I...>) {
  (
      [&] {
        if constexpr (((Bits >> I) & 1u) != 0) visit(std::integral_constant<int, static_cast<int>(I)>{});
      }(),
      ...);
}

// Calls visit(std::integral_constant<int, i>) for each bit i of Bits, lowest first.
template <unsigned Bits, class Visit>
LUM_ALWAYS_INLINE void ForEachBit(Visit&& visit) {
  ForEachBitOf<Bits>(visit, std::make_index_sequence<kOutputCount>{});
}

// One node's term for every output of Mask, the rows of each x-order formed once.
template <unsigned Mask>
LUM_ALWAYS_INLINE Sums<Mask> NodeTerms(const double (&c)[2][2], const ShapesX<Mask>& x, const ShapesY<Mask>& y) {
  Rows rows[4] = {};
  ForEachBit<OrdersX(Mask)>([&](auto a) { rows[a] = lum_hermite::RowsOf(c, x.order[a]); });
  Sums<Mask> sums;
  ForEachBit<Mask>([&](auto i) { sums.of[Rank(Mask, i)] = lum_hermite::Combine(rows[kOrderX[i]], y.order[kOrderY[i]]); });
  return sums;
}

// Which directions a child refines relative to the sum it is added to: its level factor is 2 to the
// power of the derivative orders in those directions.
enum class Refines { none, x, y, both };

template <Refines R>
constexpr int LevelExponent(int i) {
  if constexpr (R == Refines::x) return kOrderX[i];
  if constexpr (R == Refines::y) return kOrderY[i];
  if constexpr (R == Refines::both) return kOrderX[i] + kOrderY[i];
  return 0;
}

template <Refines R, unsigned Mask>
LUM_ALWAYS_INLINE void AddScaled(Sums<Mask>& sums, const Sums<Mask>& child) {
  ForEachBit<Mask>([&](auto i) {
    constexpr int r = Rank(Mask, i);
    constexpr double factor = lum_hermite::PowerOfTwo(LevelExponent<R>(i));
    if constexpr (R == Refines::none) {
      sums.of[r] = sums.of[r] + child.of[r];
    } else {
      sums.of[r] = sums.of[r] + factor * child.of[r];
    }
  });
}

// A NodeU subtree at u; every node of a U chain sees the same v, so its y-factors come ready.
template <unsigned Mask, class Tree>
Sums<Mask> SumU(const Tree& tree, typename Tree::U node, const Side& u, const ShapesY<Mask>& y) {
  Sums<Mask> sums = NodeTerms<Mask>(tree.Coefficients(node), ShapesAt<OrdersX(Mask)>(u), y);
  const typename Tree::U half = tree.HalfOfU(node, lum_hermite::IsLower(u));
  if (tree.Holds(half)) AddScaled<Refines::x>(sums, SumU<Mask>(tree, half, SideOf(lum_hermite::ChildCoordinate(u)), y));
  return sums;
}

// A NodeV subtree at v, with the x-factors of its one u.
template <unsigned Mask, class Tree>
Sums<Mask> SumV(const Tree& tree, typename Tree::V node, const ShapesX<Mask>& x, const Side& v) {
  Sums<Mask> sums = NodeTerms<Mask>(tree.Coefficients(node), x, ShapesAt<OrdersY(Mask)>(v));
  const typename Tree::V half = tree.HalfOfV(node, lum_hermite::IsLower(v));
  if (tree.Holds(half)) AddScaled<Refines::y>(sums, SumV<Mask>(tree, half, x, SideOf(lum_hermite::ChildCoordinate(v))));
  return sums;
}

// A NodeUV subtree: its term, then on the point's side the U half, the V half and the quadrant.
template <unsigned Mask, class Tree>
Sums<Mask> SumUV(const Tree& tree, typename Tree::UV node, const Side& u, const Side& v) {
  const ShapesX<Mask> x = ShapesAt<OrdersX(Mask)>(u);
  const ShapesY<Mask> y = ShapesAt<OrdersY(Mask)>(v);
  Sums<Mask> sums = NodeTerms<Mask>(tree.Coefficients(node), x, y);
  const bool west = lum_hermite::IsLower(u);
  const bool south = lum_hermite::IsLower(v);
  const Side childU = SideOf(lum_hermite::ChildCoordinate(u));
  const Side childV = SideOf(lum_hermite::ChildCoordinate(v));
  const typename Tree::U halfU = tree.HalfUOfUV(node, west);
  if (tree.Holds(halfU)) AddScaled<Refines::x>(sums, SumU<Mask>(tree, halfU, childU, y));
  const typename Tree::V halfV = tree.HalfVOfUV(node, south);
  if (tree.Holds(halfV)) AddScaled<Refines::y>(sums, SumV<Mask>(tree, halfV, x, childV));
  const typename Tree::UV quadrant = tree.QuadrantOfUV(node, west, south);
  if (tree.Holds(quadrant)) AddScaled<Refines::both>(sums, SumUV<Mask>(tree, quadrant, childU, childV));
  return sums;
}

// The nine root slots of a tree.
template <class Tree>
struct RootSlots {
  typename Tree::Corner southWest, southEast, northWest, northEast;
  typename Tree::V west, east;
  typename Tree::U south, north;
  typename Tree::UV center;
};

// How rectangle coordinates map to the root's: X = (x - xMin) invDeltaX, Y = (y - yMin) invDeltaY.
struct Domain {
  double xMin, yMin, invDeltaX, invDeltaY;
};

template <int Exponent>
inline double Power(double base) {
  if constexpr (Exponent == 0) {
    return 1.0;
  } else {
    return Power<Exponent - 1>(base) * base;
  }
}

// The selected outputs at (x, y) of a valid root. A NaN local coordinate makes every output NaN.
template <unsigned Mask, class Tree>
Sums<Mask> Evaluate(const Tree& tree, const RootSlots<Tree>& slots, const Domain& domain, double x, double y) {
  const double X = (x - domain.xMin) * domain.invDeltaX;
  const double Y = (y - domain.yMin) * domain.invDeltaY;
  Sums<Mask> sums;
  if (X != X || Y != Y) {
    for (double& sum : sums.of) sum = std::numeric_limits<double>::quiet_NaN();
    return sums;
  }
  for (double& sum : sums.of) sum = 0.0;
  const Side x0 = SideOf(X), x1 = SideOf(X - 1.0), x2 = SideOf(2.0 * X - 1.0);
  const Side y0 = SideOf(Y), y1 = SideOf(Y - 1.0), y2 = SideOf(2.0 * Y - 1.0);
  const ShapesX<Mask> shapesX0 = ShapesAt<OrdersX(Mask)>(x0), shapesX1 = ShapesAt<OrdersX(Mask)>(x1);
  const ShapesY<Mask> shapesY0 = ShapesAt<OrdersY(Mask)>(y0), shapesY1 = ShapesAt<OrdersY(Mask)>(y1);
  if (tree.Holds(slots.northWest))
    AddScaled<Refines::none>(sums, NodeTerms<Mask>(tree.Coefficients(slots.northWest), shapesX0, shapesY1));
  if (tree.Holds(slots.northEast))
    AddScaled<Refines::none>(sums, NodeTerms<Mask>(tree.Coefficients(slots.northEast), shapesX1, shapesY1));
  if (tree.Holds(slots.southWest))
    AddScaled<Refines::none>(sums, NodeTerms<Mask>(tree.Coefficients(slots.southWest), shapesX0, shapesY0));
  if (tree.Holds(slots.southEast))
    AddScaled<Refines::none>(sums, NodeTerms<Mask>(tree.Coefficients(slots.southEast), shapesX1, shapesY0));
  if (tree.Holds(slots.south)) AddScaled<Refines::x>(sums, SumU<Mask>(tree, slots.south, x2, shapesY0));
  if (tree.Holds(slots.north)) AddScaled<Refines::x>(sums, SumU<Mask>(tree, slots.north, x2, shapesY1));
  if (tree.Holds(slots.west)) AddScaled<Refines::y>(sums, SumV<Mask>(tree, slots.west, shapesX0, y2));
  if (tree.Holds(slots.east)) AddScaled<Refines::y>(sums, SumV<Mask>(tree, slots.east, shapesX1, y2));
  if (tree.Holds(slots.center)) AddScaled<Refines::both>(sums, SumUV<Mask>(tree, slots.center, x2, y2));
  ForEachBit<Mask>([&](auto i) {
    constexpr int a = kOrderX[i], b = kOrderY[i];
    if constexpr (a + b > 0) {
      const double scale = Power<a>(domain.invDeltaX) * Power<b>(domain.invDeltaY);
      sums.of[Rank(Mask, i)] = sums.of[Rank(Mask, i)] * scale;
    }
  });
  return sums;
}

// The smallest set of whole orders (value, first, second, third derivatives) that holds the outputs.
constexpr unsigned CoveringOutputs(unsigned outputs) {
  unsigned covering = 0;
  for (unsigned group : {kValueOutputs, kFirstOrderOutputs, kSecondOrderOutputs, kThirdOrderOutputs}) {
    if ((outputs & group) != 0) covering |= group;
  }
  return covering;
}

template <unsigned Groups, class Visit>
inline void VisitCoveringMask(Visit& visit) {
  constexpr unsigned groups[4] = {kValueOutputs, kFirstOrderOutputs, kSecondOrderOutputs, kThirdOrderOutputs};
  constexpr unsigned mask = ((Groups & 1u) ? groups[0] : 0u) | ((Groups & 2u) ? groups[1] : 0u) |
                            ((Groups & 4u) ? groups[2] : 0u) | ((Groups & 8u) ? groups[3] : 0u);
  if constexpr (mask != 0) visit(std::integral_constant<unsigned, mask>{});
}

template <class Visit, std::size_t... G>
inline void DispatchGroups(unsigned groups, Visit& visit, std::index_sequence<G...>) {
  ((groups == G ? VisitCoveringMask<static_cast<unsigned>(G)>(visit) : void()), ...);
}

// Calls visit(std::integral_constant<unsigned, Mask>) once, Mask being CoveringOutputs(outputs), so
// that a set of outputs chosen at run time runs a descent compiled for it; nothing for an empty set.
template <class Visit>
inline void DispatchOutputs(unsigned outputs, Visit&& visit) {
  const unsigned covering = CoveringOutputs(outputs & kAllOutputs);
  const unsigned groups = ((covering & kValueOutputs) ? 1u : 0u) | ((covering & kFirstOrderOutputs) ? 2u : 0u) |
                          ((covering & kSecondOrderOutputs) ? 4u : 0u) | ((covering & kThirdOrderOutputs) ? 8u : 0u);
  DispatchGroups(groups, visit, std::make_index_sequence<16>{});
}

// Writes each output of `outputs` (a subset of Mask) to out[its index].
template <unsigned Mask>
inline void Scatter(const Sums<Mask>& sums, unsigned outputs, double* out) {
  ForEachBit<Mask>([&](auto i) {
    if ((outputs >> i) & 1u) out[i] = sums.of[Rank(Mask, i)];
  });
}

// Writes the outputs of `which` at one point to out[their index], from descend(mask), the descent of
// a covering set chosen at run time; 0.0 for each when the root is not valid.
template <class Descend>
inline void EvaluateSelected(bool valid, unsigned which, double* out, Descend&& descend) {
  which &= kAllOutputs;
  if (!valid) {
    for (int k = 0; k < kOutputCount; ++k) {
      if ((which >> k) & 1u) out[k] = 0.0;
    }
    return;
  }
  DispatchOutputs(which, [&](auto mask) { Scatter(descend(mask), which, out); });
}

}  // namespace lum_descent
