#pragma once

// Ranges of the one-dimensional basis factors over an interval of a local coordinate, for the
// enclosures: the exact range of each cubic piece (its ends and its interior critical points), joined
// over the mirrored branch, then widened by a bound on the rounding of the evaluators, which compute
// the same polynomials in HermiteBasis.h. Internal to the module.
#include "OutwardInterval.h"

namespace lum_hermite_ranges {

using cf::Interval;
using namespace lum_interval;

// One factor over an interval: every value the evaluators compute for a coordinate in it and every
// exact value lie in values; magnitude bounds the polynomial with every constant and the coordinate
// replaced by their absolute values, which bounds the factor and scales its rounding error.
struct FactorRange {
  Interval values;
  double magnitude;
};

// The value shape B0 and the slope shape B1 differentiated 0 to 3 times.
struct ShapeRanges {
  FactorRange valueShape[4];
  FactorRange slopeShape[4];
};

// The unit of the rounding bounds: one step of a double at 1, the error of one operation with room.
constexpr double kUlp = 0x1p-52;

// h0^(k) or h1^(k) at w, outward, in the evaluators' grouping.
inline Interval PolynomialAt(bool slope, int order, double w) {
  const Interval t = Point(w);
  const Interval one = Point(1.0);
  switch (order) {
    case 0:
      return slope ? Mul(t, Square(Sub(t, one))) : Mul(Add(Point(2.0 * w), one), Square(Sub(t, one)));
    case 1:
      return slope ? Mul(Sub(Mul(t, 3.0), one), Sub(t, one)) : Mul(Mul(t, 6.0), Sub(t, one));
    case 2:
      return slope ? Sub(Mul(t, 6.0), Point(4.0)) : Sub(Mul(t, 12.0), Point(6.0));
    default:
      return Point(slope ? 6.0 : 12.0);
  }
}

// An interior critical point of a polynomial (enclosed) and its value there (enclosed).
struct Critical {
  Interval at;
  Interval value;
};

// The exact range of h0^(k) or h1^(k) over [a, b], a <= b.
inline Interval PolynomialRange(bool slope, int order, double a, double b) {
  Interval range = Hull(PolynomialAt(slope, order, a), PolynomialAt(slope, order, b));
  // h0: 0 and 1; h1: 1/3 and 1; h0': 1/2; h1': 2/3. The second and third derivatives are monotone.
  static constexpr Critical value[] = {{{0.0, 0.0}, {1.0, 1.0}}, {{1.0, 1.0}, {0.0, 0.0}}};
  static constexpr Critical slopeValue[] = {
      {{0x1.5555555555555p-2, 0x1.5555555555556p-2}, {0x1.2f684bda12f68p-3, 0x1.2f684bda12f69p-3}},
      {{1.0, 1.0}, {0.0, 0.0}}};
  static constexpr Critical valueFirst[] = {{{0.5, 0.5}, {-1.5, -1.5}}};
  static constexpr Critical slopeFirst[] = {
      {{0x1.5555555555555p-1, 0x1.5555555555556p-1}, {-0x1.5555555555556p-2, -0x1.5555555555555p-2}}};
  const Critical* begin = nullptr;
  int count = 0;
  if (order == 0) {
    begin = slope ? slopeValue : value;
    count = 2;
  } else if (order == 1) {
    begin = slope ? slopeFirst : valueFirst;
    count = 1;
  }
  for (int i = 0; i < count; ++i) {
    const Critical& c = begin[i];
    if (a <= c.at.upper && c.at.lower <= b) range = Hull(range, c.value);
  }
  return range;
}

// The polynomial with absolute values, at m >= 0.
inline double AbsolutePolynomial(bool slope, int order, double m) {
  switch (order) {
    case 0:
      return slope ? m * ((m + 1.0) * (m + 1.0)) : (2.0 * m + 1.0) * ((m + 1.0) * (m + 1.0));
    case 1:
      return slope ? (3.0 * m + 1.0) * (m + 1.0) : 6.0 * m * (m + 1.0);
    case 2:
      return slope ? 6.0 * m + 4.0 : 12.0 * m + 6.0;
    default:
      return slope ? 6.0 : 12.0;
  }
}

// Operations in the evaluators' polynomial of each order; the third derivatives are constants.
constexpr int kPolynomialOperations[4] = {5, 4, 2, 0};

// B0^(k) (slope false) or B1^(k) (slope true) over t. For t < 0 the factor is s * h^(k)(-t) with
// s = (-1)^k for B0 and -(-1)^k for B1; the branch t >= 0 is h^(k)(t). Both branches are joined over
// their closures, so a jump at 0 is covered from both sides.
inline FactorRange Factor(bool slope, int order, const Interval& t) {
  Interval range{0.0, 0.0};
  bool any = false;
  if (t.upper >= 0.0) {
    range = PolynomialRange(slope, order, std::max(t.lower, 0.0), t.upper);
    any = true;
  }
  if (t.lower < 0.0) {
    const Interval mirrored = PolynomialRange(slope, order, std::max(-t.upper, 0.0), -t.lower);
    const bool negate = slope == (order % 2 == 0);
    const Interval left = negate ? Negate(mirrored) : mirrored;
    range = any ? Hull(range, left) : left;
  }
  const double magnitude = AbsolutePolynomial(slope, order, Magnitude(t));
  return {Widen(range, kPolynomialOperations[order] * kUlp * magnitude), magnitude};
}

inline ShapeRanges ShapeRangesOver(const Interval& t) {
  ShapeRanges r;
  for (int order = 0; order < 4; ++order) {
    r.valueShape[order] = Factor(false, order, t);
    r.slopeShape[order] = Factor(true, order, t);
  }
  return r;
}

}  // namespace lum_hermite_ranges
