// Enclosures over boxes, from the nodes the box reaches.
//
// A descent over intervals follows the point evaluators' descent: at every node the box's local
// coordinates form an interval, each child on a side the interval reaches is visited with the image of
// that part, and the node's term and the children's sums are combined with the evaluators' operations
// in their order, in interval arithmetic rounded outward. Two kinds of descent run:
// - over the coordinates the evaluators compute: each coordinate interval is the exact image of the
//   box under the evaluators' own rounded operations, so the sums hold every double they return;
// - over those coordinates and the exact ones together, each interval widened to hold both: its sums
//   also hold the exact derivatives of the sum of terms at every point of the box, and it bounds how
//   far the evaluators' value and first derivatives may lie from the exact ones.
// The exact sum of terms is continuously differentiable with Lipschitz first derivatives, also
// outside the rectangle where its pieces are continued, so the value has a second-order expansion
// about the box's centre and the first derivatives a first-order one, with the second derivatives'
// enclosure as remainder. Those expansions, widened by the bound on the evaluators' rounding,
// tighten the value and the first derivatives; the direct sums give the higher derivatives.
#include <algorithm>
#include <cmath>
#include <limits>

#include "CompactEnclosure.h"
#include "HermiteBasis.h"
#include "HermiteRanges.h"
#include "LUMCompactFunctionImp.h"

namespace {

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
constexpr int kOutputs = 10;
constexpr int kOrderX[kOutputs] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0};
constexpr int kOrderY[kOutputs] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};
// The value and the first derivatives, whose evaluators' errors are bounded through the outputs one
// order higher in x and in y.
constexpr int kContinuous = 3;
constexpr int kHigherInX[kContinuous] = {1, 3, 4};
constexpr int kHigherInY[kContinuous] = {2, 4, 5};
constexpr int kSecondX2 = 3, kSecondXY = 4, kSecondY2 = 5;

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
Coordinate Map(const Coordinate& c, double scale, double shift, Coordinates kind) {
  Interval t{scale * c.t.lower + shift, scale * c.t.upper + shift};
  if (kind == Coordinates::computedAndExact) t = Widen(t, 0.0);
  return {t, scale * c.error + kUlp * Magnitude(t)};
}

// The children's coordinates on each side of a centre line: 2t + 1 below (t < 0), 2t - 1 above.
Coordinate LowerHalf(const Coordinate& c, Coordinates kind) {
  return Map({{c.t.lower, std::min(c.t.upper, 0.0)}, c.error}, 2.0, 1.0, kind);
}
Coordinate UpperHalf(const Coordinate& c, Coordinates kind) {
  return Map({{std::max(c.t.lower, 0.0), c.t.upper}, c.error}, 2.0, -1.0, kind);
}
bool ReachesLower(const Coordinate& c) { return c.t.lower < 0.0; }
bool ReachesUpper(const Coordinate& c) { return c.t.upper >= 0.0; }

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

