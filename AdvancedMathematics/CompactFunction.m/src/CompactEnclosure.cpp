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
// enclosure as remainder; finer expansions node by node follow below. Those expansions, widened by
// the bound on the evaluators' rounding, tighten the value and the first derivatives; the direct
// sums give the higher derivatives.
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

// sum |c[j][i]| x_i y_j for factor bounds x0, x1 (value and slope shapes in u) and y0, y1 (in v).
double Combined(const double (&c)[2][2], double x0, double x1, double y0, double y1) {
  return (x0 * std::fabs(c[0][0]) + x1 * std::fabs(c[0][1])) * y0 + (x0 * std::fabs(c[1][0]) + x1 * std::fabs(c[1][1])) * y1;
}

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
    term.magnitude[i] = Combined(c, xv.magnitude, xs.magnitude, yv.magnitude, ys.magnitude);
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

// ---- node by node expansions about the box's centre ----
//
// g is the sum over the nodes n of N_n, the term T_n where a point reaches n and 0 elsewhere; each
// N_n is continuously differentiable (a node is left only across its support's border, where its
// term and first derivatives vanish). A node that every point of the box reaches and whose term has
// no jump of its second derivatives inside the box is smooth: on the box its term is one polynomial,
// so its value has a fourth-order expansion about the centre and its first derivatives a third-order
// one, with its derivatives up to order three taken at the centre and the remainder from its fourth
// derivatives over the box (of orders (3, 1), (2, 2) and (1, 3); those of orders (4, 0) and (0, 4)
// are 0 on each cubic piece). The large coarse terms that cancel in the sum so cancel in the bound
// too. Every other node takes the second-order expansion with its own range of second derivatives
// (0 where points do not reach it) or, when the centre does not reach it, its own range over the box.
//
// The coordinates hold the computed and exact ones, so a box border on a centre line makes an
// interval reach the other side by the coordinates' error: a node is still smooth when that sliver
// is no wider than twice the error, and the error that brings is added (across its own centre line
// the jumps of its second and third derivatives, and beyond its border the term itself).

constexpr int kSecond[3] = {3, 4, 5};
constexpr int kThird[4] = {6, 7, 8, 9};
constexpr int kFourthX[3] = {3, 2, 1};
constexpr int kFourthY[3] = {1, 2, 3};

struct Expansion {
  // For outputs 0 to 2: the value and first derivatives at the centre of the nodes the centre reaches.
  Interval atCentre[3];
  // For outputs 3 to 5: the second derivatives at the centre of the smooth nodes, and the hull of 0
  // and the range over the box of the others the centre reaches.
  Interval second[3];
  // For outputs 6 to 9: the third derivatives at the centre of the smooth nodes.
  Interval third[4];
  // For the orders (3, 1), (2, 2), (1, 3): the largest fourth derivatives over the box of the smooth
  // nodes (those of orders (4, 0) and (0, 4) are 0 on each piece).
  double fourth[3];
  // For outputs 0 to 2: the hull of 0 and the range over the box of the nodes the centre does not reach.
  Interval apart[3];
  // For outputs 0 to 2: the errors of smooth nodes over slivers.
  double slack[3];
  // The sums over the box, as the descent over computed and exact coordinates gives them: the same
  // walk gives both.
  Contribution box;
};

Expansion NoExpansion() {
  Expansion e;
  for (int i = 0; i < 3; ++i) {
    e.atCentre[i] = e.second[i] = e.apart[i] = Point(0.0);
    e.slack[i] = 0.0;
  }
  for (Interval& t : e.third) t = Point(0.0);
  for (double& f : e.fourth) f = 0.0;
  e.box = Zero();
  return e;
}

// What a node sees: the box and the centre in its coordinates, whether every point of the box
// reaches it (up to slivers of the given widths beyond its borders) and whether the centre does.
struct View {
  Factored u, v;
  Factored centreU, centreV;
  bool whole;
  double sliverU, sliverV;
  bool centre;
};

// The widest sliver taken for the coordinates' error; anything wider is a real part of the box.
double SliverTolerance(const Coordinate& c) { return std::min(2.0 * c.error, 0x1p-30); }

