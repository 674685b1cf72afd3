// Node by node expansions of an enclosure about the box's centre (EnclosureExpansions.h).
#include <cmath>
#include <limits>
#include <type_traits>

#include "EnclosureExpansions.h"
#include "SlotTable.h"

namespace lum_enclosure {
namespace {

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
  const auto factor = [&](int output) {
    return lum_hermite::PowerOfTwo(kOrderX[output] * inX + kOrderY[output] * inY);
  };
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
  const double(&c)[2][2] = node._Coefficients;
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

}  // namespace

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
    return View{at(X, scaleU, shiftU),
                at(Y, scaleV, shiftV),
                at(CX, scaleU, shiftU),
                at(CY, scaleV, shiftV),
                true,
                0.0,
                0.0,
                true};
  };
  Expansion sum = NoExpansion();
  const auto corner = [&](const LUMCompactFunctionImpNode* node, const View& v) {
    if (node != nullptr) AddScaled(sum, OwnExpansion(*node, v), 0, 0);
  };
  const auto slot = [&](const auto* node, const View& v, int inX, int inY) {
    if (node != nullptr) AddScaled(sum, Expand(*node, v), inX, inY);
  };
  using lum_slots::At;
  lum_slots::ForEachRootSlotMemberIn(lum_slots::EvaluationOrder{}, [&](auto member, const auto& at) {
    const lum_slots::LocalMap u = lum_slots::LocalMapAt(at.x), v = lum_slots::LocalMapAt(at.y);
    using Node = lum_slots::MemberNode<decltype(member)>;
    const Node* const node = g.*member;
    if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNode>) {
      corner(node, view(u.scale, u.shift, v.scale, v.shift));
    } else {
      slot(node, view(u.scale, u.shift, v.scale, v.shift), at.x == At::middle, at.y == At::middle);
    }
  });
  return sum;
}

}  // namespace lum_enclosure
