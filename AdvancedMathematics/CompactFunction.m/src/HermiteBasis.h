#pragma once

#include <cstdint>
#include <cstring>

// The evaluation's small steps are inlined whatever the compiler's size estimates say: each is a
// handful of floating-point operations in the innermost loop of every descent.
#define LUM_ALWAYS_INLINE __attribute__((always_inline)) inline

// The one-dimensional cubic Hermite basis on 0 <= t <= 1 and its mirroring onto t < 0. Internal to the
// module; every evaluator goes through these functions so that the order of operations is the same
// everywhere.
namespace lum_hermite {

// Written for any number type with element-wise operations, so that a vector of several points'
// coordinates takes each lane through exactly the operations of one double.
template <class T>
LUM_ALWAYS_INLINE T H0(T t) {
  const T d = t - 1.0;
  return (2.0 * t + 1.0) * (d * d);
}
template <class T>
LUM_ALWAYS_INLINE T H1(T t) {
  const T d = t - 1.0;
  return t * (d * d);
}
template <class T>
LUM_ALWAYS_INLINE T H0FirstDerivative(T t) {
  return 6.0 * t * (t - 1.0);
}
template <class T>
LUM_ALWAYS_INLINE T H1FirstDerivative(T t) {
  return (3.0 * t - 1.0) * (t - 1.0);
}
template <class T>
LUM_ALWAYS_INLINE T H0SecondDerivative(T t) {
  return 12.0 * t - 6.0;
}
template <class T>
LUM_ALWAYS_INLINE T H1SecondDerivative(T t) {
  return 6.0 * t - 4.0;
}

// Two doubles side by side, and two 64-bit masks. Their operations are element-wise, each lane an
// IEEE operation of its own exactly as a scalar one would be, and the compiler gives them one SIMD
// instruction where the target has one.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef std::uint64_t PairMirror __attribute__((vector_size(2 * sizeof(std::uint64_t))));

LUM_ALWAYS_INLINE Pair BothLanes(double value) { return Pair{value, value}; }

// Coordinates with the side each lies on, lane by lane: mirror holds the sign bit where t < 0.0
// (strictly, so -0.0 and NaN are on the upper side), else 0. Flipping the sign bit is exactly
// negation, so the mirrored pieces need no branch. A single coordinate lies in lane 0 (lane 1 starts
// at 0.0 and is never read): its side and its child's coordinate are then found by compare and mask in
// floating-point registers, on the chain from one level to the next, without a round trip through
// integer registers.
struct Side {
  Pair t;
  PairMirror mirror;
};

LUM_ALWAYS_INLINE Pair FlipSign(Pair value, const PairMirror& mirror) {
  PairMirror bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits ^= mirror;
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

LUM_ALWAYS_INLINE Side SideOf(const Pair& t) {
  const PairMirror below = reinterpret_cast<PairMirror>(t < 0.0);
  return {t, below & PairMirror{1, 1} << 63};
}
LUM_ALWAYS_INLINE Side SideOf(double t) { return SideOf(Pair{t, 0.0}); }

// West (or South) of a node's centre line, for the coordinate in lane 0.
LUM_ALWAYS_INLINE bool IsLower(const Side& side) { return side.mirror[0] != 0; }

// The coordinate of the half child on the point's side: 2t + 1 below the centre line, 2t - 1 above.
LUM_ALWAYS_INLINE Side ChildSide(const Side& side) {
  return SideOf(2.0 * side.t + FlipSign(BothLanes(-1.0), side.mirror));
}

// The value shape B0 and the slope shape B1, differentiated k times, for k in Orders (bit k). For
// t < 0, B0^(k)(t) = (-1)^k h0^(k)(-t) and B1^(k)(t) = -(-1)^k h1^(k)(-t).
struct Factors {
  double valueShape;
  double slopeShape;
};

template <unsigned Orders>
struct Shapes {
  Factors order[4];
};

template <unsigned Orders>
LUM_ALWAYS_INLINE Shapes<Orders> ShapesAt(const Side& side) {
  // Formed in both lanes, as the side holds its coordinate, and read from lane 0.
  const PairMirror& m = side.mirror;
  const Pair w = FlipSign(side.t, m);
  Shapes<Orders> s{};
  if constexpr ((Orders & 1u) != 0) s.order[0] = {H0(w)[0], FlipSign(H1(w), m)[0]};
  if constexpr ((Orders & 2u) != 0) s.order[1] = {FlipSign(H0FirstDerivative(w), m)[0], H1FirstDerivative(w)[0]};
  if constexpr ((Orders & 4u) != 0) s.order[2] = {H0SecondDerivative(w)[0], FlipSign(H1SecondDerivative(w), m)[0]};
  if constexpr ((Orders & 8u) != 0) s.order[3] = {FlipSign(BothLanes(12.0), m)[0], 6.0};
  return s;
}

// The node term's two rows for x-factors x: B0(u) c[j][0] + B1(u) c[j][1], j = 0, 1.
struct Rows {
  double row0;
  double row1;
};

inline Rows RowsOf(const double (&c)[2][2], const Factors& x) {
  return {x.valueShape * c[0][0] + x.slopeShape * c[0][1], x.valueShape * c[1][0] + x.slopeShape * c[1][1]};
}

// The rows weighted by the y-factors: the node term (B0(u) c00 + B1(u) c01) B0(v) +
// (B0(u) c10 + B1(u) c11) B1(v) in exactly that grouping.
inline double Combine(const Rows& rows, const Factors& y) {
  return rows.row0 * y.valueShape + rows.row1 * y.slopeShape;
}

// The node term differentiated A times in u and B times in v.
template <int A, int B>
double Term(const double (&c)[2][2], double u, double v) {
  const Factors x = ShapesAt<1u << A>(SideOf(u)).order[A];
  const Factors y = ShapesAt<1u << B>(SideOf(v)).order[B];
  return Combine(RowsOf(c, x), y);
}

// 2^n for the level factors of the refinement nodes.
constexpr double PowerOfTwo(int n) { return n == 0 ? 1.0 : 2.0 * PowerOfTwo(n - 1); }

}  // namespace lum_hermite
