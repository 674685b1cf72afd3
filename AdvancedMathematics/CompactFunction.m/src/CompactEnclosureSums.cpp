// The direct sums of an enclosure over a box (EnclosureSums.h).
#include <cmath>
#include <type_traits>

#include "EnclosureSums.h"
#include "SlotTable.h"

namespace lum_enclosure {

// The node's own term over the box.
Contribution OwnTerm(const LUMCompactFunctionImpNode& node, const Factored& u, const Factored& v) {
  const ShapeRanges& x = u.shapes;
  const ShapeRanges& y = v.shapes;
  const double(&c)[2][2] = node._Coefficients;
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

namespace {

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

}  // namespace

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
  // The factors of each slot's local coordinates, by its place: X, 2X - 1 or X - 1 (LocalMapAt).
  const auto along = [](lum_slots::At at, const Factored& low, const Factored& middle, const Factored& high) {
    return at == lum_slots::At::low ? &low : at == lum_slots::At::high ? &high : &middle;
  };
  Contribution sum = Zero();
  lum_slots::ForEachRootSlotMemberIn(lum_slots::EvaluationOrder{}, [&](auto slot, const lum_slots::RootSlotPlace& at) {
    const Factored& u = *along(at.x, X, X2, X1);
    const Factored& v = *along(at.y, Y, Y2, Y1);
    if constexpr (std::is_same_v<lum_slots::MemberNode<decltype(slot)>, LUMCompactFunctionImpNode>) {
      AddCorner(sum, g.*slot, u, v);
    } else {
      AddSlot(sum, g.*slot, u, v, kind, at.x == lum_slots::At::middle, at.y == lum_slots::At::middle);
    }
  });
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

}  // namespace lum_enclosure
