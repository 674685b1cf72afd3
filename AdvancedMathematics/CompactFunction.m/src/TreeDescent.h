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
// HalfVOfUV, QuadrantOfUV). It is also written over a layout of the outputs in vectors: PairLayout
// below, and the four-lane layout of QuadLayout.h.

#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

#include "HermiteBasis.h"

namespace lum_descent {

using lum_hermite::Shapes;
using lum_hermite::ShapesAt;
using lum_hermite::Side;
using lum_hermite::SideOf;

// The ten outputs, by index: their orders in x and in y.
constexpr int kOutputCount = 10;
constexpr int kOrderX[kOutputCount] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0};
constexpr int kOrderY[kOutputCount] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};

constexpr int OutputIndex(int a, int b) {
  for (int i = 0; i < kOutputCount; ++i) {
    if (kOrderX[i] == a && kOrderY[i] == b) return i;
  }
  return -1;
}
constexpr unsigned OutputBit(int a, int b) { return 1u << OutputIndex(a, b); }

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

using lum_hermite::Pair;

// The outputs are kept in pairs: pair (b, p) holds the outputs of y-order b and x-orders 2p and
// 2p + 1, so that one pair operation serves two outputs. Its key is 2b + p. A lane that holds no
// selected output carries a number nobody reads.
constexpr int PairKey(int output) { return 2 * kOrderY[output] + kOrderX[output] / 2; }
constexpr int Lane(int output) { return kOrderX[output] % 2; }
constexpr unsigned PairKeys(unsigned mask) {
  unsigned keys = 0;
  for (int i = 0; i < kOutputCount; ++i) {
    if ((mask >> i) & 1u) keys |= 1u << PairKey(i);
  }
  return keys;
}
// The x pairs (p) that the outputs of mask use.
constexpr unsigned PairsX(unsigned mask) {
  unsigned pairs = 0;
  for (int i = 0; i < kOutputCount; ++i) {
    if ((mask >> i) & 1u) pairs |= 1u << (kOrderX[i] / 2);
  }
  return pairs;
}
// Whether mask holds the output of orders (a, b).
constexpr bool Uses(unsigned mask, int a, int b) {
  return OutputIndex(a, b) >= 0 && ((mask >> OutputIndex(a, b)) & 1u);
}

// A single output needs no pairs: its "pair" is a plain double holding the lane of its own order.
template <bool Wide>
struct Lanes {
  using Type = Pair;
  static Type Of(double low, double high, bool) { return Pair{low, high}; }
  static Type Splat(double value) { return Pair{value, value}; }
  static double Get(const Type& pair, int lane) { return pair[lane]; }
  static void Set(Type& pair, int lane, double value) { pair[lane] = value; }
};
template <>
struct Lanes<false> {
  using Type = double;
  static Type Of(double low, double high, bool lowUsed) { return lowUsed ? low : high; }
  static Type Splat(double value) { return value; }
  static double Get(const Type& single, int) { return single; }
  static void Set(Type& single, int, double value) { single = value; }
};

template <unsigned Mask>
using LanesOf = Lanes<(Count(Mask) > 1)>;
template <unsigned Mask>
using LaneType = typename LanesOf<Mask>::Type;

// The selected outputs of Mask.
template <unsigned Mask>
struct Sums {
  static_assert(Mask != 0 && (Mask & ~kAllOutputs) == 0, "a non-empty set of the ten outputs");
  static constexpr unsigned kKeys = PairKeys(Mask);

  // Output i, one of Mask's.
  double Get(int i) const { return LanesOf<Mask>::Get(of[Rank(kKeys, PairKey(i))], Lane(i)); }
  void Set(int i, double value) { LanesOf<Mask>::Set(of[Rank(kKeys, PairKey(i))], Lane(i), value); }
  static Sums Filled(double value) {
    Sums sums;
    for (LaneType<Mask>& pair : sums.of) pair = LanesOf<Mask>::Splat(value);
    return sums;
  }

  LaneType<Mask> of[Count(kKeys)];
};

// The x-factors of one coordinate by pairs of orders, (2p, 2p + 1); a lane of an order no output
// needs holds 0.0.
template <unsigned Mask>
struct FactorsX {
  LaneType<Mask> value[2];
  LaneType<Mask> slope[2];
};

// The y-factors of one coordinate, each order's value in both lanes.
template <unsigned Mask>
struct FactorsY {
  LaneType<Mask> value[4];
  LaneType<Mask> slope[4];
};

