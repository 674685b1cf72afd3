#pragma once

// A second layout of the outputs, for x86 CPUs with AVX2: the pairs of TreeDescent.h taken two at a
// time, so that one four-lane operation serves two pairs. The jet's y-orders 0 and 1 each fill a
// vector (x-orders 0 to 3), y-orders 2 and 3 share the third; the residual's value, slopes and twist
// fill one. Every lane goes through exactly the operations of its lane in the pair layout, in the
// same order, so both layouts give the same bits. The walk is compiled for AVX2 (which has no fused
// multiply-add; contraction stays off) and runs only where the CPU reports AVX2, checked once per
// process; elsewhere, and on other architectures, the pair layout runs.

#include <cstring>

#include "TreeDescent.h"

#if defined(__x86_64__) || defined(__i386__)
#define LUM_QUAD_LAYOUT 1
// The functions of the four-lane walk. Vectors of four doubles cross only calls between such
// functions; everything they call on those vectors is inlined into them.
#define LUM_AVX2 __attribute__((target("avx2")))
#if defined(__clang__)
#define LUM_NO_IPA __attribute__((noinline))
#else
#define LUM_NO_IPA __attribute__((noipa))
#endif
#endif

namespace lum_descent {

// Whether the four-lane layout serves the outputs of mask: they must fill more than one pair.
constexpr bool QuadsServe(unsigned mask) { return Count(PairKeys(mask)) > 1; }

#ifdef LUM_QUAD_LAYOUT

typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

// The pair key of rank r among keys, or -1 past the last.
constexpr int KeyOfRank(unsigned keys, int r) {
  for (int key = 0; key < 8; ++key) {
    if (((keys >> key) & 1u) != 0 && r-- == 0) return key;
  }
  return -1;
}

// Quad q holds the pairs of ranks 2q (lanes 0, 1) and 2q + 1 (lanes 2, 3) among the pair keys of
// Mask. The upper half of a last quad without a second pair repeats the first.
template <unsigned Mask>
struct QuadSlots {
  static constexpr unsigned kKeys = PairKeys(Mask);
  static constexpr int kQuads = (Count(kKeys) + 1) / 2;
  static constexpr unsigned kAll = (1u << kQuads) - 1u;

  static constexpr int Key(int quad, int half) {
    return KeyOfRank(kKeys, 2 * quad + half) >= 0 ? KeyOfRank(kKeys, 2 * quad + half) : KeyOfRank(kKeys, 2 * quad);
  }
  static constexpr int OrderX(int quad, int lane) { return 2 * (Key(quad, lane / 2) % 2) + lane % 2; }
  static constexpr int OrderY(int quad, int lane) { return Key(quad, lane / 2) / 2; }
};

template <unsigned Mask>
struct QuadSums {
  static constexpr int kQuads = QuadSlots<Mask>::kQuads;

  LUM_ALWAYS_INLINE static QuadSums Filled(double value) {
    QuadSums sums;
    for (Quad& quad : sums.of) quad = Quad{value, value, value, value};
    return sums;
  }

  Quad of[kQuads];
};

// The x-factors of one coordinate in one quad: the x pair of the lower half, then that of the upper
// half; where the outputs use both x pairs those are orders 0 to 3. A lane of an order no output
// needs holds 0.0, as in the pair layout.
template <unsigned Mask>
struct QuadFactorsX {
  // The x pair (p) held in each half.
  static constexpr int PairOfHalf(int half) { return PairsX(Mask) == 3u ? half : (PairsX(Mask) == 1u ? 0 : 1); }
  static constexpr int Order(int lane) { return 2 * PairOfHalf(lane / 2) + lane % 2; }
  // The lane of these factors that lane `lane` of quad q needs: its own where it holds the right order.
  static constexpr int LaneFor(int quad, int lane) {
    const int p = QuadSlots<Mask>::Key(quad, lane / 2) % 2, half = lane / 2;
    return 2 * (PairOfHalf(half) == p ? half : 1 - half) + lane % 2;
  }
  static constexpr bool InPlaceFor(int quad) {
    return LaneFor(quad, 0) == 0 && LaneFor(quad, 1) == 1 && LaneFor(quad, 2) == 2 && LaneFor(quad, 3) == 3;
  }