// How far the box reaches below 0 when it lies above, or above 0 when it lies below (0: one side
// only, infinity: both sides for real).
double Straddle(const Coordinate& c, const Coordinate& centre) {
  if (c.t.lower >= 0.0 || c.t.upper <= 0.0) return 0.0;
  const double below = -c.t.lower, above = c.t.upper;
  const double tolerance = SliverTolerance(c);
  if (centre.t.lower >= 0.0 && below <= tolerance) return below;
  if (centre.t.upper < 0.0 && above <= tolerance) return above;
  return std::numeric_limits<double>::infinity();
}

void AddScaled(Expansion& into, const Expansion& child, int inX, int inY) {
  const auto factor = [&](int output) { return lum_hermite::PowerOfTwo(kOrderX[output] * inX + kOrderY[output] * inY); };
  for (int i = 0; i < 3; ++i) {
    into.atCentre[i] = Add(into.atCentre[i], ScaleByPowerOfTwo(child.atCentre[i], factor(i)));
    into.apart[i] = Add(into.apart[i], ScaleByPowerOfTwo(child.apart[i], factor(i)));
    into.slack[i] = into.slack[i] + factor(i) * child.slack[i];
    into.second[i] = Add(into.second[i], ScaleByPowerOfTwo(child.second[i], factor(kSecond[i])));
  }
  for (int i = 0; i < 4; ++i) into.third[i] = Add(into.third[i], ScaleByPowerOfTwo(child.third[i], factor(kThird[i])));
  AddScaled(into.box, child.box, inX, inY);
  for (int i = 0; i < 3; ++i) {
    into.fourth[i] = into.fourth[i] + lum_hermite::PowerOfTwo(kFourthX[i] * inX + kFourthY[i] * inY) * child.fourth[i];
  }
}

Interval WithZero(const Interval& a) { return Hull(a, Point(0.0)); }