template <unsigned Mask>
LUM_ALWAYS_INLINE FactorsX<Mask> FactorsXAt(const Side& side) {
  constexpr unsigned orders = OrdersX(Mask);
  const Shapes<orders> shapes = ShapesAt<orders>(side);
  FactorsX<Mask> factors{};
  ForEachBit<PairsX(Mask)>([&](auto p) {
    constexpr int low = 2 * p, high = 2 * p + 1;
    constexpr bool lowUsed = ((orders >> low) & 1u) != 0, highUsed = ((orders >> high) & 1u) != 0;
    factors.value[p] = LanesOf<Mask>::Of(lowUsed ? shapes.order[low].valueShape : 0.0,
                                         highUsed ? shapes.order[high].valueShape : 0.0, lowUsed);
    factors.slope[p] = LanesOf<Mask>::Of(lowUsed ? shapes.order[low].slopeShape : 0.0,
                                         highUsed ? shapes.order[high].slopeShape : 0.0, lowUsed);
  });
  return factors;
}

template <unsigned Mask>
LUM_ALWAYS_INLINE FactorsY<Mask> FactorsYAt(const Side& side) {
  constexpr unsigned orders = OrdersY(Mask);
  const Shapes<orders> shapes = ShapesAt<orders>(side);
  FactorsY<Mask> factors{};
  ForEachBit<orders>([&](auto b) {
    factors.value[b] = LanesOf<Mask>::Splat(shapes.order[b].valueShape);
    factors.slope[b] = LanesOf<Mask>::Splat(shapes.order[b].slopeShape);
  });
  return factors;
}

// One node's term for every output of Mask: (B0(u) c00 + B1(u) c01) B0(v) + (B0(u) c10 + B1(u) c11)
// B1(v) in exactly that grouping, the two rows of each x-order formed once.
template <unsigned Mask>
LUM_ALWAYS_INLINE Sums<Mask> NodeTerms(const double (&c)[2][2], const FactorsX<Mask>& x, const FactorsY<Mask>& y) {
  using L = LanesOf<Mask>;
  const LaneType<Mask> c00 = L::Splat(c[0][0]), c01 = L::Splat(c[0][1]), c10 = L::Splat(c[1][0]),
                       c11 = L::Splat(c[1][1]);
  LaneType<Mask> row0[2] = {}, row1[2] = {};
  ForEachBit<PairsX(Mask)>([&](auto p) {
    row0[p] = x.value[p] * c00 + x.slope[p] * c01;
    row1[p] = x.value[p] * c10 + x.slope[p] * c11;
  });
  Sums<Mask> sums;
  ForEachBit<Sums<Mask>::kKeys>([&](auto key) {
    constexpr int b = key / 2, p = key % 2;
    sums.of[Rank(Sums<Mask>::kKeys, key)] = row0[p] * y.value[b] + row1[p] * y.slope[b];
  });
  return sums;
}

// Which directions a child refines relative to the sum it is added to: its level factor is 2 to the
// power of the derivative orders in those directions.
enum class Refines { none, x, y, both };

template <Refines R>
constexpr int LevelExponent(int a, int b) {
  if constexpr (R == Refines::x) return a;
  if constexpr (R == Refines::y) return b;
  if constexpr (R == Refines::both) return a + b;
  return 0;
}

template <Refines R, unsigned Mask>
LUM_ALWAYS_INLINE void AddScaled(Sums<Mask>& sums, const Sums<Mask>& child) {
  ForEachBit<Sums<Mask>::kKeys>([&](auto key) {
    constexpr int r = Rank(Sums<Mask>::kKeys, key);
    constexpr int b = key / 2, a = 2 * (key % 2);
    if constexpr (R == Refines::none) {
      sums.of[r] = sums.of[r] + child.of[r];
    } else {
      const LaneType<Mask> factor =
          LanesOf<Mask>::Of(lum_hermite::PowerOfTwo(LevelExponent<R>(a, b)),
                            lum_hermite::PowerOfTwo(LevelExponent<R>(a + 1, b)), Uses(Mask, a, b));
      sums.of[r] = sums.of[r] + factor * child.of[r];
    }
  });
}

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

// The scale of output (a, b) from the root's local derivatives to the rectangle's:
// Power(invDeltaX, a) * Power(invDeltaY, b), formed in that order; the value's is 1.0.
template <int A, int B>
inline double RectangleScale(const Domain& domain) {
  return Power<A>(domain.invDeltaX) * Power<B>(domain.invDeltaY);
}