Contribution Zero() {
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

Factored FactorsOver(const Coordinate& c) { return {c, ShapeRangesOver(c.t)}; }

// The node's own term over the box.
Contribution OwnTerm(const LUMCompactFunctionImpNode& node, const Factored& u, const Factored& v) {
  const ShapeRanges& x = u.shapes;
  const ShapeRanges& y = v.shapes;
  const double (&c)[2][2] = node._Coefficients;
  Contribution term;
  for (int i = 0; i < kOutputs; ++i) {
    const FactorRange& xv = x.valueShape[kOrderX[i]];
    const FactorRange& xs = x.slopeShape[kOrderX[i]];
    const FactorRange& yv = y.valueShape[kOrderY[i]];
    const FactorRange& ys = y.slopeShape[kOrderY[i]];
    term.sum[i] = Add(Mul(Add(Mul(xv.values, c[0][0]), Mul(xs.values, c[0][1])), yv.values),
                      Mul(Add(Mul(xv.values, c[1][0]), Mul(xs.values, c[1][1])), ys.values));
    term.magnitude[i] = (xv.magnitude * std::fabs(c[0][0]) + xs.magnitude * std::fabs(c[0][1])) * yv.magnitude +
                        (xv.magnitude * std::fabs(c[1][0]) + xs.magnitude * std::fabs(c[1][1])) * ys.magnitude;
  }
  // The term of orders (a, b) moves by at most the term of orders (a + 1, b) times the error in u.
  for (int i = 0; i < kContinuous; ++i) {
    term.perturbation[i] =
        Magnitude(term.sum[kHigherInX[i]]) * u.c.error + Magnitude(term.sum[kHigherInY[i]]) * v.c.error;
  }
  term.depth = 0;
  return term;
}

// A point takes one child on each side, so what the children of one direction give is the hull over
// the sides the box reaches; a side whose slot is empty adds nothing, an exact 0.
void Join(Contribution& joined, bool& any, const Contribution& part) {
  if (!any) {
    joined = part;
    any = true;
    return;
  }
  for (int i = 0; i < kOutputs; ++i) {
    joined.sum[i] = Hull(joined.sum[i], part.sum[i]);
    joined.magnitude[i] = std::max(joined.magnitude[i], part.magnitude[i]);
  }
  for (int i = 0; i < kContinuous; ++i) joined.perturbation[i] = std::max(joined.perturbation[i], part.perturbation[i]);
  joined.depth = std::max(joined.depth, part.depth);
}

// sum = sum + 2^(a * inX + b * inY) * child for every output of orders (a, b).
void AddScaled(Contribution& into, const Contribution& child, int inX, int inY) {
  for (int i = 0; i < kOutputs; ++i) {
    const double factor = lum_hermite::PowerOfTwo(kOrderX[i] * inX + kOrderY[i] * inY);
    into.sum[i] = Add(into.sum[i], ScaleByPowerOfTwo(child.sum[i], factor));
    into.magnitude[i] = into.magnitude[i] + factor * child.magnitude[i];
    if (i < kContinuous) into.perturbation[i] = into.perturbation[i] + factor * child.perturbation[i];
  }
  into.depth = std::max(into.depth, child.depth + 1);
}

Contribution Visit(const NodeU& node, const Factored& u, const Factored& v, Coordinates kind);
Contribution Visit(const NodeV& node, const Factored& u, const Factored& v, Coordinates kind);
Contribution Visit(const NodeUV& node, const Factored& u, const Factored& v, Coordinates kind);

// The halves of one direction (in u or in v) on the sides the box reaches; the factors of the
// half's coordinate are formed only for a child that is there, those of the other coordinate are
// the parent's.
template <class Child>
Contribution Halves(const Child* lower, const Child* upper, const Coordinate& t, Coordinates kind,
                    const Factored& other, bool inU) {
  Contribution joined = Zero();
  bool any = false;
  const auto part = [&](const Child* child, const Coordinate& half) {
    if (child == nullptr) return Zero();
    const Factored f = FactorsOver(half);
    return inU ? Visit(*child, f, other, kind) : Visit(*child, other, f, kind);
  };
  if (ReachesLower(t)) Join(joined, any, part(lower, LowerHalf(t, kind)));
  if (ReachesUpper(t)) Join(joined, any, part(upper, UpperHalf(t, kind)));
  return joined;
}

Contribution Quadrants(const NodeUV& node, const Factored& u, const Factored& v, Coordinates kind) {
  const NodeUV* const quadrants[2][2] = {{node._SouthWest, node._SouthEast}, {node._NorthWest, node._NorthEast}};
  const bool reachedU[2] = {ReachesLower(u.c), ReachesUpper(u.c)};
  const bool reachedV[2] = {ReachesLower(v.c), ReachesUpper(v.c)};
  Contribution joined = Zero();
  bool any = false;
  for (int north = 0; north < 2; ++north) {
    if (!reachedV[north]) continue;
    const Coordinate childV = north ? UpperHalf(v.c, kind) : LowerHalf(v.c, kind);
    for (int east = 0; east < 2; ++east) {
      if (!reachedU[east]) continue;
      const NodeUV* quadrant = quadrants[north][east];
      if (quadrant == nullptr) {
        Join(joined, any, Zero());
        continue;
      }
      const Coordinate childU = east ? UpperHalf(u.c, kind) : LowerHalf(u.c, kind);
      Join(joined, any, Visit(*quadrant, FactorsOver(childU), FactorsOver(childV), kind));
    }
  }
  return joined;
}

Contribution Visit(const NodeU& node, const Factored& u, const Factored& v, Coordinates kind) {
  Contribution sum = OwnTerm(node, u, v);
  AddScaled(sum, Halves(node._West, node._East, u.c, kind, v, true), 1, 0);
  return sum;
}

Contribution Visit(const NodeV& node, const Factored& u, const Factored& v, Coordinates kind) {
  Contribution sum = OwnTerm(node, u, v);
  AddScaled(sum, Halves(node._South, node._North, v.c, kind, u, false), 0, 1);
  return sum;
}

Contribution Visit(const NodeUV& node, const Factored& u, const Factored& v, Coordinates kind) {
  Contribution sum = OwnTerm(node, u, v);
  AddScaled(sum, Halves(node._West, node._East, u.c, kind, v, true), 1, 0);
  AddScaled(sum, Halves(node._South, node._North, v.c, kind, u, false), 0, 1);
  AddScaled(sum, Quadrants(node, u, v, kind), 1, 1);
  return sum;
}

// A root slot's node added with its level factor; the corners are plain terms.
void AddCorner(Contribution& sum, const LUMCompactFunctionImpNode* node, const Factored& u, const Factored& v) {
  if (node != nullptr) AddScaled(sum, OwnTerm(*node, u, v), 0, 0);
}
template <class Node>
void AddSlot(Contribution& sum, const Node* node, const Factored& u, const Factored& v, Coordinates kind, int inX,
             int inY) {
  if (node != nullptr) AddScaled(sum, Visit(*node, u, v, kind), inX, inY);
}

// The rectangle and the scales of a valid root.
struct Domain {
  double xMin, yMin, invDeltaX, invDeltaY;
};

Domain DomainOf(const LUMCompactFunctionImp& g) {
  double xMin, xMax, yMin, yMax, quantum;
  g.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  return {xMin, yMin, 1.0 / (xMax - xMin), 1.0 / (yMax - yMin)};
}

// The root coordinate (t - minimum) * inverse over [t0, t1]. The computed one has three roundings
// (the difference, the reciprocal, the product) against the exact (t - minimum) / width.
Coordinate RootCoordinate(const Interval& t, double minimum, double inverse, Coordinates kind) {
  Interval c{(t.lower - minimum) * inverse, (t.upper - minimum) * inverse};
  const double error = 4.0 * kUlp * Magnitude(c);
  if (kind == Coordinates::computedAndExact) c = Widen(c, error);
  return {c, error};
}

// The nine slots in the evaluators' order, in root local derivatives.
Contribution RootSum(const LUMCompactFunctionImp& g, const Domain& d, const Interval& x, const Interval& y,
                     Coordinates kind) {
  const Coordinate rootX = RootCoordinate(x, d.xMin, d.invDeltaX, kind);
  const Coordinate rootY = RootCoordinate(y, d.yMin, d.invDeltaY, kind);
  const Factored X = FactorsOver(rootX), Y = FactorsOver(rootY);
  const Factored X1 = FactorsOver(Map(rootX, 1.0, -1.0, kind)), Y1 = FactorsOver(Map(rootY, 1.0, -1.0, kind));
  const Factored X2 = FactorsOver(Map(rootX, 2.0, -1.0, kind)), Y2 = FactorsOver(Map(rootY, 2.0, -1.0, kind));
  Contribution sum = Zero();
  AddCorner(sum, g.GetNorthWest(), X, Y1);
  AddCorner(sum, g.GetNorthEast(), X1, Y1);
  AddCorner(sum, g.GetSouthWest(), X, Y);
  AddCorner(sum, g.GetSouthEast(), X1, Y);
  AddSlot(sum, g.GetSouth(), X2, Y, kind, 1, 0);
  AddSlot(sum, g.GetNorth(), X2, Y1, kind, 1, 0);
  AddSlot(sum, g.GetWest(), X, Y2, kind, 0, 1);
  AddSlot(sum, g.GetEast(), X1, Y2, kind, 0, 1);
  AddSlot(sum, g.GetCenter(), X2, Y2, kind, 1, 1);
  return sum;
}

// The evaluators' scale _InvDeltaX^a * _InvDeltaY^b, formed as they form it.
double ScaleOf(const Domain& d, int output) {
  double scale = 1.0;
  for (int i = 0; i < kOrderX[output]; ++i) scale = scale * d.invDeltaX;
  for (int i = 0; i < kOrderY[output]; ++i) scale = scale * d.invDeltaY;
  return scale;
}

// The rounding bound of a sum: the evaluators' operations on each term, along the chain of additions
// down to the deepest node, and the final scaling, each within kUlp of its exact result; the last
// factor covers the rounding of this bound's own computation.
double RoundingBound(const Contribution& sum, int output, double scale, double perturbation) {
  const double operations = 48.0 + 3.0 * sum.depth;
  return (operations * kUlp * sum.magnitude[output] + perturbation) * scale * (1.0 + 0x1p-20);
}

// The sums over the box in x and y derivatives: scaled as the evaluators scale, and, for the exact
// coordinates, by an interval that also holds the exact reciprocal widths.
struct Scaled {
  Interval of[kOutputs];
};

Scaled Scale(const Contribution& sum, const Domain& d, Coordinates kind) {
  Scaled s;
  for (int i = 0; i < kOutputs; ++i) {
    if (kOrderX[i] + kOrderY[i] == 0) {
      s.of[i] = sum.sum[i];
      continue;
    }
    const double scale = ScaleOf(d, i);
    s.of[i] = kind == Coordinates::computed ? Mul(sum.sum[i], scale)
                                            : Mul(sum.sum[i], Widen(Point(scale), 8.0 * kUlp * scale));
  }
  return s;
}

Interval& OutputOf(cf::Enclosure& e, int i) {
  Interval* const outputs[kOutputs] = {&e.value, &e.dx,   &e.dy,   &e.dxx,  &e.dxy,
                                       &e.dyy,   &e.dxxx, &e.dxxy, &e.dxyy, &e.dyyy};
  return *outputs[i];
}

cf::Enclosure Uniform(double lower, double upper, double rounding) {
  cf::Enclosure e;
  for (int i = 0; i < kOutputs; ++i) {
    OutputOf(e, i) = {lower, upper};
    e.rounding[i] = rounding;
  }
  return e;
}

Interval InOrder(const Interval& a) { return a.lower <= a.upper ? a : Interval{a.upper, a.lower}; }
bool HasNaN(const Interval& a) { return std::isnan(a.lower) || std::isnan(a.upper); }
bool IsFinite(const Interval& a) { return std::isfinite(a.lower) && std::isfinite(a.upper); }

// A point of the box, near its centre.
double Centre(const Interval& a) { return std::clamp(a.lower * 0.5 + a.upper * 0.5, a.lower, a.upper); }

}  // namespace

