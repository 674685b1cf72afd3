// Enclosures over boxes, from the nodes the box reaches: the direct sums over the box
// (CompactEnclosureSums.cpp) give every output, and for the value and the first derivatives they
// are intersected with expansions about the box's centre (CompactEnclosureExpansions.cpp).
//
// The exact sum of terms is continuously differentiable with Lipschitz first derivatives, also
// outside the rectangle where its pieces are continued, so the value has a second-order expansion
// about the box's centre and the first derivatives a first-order one, with the second derivatives'
// enclosure as remainder, and finer expansions node by node. Those expansions, widened by
// the bound on the evaluators' rounding, tighten the value and the first derivatives; the direct
// sums give the higher derivatives.

#include <algorithm>
#include <cmath>
#include <limits>

#include "EnclosureExpansions.h"
#include "EnclosureSums.h"

namespace {

using cf::Interval;
using namespace lum_enclosure;
using namespace lum_interval;

Interval& OutputOf(cf::Enclosure& e, int i) { return e.*cf::kEnclosedOutputs[i]; }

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

namespace {

// The enclosure of a box with a NaN or infinite bound or of an invalid function, which has no terms
// to sum; none for the other boxes.
bool Degenerate(const LUMCompactFunctionImp& g, const Interval& xBox, const Interval& yBox, Enclosure& e) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (HasNaN(xBox) || HasNaN(yBox)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    e = Uniform(nan, nan, nan);
  } else if (g.IsValid() == 0) {
    e = Uniform(0.0, 0.0, 0.0);
  } else if (!IsFinite(xBox) || !IsFinite(yBox)) {
    e = Uniform(-infinity, infinity, infinity);
  } else {
    return false;
  }
  return true;
}

void RoundingOf(const Contribution& computed, const Domain& d, double (&rounding)[kOutputs]) {
  for (int i = 0; i < kOutputs; ++i) rounding[i] = RoundingBound(computed, i, ScaleOf(d, i), 0.0);
}

}  // namespace

void enclose_rounding(const LUMCompactFunctionImp& g, const Interval& xBox, const Interval& yBox,
                      double (&rounding)[10]) noexcept {
  Enclosure e;
  if (Degenerate(g, xBox, yBox, e)) {
    std::copy(e.rounding, e.rounding + kOutputs, rounding);
    return;
  }
  const Domain d = DomainOf(g);
  RoundingOf(RootSum(g, d, InOrder(xBox), InOrder(yBox), Coordinates::computed), d, rounding);
}

Enclosure enclose(const LUMCompactFunctionImp& g, const Interval& xBox, const Interval& yBox) noexcept {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  Enclosure e;
  if (Degenerate(g, xBox, yBox, e)) return e;
  const Interval x = InOrder(xBox), y = InOrder(yBox);

  const Domain d = DomainOf(g);
  const Contribution computed = RootSum(g, d, x, y, Coordinates::computed);
  const Expansion nodes = RootExpansion(g, d, x, y, Centre(x), Centre(y));
  const Contribution& exact = nodes.box;
  const double cx = Centre(x), cy = Centre(y);
  const Contribution centre = RootSum(g, d, Point(cx), Point(cy), Coordinates::computedAndExact);
  const Scaled direct = Scale(computed, d, Coordinates::computed);
  const Scaled box = Scale(exact, d, Coordinates::computedAndExact);
  const Scaled atCentre = Scale(centre, d, Coordinates::computedAndExact);

  for (int i = 0; i < kOutputs; ++i) OutputOf(e, i) = direct.of[i];
  RoundingOf(computed, d, e.rounding);

  // Expansions about the centre, in the offsets from it; the second derivatives over the box bound
  // the remainders.
  const Interval dX = Sub(x, Point(cx)), dY = Sub(y, Point(cy));
  const Interval& hxx = box.of[kSecondX2];
  const Interval& hxy = box.of[kSecondXY];
  const Interval& hyy = box.of[kSecondY2];
  const Interval quadratic =
      Add(Add(Mul(hxx, Square(dX)), Mul(ScaleByPowerOfTwo(hxy, 2.0), Mul(dX, dY))), Mul(hyy, Square(dY)));
  Interval expanded[kContinuous];
  expanded[0] = Add(Add(Add(atCentre.of[0], Mul(atCentre.of[1], dX)), Mul(atCentre.of[2], dY)), Mul(quadratic, 0.5));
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
  const Interval nodeQuadratic =
      Add(Add(Mul(second[0], dX2), Mul(ScaleByPowerOfTwo(second[1], 2.0), dXdY)), Mul(second[2], dY2));
  // sum over (a, b) of binomial(a + b, a) D^(a,b) dx^a dy^b, for a + b = 3, and its parts without one dx
  // or one dy.
  const Interval nodeCubic = Add(Add(Mul(third[0], Mul(dX2, dX)), Mul(Mul(third[1], 3.0), Mul(dX2, dY))),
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
                  4.0 * fourth[2] * rx * ry * ry * ry) /
                 24.0;
  byNodes[1] =
      Add(Add(Add(scaled(nodes.atCentre[1], 1), Mul(second[0], dX)), Mul(second[1], dY)), Mul(cubicWithoutX, 0.5));
  remainder[1] = (3.0 * fourth[0] * rx * rx * ry + 3.0 * fourth[1] * rx * ry * ry + fourth[2] * ry * ry * ry) / 6.0;
  byNodes[2] =
      Add(Add(Add(scaled(nodes.atCentre[2], 2), Mul(second[1], dX)), Mul(second[2], dY)), Mul(cubicWithoutY, 0.5));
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
    for (int i = 0; i < n; ++i)
      range = Hull(range, enclose(g, {at(x, i), at(x, i + 1)}, {at(y, j), at(y, j + 1)}).value);
  }
  return range;
}

Interval enclose_value(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, int parts) noexcept {
  return enclose_value_rows(g, x, y, parts, 0, std::max(parts, 1));
}

}  // namespace cf