// Scales the sums once by invDeltaX^a invDeltaY^b; the value's scale 1.0 leaves it as it is.
template <unsigned Mask>
LUM_ALWAYS_INLINE void ScaleToRectangle(Sums<Mask>& sums, const Domain& domain) {
  ForEachBit<Sums<Mask>::kKeys>([&](auto key) {
    constexpr int b = key / 2, a = 2 * (key % 2);
    const LaneType<Mask> scale =
        LanesOf<Mask>::Of(RectangleScale<a, b>(domain), RectangleScale<a + 1, b>(domain), Uses(Mask, a, b));
    sums.of[Rank(Sums<Mask>::kKeys, key)] = sums.of[Rank(Sums<Mask>::kKeys, key)] * scale;
  });
}

// A chain's terms are taken top down in a loop and summed bottom up, each node's term plus the level
// factor times the sum below it: the order of the recursion, without a call per level. A chain longer
// than the buffer has its remainder summed on its own first.
constexpr int kChainBuffer = 16;

template <Refines R, class Layout, class S>
LUM_ALWAYS_INLINE S SumUp(const S* terms, int levels, const S& bottom) {
  S below = bottom;
  while (levels > 0) {
    S sum = terms[--levels];
    Layout::template AddScaled<R>(sum, below);
    below = sum;
  }
  return below;
}

template <class Layout, unsigned Mask>
using SumsIn = typename Layout::template SumsOf<Mask>;
template <class Layout, unsigned Mask>
using FactorsXIn = typename Layout::template FactorsXOf<Mask>;
template <class Layout, unsigned Mask>
using FactorsYIn = typename Layout::template FactorsYOf<Mask>;

// The walks of a U chain and a V chain, which a layout's SumU and SumV inline.
template <unsigned Mask, class Layout, class Tree>
SumsIn<Layout, Mask> WalkU(const Tree& tree, typename Tree::U node, Side u, const FactorsYIn<Layout, Mask>& y);
template <unsigned Mask, class Layout, class Tree>
SumsIn<Layout, Mask> WalkV(const Tree& tree, typename Tree::V node, const FactorsXIn<Layout, Mask>& x, Side v);

template <unsigned Mask, class Tree>
Sums<Mask> SumU(const Tree& tree, typename Tree::U node, Side u, const FactorsY<Mask>& y);
template <unsigned Mask, class Tree>
Sums<Mask> SumV(const Tree& tree, typename Tree::V node, const FactorsX<Mask>& x, Side v);
template <unsigned Mask, class Tree>
Sums<Mask> SumUV(const Tree& tree, typename Tree::UV node, const Side& u, const Side& v);

// Today's layout of the outputs: Sums, FactorsX and FactorsY above, by pairs. A layout names the sums
// and factors of a set of outputs and the steps on them, and the descent below is written over it;
// its SumU, SumV (a chain walked in place), RestOfU, RestOfV (the rest of a long chain) and SumUV are
// where the descent recurses, so that a layout compiled for another target keeps the whole walk on
// that target.
struct PairLayout {
  template <unsigned Mask>
  using SumsOf = Sums<Mask>;
  template <unsigned Mask>
  using FactorsXOf = FactorsX<Mask>;
  template <unsigned Mask>
  using FactorsYOf = FactorsY<Mask>;

  template <unsigned Mask>
  LUM_ALWAYS_INLINE static FactorsX<Mask> FactorsXAt(const Side& side) {
    return lum_descent::FactorsXAt<Mask>(side);
  }
  template <unsigned Mask>
  LUM_ALWAYS_INLINE static FactorsY<Mask> FactorsYAt(const Side& side) {
    return lum_descent::FactorsYAt<Mask>(side);
  }
  template <unsigned Mask>
  LUM_ALWAYS_INLINE static Sums<Mask> NodeTerms(const double (&c)[2][2], const FactorsX<Mask>& x,
                                                const FactorsY<Mask>& y) {
    return lum_descent::NodeTerms<Mask>(c, x, y);
  }
  template <Refines R, unsigned Mask>
  LUM_ALWAYS_INLINE static void AddScaled(Sums<Mask>& sums, const Sums<Mask>& child) {
    lum_descent::AddScaled<R>(sums, child);
  }
  template <unsigned Mask>
  LUM_ALWAYS_INLINE static void ScaleToRectangle(Sums<Mask>& sums, const Domain& domain) {
    lum_descent::ScaleToRectangle(sums, domain);
  }
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static Sums<Mask> SumU(const Tree& tree, typename Tree::U node, Side u, const FactorsY<Mask>& y) {
    return WalkU<Mask, PairLayout>(tree, node, u, y);
  }
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static Sums<Mask> SumV(const Tree& tree, typename Tree::V node, const FactorsX<Mask>& x, Side v) {
    return WalkV<Mask, PairLayout>(tree, node, x, v);
  }
  template <unsigned Mask, class Tree>
  static Sums<Mask> RestOfU(const Tree& tree, typename Tree::U node, Side u, const FactorsY<Mask>& y) {
    return lum_descent::SumU<Mask>(tree, node, u, y);
  }
  template <unsigned Mask, class Tree>
  static Sums<Mask> RestOfV(const Tree& tree, typename Tree::V node, const FactorsX<Mask>& x, Side v) {
    return lum_descent::SumV<Mask>(tree, node, x, v);
  }
  template <unsigned Mask, class Tree>
  static Sums<Mask> SumUV(const Tree& tree, typename Tree::UV node, const Side& u, const Side& v) {
    return lum_descent::SumUV<Mask>(tree, node, u, v);
  }
};

