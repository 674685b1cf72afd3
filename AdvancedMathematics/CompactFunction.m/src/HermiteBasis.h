#pragma once

// The one-dimensional cubic Hermite basis on 0 <= t <= 1 and its mirroring onto t < 0. Internal to the
// module; every evaluator of the node classes goes through these functions so that the order of
// operations is the same everywhere.
namespace lum_hermite {

inline double H0(double t) {
  const double d = t - 1.0;
  return (2.0 * t + 1.0) * (d * d);
}
inline double H1(double t) {
  const double d = t - 1.0;
  return t * (d * d);
}
inline double H0FirstDerivative(double t) { return 6.0 * t * (t - 1.0); }
inline double H1FirstDerivative(double t) { return (3.0 * t - 1.0) * (t - 1.0); }
inline double H0SecondDerivative(double t) { return 12.0 * t - 6.0; }
inline double H1SecondDerivative(double t) { return 6.0 * t - 4.0; }

// The value shape B0 and the slope shape B1, differentiated Order times, at t. For t < 0 (strictly)
// B0^(k)(t) = (-1)^k h0^(k)(-t) and B1^(k)(t) = -(-1)^k h1^(k)(-t).
struct Factors {
  double valueShape;
  double slopeShape;
};

template <int Order>
Factors ShapeFactors(double t);

template <>
inline Factors ShapeFactors<0>(double t) {
  if (t < 0.0) return {H0(-t), -H1(-t)};
  return {H0(t), H1(t)};
}
template <>
inline Factors ShapeFactors<1>(double t) {
  if (t < 0.0) return {-H0FirstDerivative(-t), H1FirstDerivative(-t)};
  return {H0FirstDerivative(t), H1FirstDerivative(t)};
}
template <>
inline Factors ShapeFactors<2>(double t) {
  if (t < 0.0) return {H0SecondDerivative(-t), -H1SecondDerivative(-t)};
  return {H0SecondDerivative(t), H1SecondDerivative(t)};
}
template <>
inline Factors ShapeFactors<3>(double t) {
  if (t < 0.0) return {-12.0, 6.0};
  return {12.0, 6.0};
}

// The node term (B0(u) c00 + B1(u) c01) B0(v) + (B0(u) c10 + B1(u) c11) B1(v) differentiated A times
// in u and B times in v, in exactly that grouping.
template <int A, int B>
double Term(const double (&c)[2][2], double u, double v) {
  const Factors x = ShapeFactors<A>(u);
  const Factors y = ShapeFactors<B>(v);
  return (x.valueShape * c[0][0] + x.slopeShape * c[0][1]) * y.valueShape +
         (x.valueShape * c[1][0] + x.slopeShape * c[1][1]) * y.slopeShape;
}

// 2^n for the level factors of the refinement nodes.
constexpr double PowerOfTwo(int n) { return n == 0 ? 1.0 : 2.0 * PowerOfTwo(n - 1); }

}  // namespace lum_hermite