// The node's own part.
Expansion OwnExpansion(const LUMCompactFunctionImpNode& node, const View& view) {
  Expansion e = NoExpansion();
  e.box = OwnTerm(node, view.u, view.v);
  const Contribution& box = e.box;
  if (!view.centre) {
    for (int i = 0; i < 3; ++i) e.apart[i] = WithZero(box.sum[i]);
    return e;
  }
  const Contribution centre = OwnTerm(node, view.centreU, view.centreV);
  for (int i = 0; i < 3; ++i) e.atCentre[i] = centre.sum[i];
  // The widths of the slivers beyond the node's own centre lines.
  const double wu = Straddle(view.u.c, view.centreU.c), wv = Straddle(view.v.c, view.centreV.c);
  if (!view.whole || !std::isfinite(wu) || !std::isfinite(wv)) {
    for (int i = 0; i < 3; ++i) e.second[i] = WithZero(box.sum[kSecond[i]]);
    return e;
  }
  for (int i = 0; i < 3; ++i) e.second[i] = centre.sum[kSecond[i]];
  for (int i = 0; i < 4; ++i) e.third[i] = centre.sum[kThird[i]];
  const double (&c)[2][2] = node._Coefficients;
  const ShapeRanges& x = view.u.shapes;
  const ShapeRanges& y = view.v.shapes;
  const auto m = [](const FactorRange& f) { return Magnitude(f.values); };
  // Room for the sliver coordinates just outside the intervals the magnitudes were taken over.
  constexpr double room = 1.0 + 0x1p-20;
  for (int i = 0; i < 3; ++i) {
    const int a = kFourthX[i], b = kFourthY[i];
    e.fourth[i] = Combined(c, m(x.valueShape[a]), m(x.slopeShape[a]), m(y.valueShape[b]), m(y.slopeShape[b])) * room;
  }
  // Across a centre line the two pieces of a term agree up to the first derivatives; the slope
  // shape's second derivative jumps by 8 and the value shape's third by 24. Over a sliver of width
  // w on the other side the piece taken differs from the term by at most J2 w^2 / 2 + J3 w^3 / 6, its
  // derivative along by J2 w + J3 w^2 / 2, and across by the same with the factors' derivatives.
  double slack[3] = {0.0, 0.0, 0.0};
  // In u: J2(v) = 8 (c01 B0(v) + c11 B1(v)), J3(v) = 24 (c00 B0(v) + c10 B1(v)).
  const double j2u = 8.0 * Combined(c, 0.0, 1.0, m(y.valueShape[0]), m(y.slopeShape[0]));
  const double j3u = 24.0 * Combined(c, 1.0, 0.0, m(y.valueShape[0]), m(y.slopeShape[0]));
  const double j2uDv = 8.0 * Combined(c, 0.0, 1.0, m(y.valueShape[1]), m(y.slopeShape[1]));
  const double j3uDv = 24.0 * Combined(c, 1.0, 0.0, m(y.valueShape[1]), m(y.slopeShape[1]));
  // In v: J2(u) = 8 (c10 B0(u) + c11 B1(u)), J3(u) = 24 (c00 B0(u) + c01 B1(u)).
  const double j2v = 8.0 * Combined(c, m(x.valueShape[0]), m(x.slopeShape[0]), 0.0, 1.0);
  const double j3v = 24.0 * Combined(c, m(x.valueShape[0]), m(x.slopeShape[0]), 1.0, 0.0);
  const double j2vDu = 8.0 * Combined(c, m(x.valueShape[1]), m(x.slopeShape[1]), 0.0, 1.0);
  const double j3vDu = 24.0 * Combined(c, m(x.valueShape[1]), m(x.slopeShape[1]), 1.0, 0.0);
  slack[0] += 0.5 * j2u * wu * wu + j3u * wu * wu * wu / 6.0 + 0.5 * j2v * wv * wv + j3v * wv * wv * wv / 6.0;
  slack[1] += j2u * wu + 0.5 * j3u * wu * wu + 0.5 * j2vDu * wv * wv + j3vDu * wv * wv * wv / 6.0;
  slack[2] += j2v * wv + 0.5 * j3v * wv * wv + 0.5 * j2uDv * wu * wu + j3uDv * wu * wu * wu / 6.0;
  // Beyond its border a node's term and first derivatives start from 0: over a sliver s its value is
  // at most half its second derivative times s^2, its first derivatives the second times s.
  const double uu = box.magnitude[3] * room, uv = box.magnitude[4] * room, vv = box.magnitude[5] * room;
  const double su = view.sliverU, sv = view.sliverV;
  slack[0] += 0.5 * (uu * su * su + vv * sv * sv);
  slack[1] += uu * su + uv * sv;
  slack[2] += uv * su + vv * sv;
  for (int i = 0; i < 3; ++i) e.slack[i] = slack[i] * room;
  return e;
}

Expansion Expand(const NodeU& node, const View& view);
Expansion Expand(const NodeV& node, const View& view);
Expansion Expand(const NodeUV& node, const View& view);

// The view of a child on one side of a centre line, in one direction: its coordinates, whether the
// box lies (up to a sliver) on that side, and whether the centre does.
struct Side {
  bool reached;
  Coordinate box, centre;
  bool whole;
  double sliver;
  bool centreReached;
};

// The lower side (t < 0) or the upper side (t >= 0) of a centre line.
Side SideOf(bool lower, const Coordinate& box, const Coordinate& centre, double sliver, bool whole,
            bool centreReaches) {
  Side s{lower ? ReachesLower(box) : ReachesUpper(box), {}, {}, false, 0.0, false};
  if (!s.reached) return s;
  const auto half = [lower](const Coordinate& c) {
    return lower ? LowerHalf(c, Coordinates::computedAndExact) : UpperHalf(c, Coordinates::computedAndExact);
  };
  s.box = half(box);
  s.centreReached = centreReaches && (lower ? ReachesLower(centre) : ReachesUpper(centre));
  if (s.centreReached) s.centre = half(centre);
  // How far the box reaches beyond this side.
  const double beyond = lower ? std::max(box.t.upper, 0.0) : std::max(-box.t.lower, 0.0);
  s.whole = whole && beyond <= SliverTolerance(box);
  s.sliver = 2.0 * (sliver + beyond);
  return s;
}