// A NodeU subtree at u; every node of a U chain sees the same v, so its y-factors come ready.
template <unsigned Mask, class Layout, class Tree>
LUM_ALWAYS_INLINE SumsIn<Layout, Mask> WalkU(const Tree& tree, typename Tree::U node, Side u,
                                             const FactorsYIn<Layout, Mask>& y) {
  SumsIn<Layout, Mask> terms[kChainBuffer];
  int levels = 0;
  for (;;) {
    terms[levels++] =
        Layout::template NodeTerms<Mask>(tree.Coefficients(node), Layout::template FactorsXAt<Mask>(u), y);
    node = tree.HalfOfU(node, lum_hermite::IsLower(u));
    if (!tree.Holds(node)) break;
    u = lum_hermite::ChildSide(u);
    if (levels == kChainBuffer)
      return SumUp<Refines::x, Layout>(terms, levels, Layout::template RestOfU<Mask>(tree, node, u, y));
  }
  --levels;
  return SumUp<Refines::x, Layout>(terms, levels, terms[levels]);
}

// A NodeV subtree at v, with the x-factors of its one u.
template <unsigned Mask, class Layout, class Tree>
LUM_ALWAYS_INLINE SumsIn<Layout, Mask> WalkV(const Tree& tree, typename Tree::V node, const FactorsXIn<Layout, Mask>& x,
                                             Side v) {
  SumsIn<Layout, Mask> terms[kChainBuffer];
  int levels = 0;
  for (;;) {
    terms[levels++] =
        Layout::template NodeTerms<Mask>(tree.Coefficients(node), x, Layout::template FactorsYAt<Mask>(v));
    node = tree.HalfOfV(node, lum_hermite::IsLower(v));
    if (!tree.Holds(node)) break;
    v = lum_hermite::ChildSide(v);
    if (levels == kChainBuffer)
      return SumUp<Refines::y, Layout>(terms, levels, Layout::template RestOfV<Mask>(tree, node, x, v));
  }
  --levels;
  return SumUp<Refines::y, Layout>(terms, levels, terms[levels]);
}

// A NodeUV subtree: its term, then on the point's side the U half, the V half and the quadrant.
template <unsigned Mask, class Layout, class Tree>
LUM_ALWAYS_INLINE SumsIn<Layout, Mask> WalkUV(const Tree& tree, typename Tree::UV node, const Side& u, const Side& v) {
  const FactorsXIn<Layout, Mask> x = Layout::template FactorsXAt<Mask>(u);
  const FactorsYIn<Layout, Mask> y = Layout::template FactorsYAt<Mask>(v);
  SumsIn<Layout, Mask> sums = Layout::template NodeTerms<Mask>(tree.Coefficients(node), x, y);
  const bool west = lum_hermite::IsLower(u);
  const bool south = lum_hermite::IsLower(v);
  const Side childU = lum_hermite::ChildSide(u);
  const Side childV = lum_hermite::ChildSide(v);
  const typename Tree::U halfU = tree.HalfUOfUV(node, west);
  if (tree.Holds(halfU))
    Layout::template AddScaled<Refines::x>(sums, Layout::template SumU<Mask>(tree, halfU, childU, y));
  const typename Tree::V halfV = tree.HalfVOfUV(node, south);
  if (tree.Holds(halfV))
    Layout::template AddScaled<Refines::y>(sums, Layout::template SumV<Mask>(tree, halfV, x, childV));
  const typename Tree::UV quadrant = tree.QuadrantOfUV(node, west, south);
  if (tree.Holds(quadrant))
    Layout::template AddScaled<Refines::both>(sums, Layout::template SumUV<Mask>(tree, quadrant, childU, childV));
  return sums;
}