  Quad value;
  Quad slope;
};

// The y-factors of one coordinate for each quad, each lane the factor of its output's y-order.
template <unsigned Mask>
struct QuadFactorsY {
  Quad value[QuadSlots<Mask>::kQuads];
  Quad slope[QuadSlots<Mask>::kQuads];
};

typedef std::uint64_t QuadMask __attribute__((vector_size(4 * sizeof(std::uint64_t))));

// The shape factors of orders 0 to 3 at once, lane k order k: lum_hermite::ShapesAt<15>. Each lane's
// polynomial is written as (p w + q) m with m its second factor ((w - 1)^2, w - 1, then 1.0): lane by
// lane these are HermiteBasis.h's own operations, 2w + 1, 6w, 12w - 6 as 12w + (-6), 3w - 1, 6w - 4,
// and the products, with only exact steps added (1.0 x w, adding -0.0, times 1.0). Lane 3 sees 0.0
// for w, so that its constants 12 and 6 come out as (0 x 0 + c) x 1 whatever w is.
struct QuadShapes {
  Quad value;
  Quad slope;
};

LUM_ALWAYS_INLINE QuadShapes QuadShapesAt(const Side& side) {
  const double w = lum_hermite::FlipSign(side.t, side.mirror)[0];
  const QuadMask firstThree = {~0ull, ~0ull, ~0ull, 0};
  const Quad lanes = reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(Quad{w, w, w, w}) & firstThree);
  const double d = w - 1.0;
  const Quad second = {d * d, d, 1.0, 1.0};
  const Quad value = (Quad{2.0, 6.0, 12.0, 0.0} * lanes + Quad{1.0, -0.0, -6.0, 12.0}) * second;
  const Quad slope = (Quad{1.0, 3.0, 6.0, 0.0} * lanes + Quad{-0.0, -1.0, -4.0, 6.0}) * second;
  // B0 takes the sign of the mirror in its odd orders, B1 in its even ones.
  const QuadMask mirror = {side.mirror[0], side.mirror[0], side.mirror[0], side.mirror[0]};
  return {reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(value) ^ (mirror & QuadMask{0, ~0ull, 0, ~0ull})),
          reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(slope) ^ (mirror & QuadMask{~0ull, 0, ~0ull, 0}))};
}

// Row (B0(u) c[j][0] + B1(u) c[j][1]) of all x-orders into quad q's lanes. (Vectors of four doubles
// are passed by reference in code that is not compiled for AVX, so that no call depends on the
// target's convention for them.)
template <unsigned Mask, int Q>
LUM_ALWAYS_INLINE void ArrangeRow(const Quad& row, Quad& arranged) {
  using X = QuadFactorsX<Mask>;
  if constexpr (X::InPlaceFor(Q)) {
    arranged = row;
  } else {
    arranged =
        __builtin_shufflevector(row, row, X::LaneFor(Q, 0), X::LaneFor(Q, 1), X::LaneFor(Q, 2), X::LaneFor(Q, 3));
  }
}

struct QuadLayout {
  template <unsigned Mask>
  using SumsOf = QuadSums<Mask>;
  template <unsigned Mask>
  using FactorsXOf = QuadFactorsX<Mask>;
  template <unsigned Mask>
  using FactorsYOf = QuadFactorsY<Mask>;

  template <unsigned Mask>
  LUM_ALWAYS_INLINE static QuadFactorsX<Mask> FactorsXAt(const Side& side) {
    constexpr unsigned orders = OrdersX(Mask);
    if constexpr (orders == 15u) {
      // Orders 0 to 3 in lanes 0 to 3, as the x pairs 0 and 1 lie in the two halves.
      const QuadShapes shapes = QuadShapesAt(side);
      return {shapes.value, shapes.slope};
    } else {
      const Shapes<orders> shapes = ShapesAt<orders>(side);
      using X = QuadFactorsX<Mask>;
      auto used = [](int order) { return ((orders >> order) & 1u) != 0; };
      const double v0 = used(X::Order(0)) ? shapes.order[X::Order(0)].valueShape : 0.0;
      const double v1 = used(X::Order(1)) ? shapes.order[X::Order(1)].valueShape : 0.0;
      const double v2 = used(X::Order(2)) ? shapes.order[X::Order(2)].valueShape : 0.0;
      const double v3 = used(X::Order(3)) ? shapes.order[X::Order(3)].valueShape : 0.0;
      const double s0 = used(X::Order(0)) ? shapes.order[X::Order(0)].slopeShape : 0.0;
      const double s1 = used(X::Order(1)) ? shapes.order[X::Order(1)].slopeShape : 0.0;
      const double s2 = used(X::Order(2)) ? shapes.order[X::Order(2)].slopeShape : 0.0;
      const double s3 = used(X::Order(3)) ? shapes.order[X::Order(3)].slopeShape : 0.0;
      return {Quad{v0, v1, v2, v3}, Quad{s0, s1, s2, s3}};
    }
  }