// Both sides of a centre line in u or in v.
void SidesOf(const View& view, bool inU, Side (&sides)[2]) {
  const Coordinate& box = inU ? view.u.c : view.v.c;
  const Coordinate& centre = inU ? view.centreU.c : view.centreV.c;
  const double sliver = inU ? view.sliverU : view.sliverV;
  for (int k = 0; k < 2; ++k) sides[k] = SideOf(k == 0, box, centre, sliver, view.whole, view.centre);
}

template <class Child>
Expansion ExpandChild(const Child* child, const View& view, const Side* inU, const Side* inV) {
  if (child == nullptr) return NoExpansion();
  View v = view;
  if (inU != nullptr) {
    v.u = FactorsOver(inU->box);
    if (inU->centreReached) v.centreU = FactorsOver(inU->centre);
    v.sliverU = inU->sliver;
  }
  if (inV != nullptr) {
    v.v = FactorsOver(inV->box);
    if (inV->centreReached) v.centreV = FactorsOver(inV->centre);
    v.sliverV = inV->sliver;
  }
  v.whole = view.whole && (inU == nullptr || inU->whole) && (inV == nullptr || inV->whole);
  v.centre = view.centre && (inU == nullptr || inU->centreReached) && (inV == nullptr || inV->centreReached);
  return Expand(*child, v);
}

// Children reached on both sides add up: each point takes one, but the parts are bounds for the
// points that take them and 0 elsewhere.
template <class Child>
Expansion Halves(const Child* lower, const Child* upper, const View& view, bool inU) {
  Side sides[2];
  SidesOf(view, inU, sides);
  const Child* const children[2] = {lower, upper};
  Expansion sum = NoExpansion();
  Contribution joined = Zero();
  bool any = false;
  for (int k = 0; k < 2; ++k) {
    if (!sides[k].reached) continue;
    const Expansion child = ExpandChild(children[k], view, inU ? &sides[k] : nullptr, inU ? nullptr : &sides[k]);
    AddScaled(sum, child, 0, 0);
    Join(joined, any, child.box);
  }
  sum.box = joined;
  return sum;
}

Expansion QuadrantExpansions(const NodeUV& node, const View& view) {
  const NodeUV* const quadrants[2][2] = {{node._SouthWest, node._SouthEast}, {node._NorthWest, node._NorthEast}};
  Side inU[2], inV[2];
  SidesOf(view, true, inU);
  SidesOf(view, false, inV);
  Expansion sum = NoExpansion();
  Contribution joined = Zero();
  bool any = false;
  for (int north = 0; north < 2; ++north) {
    for (int east = 0; east < 2; ++east) {
      if (inU[east].reached && inV[north].reached) {
        const Expansion child = ExpandChild(quadrants[north][east], view, &inU[east], &inV[north]);
        AddScaled(sum, child, 0, 0);
        Join(joined, any, child.box);
      }
    }
  }
  sum.box = joined;
  return sum;
}

Expansion Expand(const NodeU& node, const View& view) {
  Expansion e = OwnExpansion(node, view);
  AddScaled(e, Halves(node._West, node._East, view, true), 1, 0);
  return e;
}

Expansion Expand(const NodeV& node, const View& view) {
  Expansion e = OwnExpansion(node, view);
  AddScaled(e, Halves(node._South, node._North, view, false), 0, 1);
  return e;
}

Expansion Expand(const NodeUV& node, const View& view) {
  Expansion e = OwnExpansion(node, view);
  AddScaled(e, Halves(node._West, node._East, view, true), 1, 0);
  AddScaled(e, Halves(node._South, node._North, view, false), 0, 1);
  AddScaled(e, QuadrantExpansions(node, view), 1, 1);
  return e;
}

