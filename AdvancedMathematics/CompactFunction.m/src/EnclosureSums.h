#pragma once

// The direct sums of an enclosure: a descent over intervals that follows the point evaluators'
// descent. At every node the box's local coordinates form an interval, each child on a side the
// interval reaches is visited with the image of that part, and the node's term and the children's
// sums are combined with the evaluators' operations in their order, in interval arithmetic rounded
// outward. Two kinds of descent run:
// - over the coordinates the evaluators compute: each coordinate interval is the exact image of the
//   box under the evaluators' own rounded operations, so the sums hold every double they return;
// - over those coordinates and the exact ones together, each interval widened to hold both: its sums
//   also hold the exact derivatives of the sum of terms at every point of the box, and it bounds how
//   far the evaluators' value and first derivatives may lie from the exact ones.
// The expansions about the box's centre (EnclosureExpansions.h) build on these.

#include <algorithm>
#include <cmath>

#include "CompactEnclosure.h"
#include "HermiteBasis.h"
#include "HermiteRanges.h"
#include "LUMCompactFunctionImp.h"

namespace lum_enclosure {

using cf::Interval;
using lum_hermite_ranges::FactorRange;
using lum_hermite_ranges::kUlp;
using lum_hermite_ranges::ShapeRanges;
using lum_hermite_ranges::ShapeRangesOver;
using namespace lum_interval;

using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

// The ten outputs in the order of cf::Enclosure, by their orders in x and y.
inline constexpr int kOutputs = 10;
inline constexpr int kOrderX[kOutputs] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0};
inline constexpr int kOrderY[kOutputs] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};
// The value and the first derivatives, whose evaluators' errors are bounded through the outputs one
// order higher in x and in y.
inline constexpr int kContinuous = 3;
inline constexpr int kHigherInX[kContinuous] = {1, 3, 4};
inline constexpr int kHigherInY[kContinuous] = {2, 4, 5};
inline constexpr int kSecondX2 = 3, kSecondXY = 4, kSecondY2 = 5;

enum class Coordinates {
  computed,          // the coordinates the evaluators compute
  computedAndExact,  // widened to hold the exact coordinates as well
};

// A local coordinate over the box, and a bound on how far a computed coordinate lies from the exact
// one (or, beyond a centre line the two sides disagree on, from the child's border it comes from).
struct Coordinate {
  Interval t;
  double error;
};

// scale * t + shift as the evaluators compute it (scale 1 or 2, so the product is exact), for the end
// points of t.
inline Coordinate Map(const Coordinate& c, double scale, double shift, Coordinates kind) {
  Interval t{scale * c.t.lower + shift, scale * c.t.upper + shift};
  if (kind == Coordinates::computedAndExact) t = Widen(t, 0.0);
  return {t, scale * c.error + kUlp * Magnitude(t)};
}

// The children's coordinates on each side of a centre line: 2t + 1 below (t < 0), 2t - 1 above.
inline Coordinate LowerHalf(const Coordinate& c, Coordinates kind) {
  return Map({{c.t.lower, std::min(c.t.upper, 0.0)}, c.error}, 2.0, 1.0, kind);
}
inline Coordinate UpperHalf(const Coordinate& c, Coordinates kind) {
  return Map({{std::max(c.t.lower, 0.0), c.t.upper}, c.error}, 2.0, -1.0, kind);
}
inline bool ReachesLower(const Coordinate& c) { return c.t.lower < 0.0; }
inline bool ReachesUpper(const Coordinate& c) { return c.t.upper >= 0.0; }

// What a subtree adds over the box, in its own node's local derivatives.
struct Contribution {
  Interval sum[kOutputs];
  // The sum of the terms with every coefficient, factor and level factor taken by magnitude: bounds
  // the sum and scales its rounding error.
  double magnitude[kOutputs];
  // For the value and first derivatives: how far the terms at the computed coordinates may lie from
  // those at the exact coordinates.
  double perturbation[kContinuous];
  // Levels below this node that the box reaches.
  int depth;
};

inline Contribution Zero() {
  Contribution c;
  for (int i = 0; i < kOutputs; ++i) {
    c.sum[i] = Point(0.0);
    c.magnitude[i] = 0.0;
  }
  for (double& p : c.perturbation) p = 0.0;
  c.depth = 0;
  return c;
}

// A local coordinate over the box with the ranges of the basis factors over it, formed once for
// every node that sees the same coordinate (a U chain shares its v, a V chain its u).
struct Factored {
  Coordinate c;
  ShapeRanges shapes;
};

inline Factored FactorsOver(const Coordinate& c) { return {c, ShapeRangesOver(c.t)}; }

// sum |c[j][i]| x_i y_j for factor bounds x0, x1 (value and slope shapes in u) and y0, y1 (in v).
inline double Combined(const double (&c)[2][2], double x0, double x1, double y0, double y1) {
  return (x0 * std::fabs(c[0][0]) + x1 * std::fabs(c[0][1])) * y0 +
         (x0 * std::fabs(c[1][0]) + x1 * std::fabs(c[1][1])) * y1;
}

// The node's own term over the box.
Contribution OwnTerm(const LUMCompactFunctionImpNode& node, const Factored& u, const Factored& v);

// A point takes one child on each side, so what the children of one direction give is the hull over
// the sides the box reaches; a side whose slot is empty adds nothing, an exact 0.
void Join(Contribution& joined, bool& any, const Contribution& part);

// sum = sum + 2^(a * inX + b * inY) * child for every output of orders (a, b).
void AddScaled(Contribution& into, const Contribution& child, int inX, int inY);

// The rectangle and the scales of a valid root.
struct Domain {
  double xMin, yMin, invDeltaX, invDeltaY;
};

Domain DomainOf(const LUMCompactFunctionImp& g);

// The root coordinate (t - minimum) * inverse over [t0, t1]. The computed one has three roundings
// (the difference, the reciprocal, the product) against the exact (t - minimum) / width.
Coordinate RootCoordinate(const Interval& t, double minimum, double inverse, Coordinates kind);

// The nine slots in the evaluators' order, in root local derivatives.
Contribution RootSum(const LUMCompactFunctionImp& g, const Domain& d, const Interval& x, const Interval& y,
                     Coordinates kind);

// The evaluators' scale _InvDeltaX^a * _InvDeltaY^b, formed as they form it.
double ScaleOf(const Domain& d, int output);

// The rounding bound of a sum: the evaluators' operations on each term, along the chain of additions
// down to the deepest node, and the final scaling, each within kUlp of its exact result; the last
// factor covers the rounding of this bound's own computation.
double RoundingBound(const Contribution& sum, int output, double scale, double perturbation);

// The sums over the box in x and y derivatives: scaled as the evaluators scale, and, for the exact
// coordinates, by an interval that also holds the exact reciprocal widths.
struct Scaled {
  Interval of[kOutputs];
};

Scaled Scale(const Contribution& sum, const Domain& d, Coordinates kind);

}  // namespace lum_enclosure