  template <unsigned Mask>
  LUM_ALWAYS_INLINE static QuadFactorsY<Mask> FactorsYAt(const Side& side) {
    constexpr unsigned orders = OrdersY(Mask);
    using Slots = QuadSlots<Mask>;
    QuadFactorsY<Mask> factors;
    if constexpr (orders == 15u) {
      const QuadShapes shapes = QuadShapesAt(side);
      ForEachBit<Slots::kAll>([&](auto q) {
        constexpr int low = Slots::OrderY(q, 0), high = Slots::OrderY(q, 2);
        factors.value[q] = __builtin_shufflevector(shapes.value, shapes.value, low, low, high, high);
        factors.slope[q] = __builtin_shufflevector(shapes.slope, shapes.slope, low, low, high, high);
      });
    } else {
      const Shapes<orders> shapes = ShapesAt<orders>(side);
      ForEachBit<Slots::kAll>([&](auto q) {
        constexpr int low = Slots::OrderY(q, 0), high = Slots::OrderY(q, 2);
        factors.value[q] = Quad{shapes.order[low].valueShape, shapes.order[low].valueShape,
                                shapes.order[high].valueShape, shapes.order[high].valueShape};
        factors.slope[q] = Quad{shapes.order[low].slopeShape, shapes.order[low].slopeShape,
                                shapes.order[high].slopeShape, shapes.order[high].slopeShape};
      });
    }
    return factors;
  }

  // One node's term, grouped as in NodeTerms: both rows formed once for all x-orders, then each
  // quad's rows weighted by its y-factors.
  template <unsigned Mask>
  LUM_ALWAYS_INLINE static QuadSums<Mask> NodeTerms(const double (&c)[2][2], const QuadFactorsX<Mask>& x,
                                                    const QuadFactorsY<Mask>& y) {
    const Quad c00 = {c[0][0], c[0][0], c[0][0], c[0][0]}, c01 = {c[0][1], c[0][1], c[0][1], c[0][1]},
               c10 = {c[1][0], c[1][0], c[1][0], c[1][0]}, c11 = {c[1][1], c[1][1], c[1][1], c[1][1]};
    const Quad row0 = x.value * c00 + x.slope * c01;
    const Quad row1 = x.value * c10 + x.slope * c11;
    QuadSums<Mask> sums;
    ForEachBit<QuadSlots<Mask>::kAll>([&](auto q) {
      Quad row0q, row1q;
      ArrangeRow<Mask, q>(row0, row0q);
      ArrangeRow<Mask, q>(row1, row1q);
      sums.of[q] = row0q * y.value[q] + row1q * y.slope[q];
    });
    return sums;
  }

  template <Refines R, unsigned Mask>
  LUM_ALWAYS_INLINE static void AddScaled(QuadSums<Mask>& sums, const QuadSums<Mask>& child) {
    using Slots = QuadSlots<Mask>;
    ForEachBit<Slots::kAll>([&](auto q) {
      if constexpr (R == Refines::none) {
        sums.of[q] = sums.of[q] + child.of[q];
      } else {
        const Quad factor = {lum_hermite::PowerOfTwo(LevelExponent<R>(Slots::OrderX(q, 0), Slots::OrderY(q, 0))),
                             lum_hermite::PowerOfTwo(LevelExponent<R>(Slots::OrderX(q, 1), Slots::OrderY(q, 1))),
                             lum_hermite::PowerOfTwo(LevelExponent<R>(Slots::OrderX(q, 2), Slots::OrderY(q, 2))),
                             lum_hermite::PowerOfTwo(LevelExponent<R>(Slots::OrderX(q, 3), Slots::OrderY(q, 3)))};
        sums.of[q] = sums.of[q] + factor * child.of[q];
      }
    });
  }

  template <unsigned Mask>
  LUM_ALWAYS_INLINE static void ScaleToRectangle(QuadSums<Mask>& sums, const Domain& domain) {
    using Slots = QuadSlots<Mask>;
    ForEachBit<Slots::kAll>([&](auto q) {
      const Quad scale = {RectangleScale<Slots::OrderX(q, 0), Slots::OrderY(q, 0)>(domain),
                          RectangleScale<Slots::OrderX(q, 1), Slots::OrderY(q, 1)>(domain),
                          RectangleScale<Slots::OrderX(q, 2), Slots::OrderY(q, 2)>(domain),
                          RectangleScale<Slots::OrderX(q, 3), Slots::OrderY(q, 3)>(domain)};
      sums.of[q] = sums.of[q] * scale;
    });
  }