// The nine slots, every one reached by the whole box and its centre.
Expansion RootExpansion(const LUMCompactFunctionImp& g, const Domain& d, const Interval& x, const Interval& y,
                        double cx, double cy) {
  constexpr Coordinates kind = Coordinates::computedAndExact;
  const Coordinate X = RootCoordinate(x, d.xMin, d.invDeltaX, kind), Y = RootCoordinate(y, d.yMin, d.invDeltaY, kind);
  const Coordinate CX = RootCoordinate(Point(cx), d.xMin, d.invDeltaX, kind);
  const Coordinate CY = RootCoordinate(Point(cy), d.yMin, d.invDeltaY, kind);
  const auto view = [&](double scaleU, double shiftU, double scaleV, double shiftV) {
    const auto at = [&](const Coordinate& c, double scale, double shift) {
      return FactorsOver(scale == 1.0 && shift == 0.0 ? c : Map(c, scale, shift, kind));
    };
    return View{at(X, scaleU, shiftU), at(Y, scaleV, shiftV), at(CX, scaleU, shiftU), at(CY, scaleV, shiftV),
                true, 0.0, 0.0, true};
  };
  Expansion sum = NoExpansion();
  const auto corner = [&](const LUMCompactFunctionImpNode* node, const View& v) {
    if (node != nullptr) AddScaled(sum, OwnExpansion(*node, v), 0, 0);
  };
  const auto slot = [&](const auto* node, const View& v, int inX, int inY) {
    if (node != nullptr) AddScaled(sum, Expand(*node, v), inX, inY);
  };
  corner(g.GetNorthWest(), view(1.0, 0.0, 1.0, -1.0));
  corner(g.GetNorthEast(), view(1.0, -1.0, 1.0, -1.0));
  corner(g.GetSouthWest(), view(1.0, 0.0, 1.0, 0.0));
  corner(g.GetSouthEast(), view(1.0, -1.0, 1.0, 0.0));
  slot(g.GetSouth(), view(2.0, -1.0, 1.0, 0.0), 1, 0);
  slot(g.GetNorth(), view(2.0, -1.0, 1.0, -1.0), 1, 0);
  slot(g.GetWest(), view(1.0, 0.0, 2.0, -1.0), 0, 1);
  slot(g.GetEast(), view(1.0, -1.0, 2.0, -1.0), 0, 1);
  slot(g.GetCenter(), view(2.0, -1.0, 2.0, -1.0), 1, 1);
  return sum;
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
  const Expansion nodes = RootExpansion(g, d, x, y, Centre(x), Centre(y));
  const Contribution& exact = nodes.box;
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
  // The node by node expansions, scaled like the sums.
  const auto scaled = [&](const Interval& a, int output) {
    const double scale = ScaleOf(d, output);
    return kOrderX[output] + kOrderY[output] == 0 ? a : Mul(a, Widen(Point(scale), 8.0 * kUlp * scale));
  };
  const auto bound = [&](double magnitude, int output) { return magnitude * ScaleOf(d, output) * (1.0 + 0x1p-40); };
  Interval second[3];
  for (int k = 0; k < 3; ++k) second[k] = scaled(nodes.second[k], kSecond[k]);
  Interval third[4];
  for (int k = 0; k < 4; ++k) third[k] = scaled(nodes.third[k], kThird[k]);
  // The fourth derivatives scale as the outputs of their orders would.
  double fourth[3];
  for (int k = 0; k < 3; ++k) {
    double scale = 1.0;
    for (int i = 0; i < kFourthX[k]; ++i) scale = scale * d.invDeltaX;
    for (int i = 0; i < kFourthY[k]; ++i) scale = scale * d.invDeltaY;
    fourth[k] = nodes.fourth[k] * scale * (1.0 + 0x1p-40);
  }
  const double rx = Magnitude(dX), ry = Magnitude(dY);
  const Interval dX2 = Square(dX), dY2 = Square(dY), dXdY = Mul(dX, dY);
  const Interval nodeQuadratic = Add(Add(Mul(second[0], dX2), Mul(ScaleByPowerOfTwo(second[1], 2.0), dXdY)),
                                     Mul(second[2], dY2));
  // sum over (a, b) of binomial(a + b, a) D^(a,b) dx^a dy^b, for a + b = 3, and its parts without one dx
  // or one dy.
  const Interval nodeCubic =
      Add(Add(Mul(third[0], Mul(dX2, dX)), Mul(Mul(third[1], 3.0), Mul(dX2, dY))),
          Add(Mul(Mul(third[2], 3.0), Mul(dX, dY2)), Mul(third[3], Mul(dY2, dY))));
  const Interval cubicWithoutX =
      Add(Add(Mul(third[0], dX2), Mul(ScaleByPowerOfTwo(third[1], 2.0), dXdY)), Mul(third[2], dY2));
  const Interval cubicWithoutY =
      Add(Add(Mul(third[1], dX2), Mul(ScaleByPowerOfTwo(third[2], 2.0), dXdY)), Mul(third[3], dY2));
  Interval byNodes[kContinuous];
  double remainder[kContinuous];
  byNodes[0] = Add(Add(Add(scaled(nodes.atCentre[0], 0), Mul(scaled(nodes.atCentre[1], 1), dX)),
                       Mul(scaled(nodes.atCentre[2], 2), dY)),
                   Add(Mul(nodeQuadratic, 0.5), Mul(nodeCubic, 1.0 / 6.0)));
  remainder[0] = (4.0 * fourth[0] * rx * rx * rx * ry + 6.0 * fourth[1] * rx * rx * ry * ry +
                  4.0 * fourth[2] * rx * ry * ry * ry) / 24.0;
  byNodes[1] = Add(Add(Add(scaled(nodes.atCentre[1], 1), Mul(second[0], dX)), Mul(second[1], dY)),
                   Mul(cubicWithoutX, 0.5));
  remainder[1] = (3.0 * fourth[0] * rx * rx * ry + 3.0 * fourth[1] * rx * ry * ry + fourth[2] * ry * ry * ry) / 6.0;
  byNodes[2] = Add(Add(Add(scaled(nodes.atCentre[2], 2), Mul(second[1], dX)), Mul(second[2], dY)),
                   Mul(cubicWithoutY, 0.5));
  remainder[2] = (fourth[0] * rx * rx * rx + 3.0 * fourth[1] * rx * rx * ry + 3.0 * fourth[2] * rx * ry * ry) / 6.0;

  for (int i = 0; i < kContinuous; ++i) {
    const double rounding = RoundingBound(exact, i, ScaleOf(d, i), exact.perturbation[i]);
    OutputOf(e, i) = Intersect(OutputOf(e, i), Widen(expanded[i], rounding));
    const Interval nodeWise = Add(byNodes[i], scaled(nodes.apart[i], i));
    const double slack = (remainder[i] + bound(nodes.slack[i], i)) * (1.0 + 0x1p-40) + rounding;
    OutputOf(e, i) = Intersect(OutputOf(e, i), Widen(nodeWise, slack));
  }

  // Far outside the rectangle the cubic pieces overflow; nothing finite is known there.
  for (int i = 0; i < kOutputs; ++i) {
    if (HasNaN(OutputOf(e, i))) OutputOf(e, i) = {-infinity, infinity};
  }
  return e;
}

Interval enclose_value_rows(const LUMCompactFunctionImp& g, const Interval& xBox, const Interval& yBox, int parts,
                            int firstRow, int endRow) noexcept {
  const Interval x = InOrder(xBox), y = InOrder(yBox);
  const int n = std::max(parts, 1);
  const int first = std::clamp(firstRow, 0, n - 1);
  const int end = std::clamp(endRow, first + 1, n);
  // Part i of [a, b]: its ends computed alike for neighbours, the last one ending at b exactly.
  const auto at = [n](const Interval& side, int i) {
    return i == n ? side.upper : side.lower + (side.upper - side.lower) * (static_cast<double>(i) / n);
  };
  Interval range = enclose(g, {x.lower, at(x, 1)}, {at(y, first), at(y, first + 1)}).value;
  for (int j = first; j < end; ++j) {
    for (int i = 0; i < n; ++i) range = Hull(range, enclose(g, {at(x, i), at(x, i + 1)}, {at(y, j), at(y, j + 1)}).value);
  }
  return range;
}

Interval enclose_value(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, int parts) noexcept {
  return enclose_value_rows(g, x, y, parts, 0, std::max(parts, 1));
}

}  // namespace cf