namespace cf {

Enclosure enclose(const LUMCompactFunctionImp& g, const Interval& xBox, const Interval& yBox) noexcept {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (HasNaN(xBox) || HasNaN(yBox)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return Uniform(nan, nan, nan);
  }
  if (g.IsValid() == 0) return Uniform(0.0, 0.0, 0.0);
  const Interval x = InOrder(xBox), y = InOrder(yBox);
  if (!IsFinite(x) || !IsFinite(y)) return Uniform(-infinity, infinity, infinity);

  const Domain d = DomainOf(g);
  const Contribution computed = RootSum(g, d, x, y, Coordinates::computed);
  const Contribution exact = RootSum(g, d, x, y, Coordinates::computedAndExact);
  const double cx = Centre(x), cy = Centre(y);
  const Contribution centre = RootSum(g, d, Point(cx), Point(cy), Coordinates::computedAndExact);
  const Scaled direct = Scale(computed, d, Coordinates::computed);
  const Scaled box = Scale(exact, d, Coordinates::computedAndExact);
  const Scaled atCentre = Scale(centre, d, Coordinates::computedAndExact);

  Enclosure e;
  for (int i = 0; i < kOutputs; ++i) {
    OutputOf(e, i) = direct.of[i];
    e.rounding[i] = RoundingBound(computed, i, ScaleOf(d, i), 0.0);
  }

  // Expansions about the centre, in the offsets from it; the second derivatives over the box bound
  // the remainders.
  const Interval dX = Sub(x, Point(cx)), dY = Sub(y, Point(cy));
  const Interval& hxx = box.of[kSecondX2];
  const Interval& hxy = box.of[kSecondXY];
  const Interval& hyy = box.of[kSecondY2];
  const Interval quadratic =
      Add(Add(Mul(hxx, Square(dX)), Mul(ScaleByPowerOfTwo(hxy, 2.0), Mul(dX, dY))), Mul(hyy, Square(dY)));
  Interval expanded[kContinuous];
  expanded[0] = Add(Add(Add(atCentre.of[0], Mul(atCentre.of[1], dX)), Mul(atCentre.of[2], dY)),
                    Mul(quadratic, 0.5));
  expanded[1] = Add(Add(atCentre.of[1], Mul(hxx, dX)), Mul(hxy, dY));
  expanded[2] = Add(Add(atCentre.of[2], Mul(hxy, dX)), Mul(hyy, dY));
  for (int i = 0; i < kContinuous; ++i) {
    const double rounding = RoundingBound(exact, i, ScaleOf(d, i), exact.perturbation[i]);
    OutputOf(e, i) = Intersect(OutputOf(e, i), Widen(expanded[i], rounding));
  }

  // Far outside the rectangle the cubic pieces overflow; nothing finite is known there.
  for (int i = 0; i < kOutputs; ++i) {
    if (HasNaN(OutputOf(e, i))) OutputOf(e, i) = {-infinity, infinity};
  }
  return e;
}

Interval enclose_value(const LUMCompactFunctionImp& g, const Interval& xBox, const Interval& yBox, int parts) noexcept {
  const Interval x = InOrder(xBox), y = InOrder(yBox);
  const int n = std::max(parts, 1);
  // Part i of [a, b]: its ends computed alike for neighbours, the last one ending at b exactly.
  const auto end = [n](const Interval& side, int i) {
    return i == n ? side.upper : side.lower + (side.upper - side.lower) * (static_cast<double>(i) / n);
  };
  Interval range = enclose(g, {x.lower, end(x, 1)}, {y.lower, end(y, 1)}).value;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      range = Hull(range, enclose(g, {end(x, i), end(x, i + 1)}, {end(y, j), end(y, j + 1)}).value);
    }
  }
  return range;
}

}  // namespace cf