template <unsigned Mask, class Tree>
Sums<Mask> SumU(const Tree& tree, typename Tree::U node, Side u, const FactorsY<Mask>& y) {
  return WalkU<Mask, PairLayout>(tree, node, u, y);
}

template <unsigned Mask, class Tree>
Sums<Mask> SumV(const Tree& tree, typename Tree::V node, const FactorsX<Mask>& x, Side v) {
  return WalkV<Mask, PairLayout>(tree, node, x, v);
}

template <unsigned Mask, class Tree>
Sums<Mask> SumUV(const Tree& tree, typename Tree::UV node, const Side& u, const Side& v) {
  return WalkUV<Mask, PairLayout>(tree, node, u, v);
}

// The nine root slots of a tree, in slot order (SlotTable.h).
template <class Tree>
struct RootSlots {
  typename Tree::Corner southWest, southEast, northWest, northEast;
  typename Tree::V west, east;
  typename Tree::U south, north;
  typename Tree::UV center;
};

// The selected outputs at (x, y) of a valid root. A NaN local coordinate makes every output NaN.
template <unsigned Mask, class Layout, class Tree>
LUM_ALWAYS_INLINE SumsIn<Layout, Mask> WalkRoot(const Tree& tree, const RootSlots<Tree>& slots, const Domain& domain,
                                                double x, double y) {
  using S = SumsIn<Layout, Mask>;
  const double X = (x - domain.xMin) * domain.invDeltaX;
  const double Y = (y - domain.yMin) * domain.invDeltaY;
  if (X != X || Y != Y) return S::Filled(std::numeric_limits<double>::quiet_NaN());
  S sums = S::Filled(0.0);
  const Side x0 = SideOf(X), x1 = SideOf(X - 1.0), x2 = SideOf(2.0 * X - 1.0);
  const Side y0 = SideOf(Y), y1 = SideOf(Y - 1.0), y2 = SideOf(2.0 * Y - 1.0);
  const FactorsXIn<Layout, Mask> factorsX0 = Layout::template FactorsXAt<Mask>(x0),
                                 factorsX1 = Layout::template FactorsXAt<Mask>(x1);
  const FactorsYIn<Layout, Mask> factorsY0 = Layout::template FactorsYAt<Mask>(y0),
                                 factorsY1 = Layout::template FactorsYAt<Mask>(y1);
  if (tree.Holds(slots.northWest))
    Layout::template AddScaled<Refines::none>(
        sums, Layout::template NodeTerms<Mask>(tree.Coefficients(slots.northWest), factorsX0, factorsY1));
  if (tree.Holds(slots.northEast))
    Layout::template AddScaled<Refines::none>(
        sums, Layout::template NodeTerms<Mask>(tree.Coefficients(slots.northEast), factorsX1, factorsY1));
  if (tree.Holds(slots.southWest))
    Layout::template AddScaled<Refines::none>(
        sums, Layout::template NodeTerms<Mask>(tree.Coefficients(slots.southWest), factorsX0, factorsY0));
  if (tree.Holds(slots.southEast))
    Layout::template AddScaled<Refines::none>(
        sums, Layout::template NodeTerms<Mask>(tree.Coefficients(slots.southEast), factorsX1, factorsY0));
  if (tree.Holds(slots.south))
    Layout::template AddScaled<Refines::x>(sums, Layout::template SumU<Mask>(tree, slots.south, x2, factorsY0));
  if (tree.Holds(slots.north))
    Layout::template AddScaled<Refines::x>(sums, Layout::template SumU<Mask>(tree, slots.north, x2, factorsY1));
  if (tree.Holds(slots.west))
    Layout::template AddScaled<Refines::y>(sums, Layout::template SumV<Mask>(tree, slots.west, factorsX0, y2));
  if (tree.Holds(slots.east))
    Layout::template AddScaled<Refines::y>(sums, Layout::template SumV<Mask>(tree, slots.east, factorsX1, y2));
  if (tree.Holds(slots.center))
    Layout::template AddScaled<Refines::both>(sums, Layout::template SumUV<Mask>(tree, slots.center, x2, y2));
  Layout::template ScaleToRectangle<Mask>(sums, domain);
  return sums;
}

// The selected outputs at (x, y) of a valid root, in today's layout.
template <unsigned Mask, class Tree>
Sums<Mask> Evaluate(const Tree& tree, const RootSlots<Tree>& slots, const Domain& domain, double x, double y) {
  return WalkRoot<Mask, PairLayout>(tree, slots, domain, x, y);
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
    if ((outputs >> i) & 1u) out[i] = sums.Get(i);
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