  // A U or V chain is walked where it is met; the rest of a chain longer than the buffer of terms, and
  // each NodeUV subtree, are calls. Those call functions compiled for AVX2 that hand their sums back
  // through memory, and the compiler's interprocedural changes of signature are kept off them: they
  // are the calls between functions of this target, whose conventions for vectors of four doubles
  // must agree.
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static QuadSums<Mask> SumU(const Tree& tree, typename Tree::U node, Side u,
                                               const QuadFactorsY<Mask>& y) {
    return WalkU<Mask, QuadLayout>(tree, node, u, y);
  }
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static QuadSums<Mask> SumV(const Tree& tree, typename Tree::V node, const QuadFactorsX<Mask>& x,
                                               Side v) {
    return WalkV<Mask, QuadLayout>(tree, node, x, v);
  }
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static QuadSums<Mask> RestOfU(const Tree& tree, typename Tree::U node, Side u,
                                                  const QuadFactorsY<Mask>& y) {
    QuadSums<Mask> sums;
    SumUInto<Mask>(tree, node, u, y, sums);
    return sums;
  }
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static QuadSums<Mask> RestOfV(const Tree& tree, typename Tree::V node, const QuadFactorsX<Mask>& x,
                                                  Side v) {
    QuadSums<Mask> sums;
    SumVInto<Mask>(tree, node, x, v, sums);
    return sums;
  }
  template <unsigned Mask, class Tree>
  LUM_ALWAYS_INLINE static QuadSums<Mask> SumUV(const Tree& tree, typename Tree::UV node, const Side& u,
                                                const Side& v) {
    QuadSums<Mask> sums;
    SumUVInto<Mask>(tree, node, u, v, sums);
    return sums;
  }

  template <unsigned Mask, class Tree>
  LUM_AVX2 LUM_NO_IPA static void SumUInto(const Tree& tree, typename Tree::U node, Side u, const QuadFactorsY<Mask>& y,
                                           QuadSums<Mask>& sums) {
    sums = WalkU<Mask, QuadLayout>(tree, node, u, y);
  }
  template <unsigned Mask, class Tree>
  LUM_AVX2 LUM_NO_IPA static void SumVInto(const Tree& tree, typename Tree::V node, const QuadFactorsX<Mask>& x, Side v,
                                           QuadSums<Mask>& sums) {
    sums = WalkV<Mask, QuadLayout>(tree, node, x, v);
  }
  template <unsigned Mask, class Tree>
  LUM_AVX2 LUM_NO_IPA static void SumUVInto(const Tree& tree, typename Tree::UV node, const Side& u, const Side& v,
                                            QuadSums<Mask>& sums) {
    sums = WalkUV<Mask, QuadLayout>(tree, node, u, v);
  }
};

// Evaluate in the four-lane layout, its outputs handed back in the pair layout's Sums (in memory:
// two pairs or more): the pairs lie in the quads in rank order, so the bytes are the same. Only for
// a CPU with AVX2.
template <unsigned Mask, class Tree>
LUM_AVX2 LUM_NO_IPA Sums<Mask> EvaluateInQuads(const Tree& tree, const RootSlots<Tree>& slots, const Domain& domain,
                                               double x, double y) {
  static_assert(QuadsServe(Mask), "the four-lane layout holds sets of two pairs or more");
  const QuadSums<Mask> quads = WalkRoot<Mask, QuadLayout>(tree, slots, domain, x, y);
  Sums<Mask> sums;
  static_assert(sizeof sums.of <= sizeof quads.of, "the pairs fit in the quads");
  std::memcpy(sums.of, quads.of, sizeof sums.of);
  return sums;
}

#endif

// Whether this CPU runs the four-lane layout (AVX2, and the system keeps its registers); asked once per
// process, the CPU's description read first in case this runs before the constructors that read it.
inline bool QuadLayoutRuns() {
#ifdef LUM_QUAD_LAYOUT
  static const bool runs = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return runs;
#else
  return false;
#endif
}

// Evaluate in the layout this CPU runs fastest; every layout gives the same bits.
template <unsigned Mask, class Tree>
Sums<Mask> EvaluateInBestLayout(const Tree& tree, const RootSlots<Tree>& slots, const Domain& domain, double x,
                                double y) {
#ifdef LUM_QUAD_LAYOUT
  if constexpr (QuadsServe(Mask)) {
    if (QuadLayoutRuns()) return EvaluateInQuads<Mask>(tree, slots, domain, x, y);
  }
#endif
  return Evaluate<Mask>(tree, slots, domain, x, y);
}

}  // namespace lum_descent
