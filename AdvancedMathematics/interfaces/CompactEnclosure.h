#pragma once

// Guaranteed enclosures of a compact function and its partial derivatives over boxes, and a sign test
// built on them.
//
//   cf::Enclosure e = cf::enclose(root, {0.25, 0.5}, {0.0, 0.125});
//   // every root.Eval(x, y) with 0.25 <= x <= 0.5, 0 <= y <= 0.125 lies in [e.value.lower, e.value.upper]
//
// Unlike the interval Eval of LUMCompactFunctionImp, which estimates bounds from ranges of the second
// derivatives sampled once over the rectangle, an enclosure is never wrong: it holds every double the
// point evaluators return at points of the box (their floating-point rounding included) and the exact
// value of the tree's sum of terms there. It is built from the nodes whose terms the box reaches,
// with the exact ranges of the one-dimensional basis factors and interval arithmetic rounded outward
// with std::nextafter; no rounding mode or other process-wide state is read or changed.
//
// Points outside the rectangle. The point evaluators continue the terms' cubic pieces there, and the
// enclosure covers those values too: a box partly or wholly outside the rectangle is enclosed as the
// evaluators answer it. A caller that wants only the rectangle intersects the box with it first.
//
// Special boxes. A box with a NaN bound gives NaN bounds. Bounds out of order are taken in order (a
// box is the set of points between them). An infinite bound, or a box so far out that the cubic
// pieces overflow, gives bounds of -infinity and +infinity. A root that is not valid evaluates to 0.0
// everywhere, and its enclosures are [0, 0].
//
// Cost: proportional to the number of nodes the box reaches (a few passes over them); no allocation.
// Thread safety: like the point evaluators, any number of threads may enclose over one root while
// nothing modifies it.

#include "CompactExport.h"

class LUMCompactFunctionImp;

namespace cf {

// The closed interval [lower, upper].
struct Interval {
  double lower;
  double upper;
};

// The value and every partial derivative up to order three over a box, with the part of each
// interval that covers the evaluators' rounding.
struct Enclosure {
  Interval value;
  Interval dx;
  Interval dy;
  Interval dxx;
  Interval dxy;
  Interval dyy;
  Interval dxxx;
  Interval dxxy;
  Interval dxyy;
  Interval dyyy;
  // A bound on how far the point evaluators' results may lie from the exact sum of terms at the
  // coordinates they compute, in the order of the intervals above. For a degenerate box (a point)
  // each interval holds the point evaluation and is at most twice its rounding wide.
  double rounding[10];
};

// The intervals of an enclosure by output, in the order of cf::Derivative: e.*kEnclosedOutputs[k] is
// the interval of output k.
inline constexpr Interval Enclosure::*kEnclosedOutputs[10] = {
    &Enclosure::value, &Enclosure::dx,   &Enclosure::dy,   &Enclosure::dxx,  &Enclosure::dxy,
    &Enclosure::dyy,   &Enclosure::dxxx, &Enclosure::dxxy, &Enclosure::dxyy, &Enclosure::dyyy};

// Encloses g and its derivatives over the box x * y (each interval with both ends included).
LUM_COMPACT_EXPORT Enclosure enclose(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y) noexcept;

// The `rounding` of enclose(g, x, y) alone, at a fraction of its cost.
LUM_COMPACT_EXPORT void enclose_rounding(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y,
                                         double (&rounding)[10]) noexcept;

// The enclosure of the value over the box as the hull of the enclosures over a grid of parts x parts
// equal boxes (parts at least 1): much closer to the range than one enclosure of a wide box, at
// parts^2 times the cost.
LUM_COMPACT_EXPORT Interval enclose_value(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y,
                                          int parts) noexcept;

// The same hull over the rows firstRow to endRow - 1 of that grid only (row j: the cells between the
// j-th and the (j + 1)-th of the parts ends in y; rows outside the grid are left out, and at least row
// firstRow is taken), so that the rows can be shared out: the hull of the rows' results is
// enclose_value's.
LUM_COMPACT_EXPORT Interval enclose_value_rows(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y,
                                               int parts, int firstRow, int endRow) noexcept;

enum class Answer { yes, no, unknown };

// The answer of a sign test; when it is no, (x, y) is a point of the box whose point evaluation
// shows it.
struct SignTest {
  Answer answer;
  double x;
  double y;
};

// The most levels of splitting a sign test goes down: a depth above it counts as this many. Its boxes
// are then 2^-40 of the first box's sides, far below what sets a sign apart in any function of a
// dozen levels.
constexpr int kDeepestSignTest = 40;
// The most boxes a sign test examines (each one enclosure and one point evaluation, some 15 to 100
// microseconds on trees the approximation builds): past them it answers unknown. A function that sits
// within rounding of c along a line or over a region doubles its work per level, and this bounds it
// to well under a second.
constexpr long kSignTestBoxBudget = 1L << 14;

// Is g > c at every point of the box? yes when the enclosure of the value proves it; no when a point
// evaluation inside the box is not above c; otherwise the box is split in four (in two along a
// degenerate side) and the parts are tested, down to depth levels of splitting (at most
// kDeepestSignTest) and kSignTestBoxBudget boxes in all, depth first. unknown when neither is shown
// within them. A NaN in the box or in c gives unknown.
LUM_COMPACT_EXPORT SignTest is_above(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, double c,
                                     int depth) noexcept;
// Is g < c at every point of the box? As is_above, with the comparisons turned round.
LUM_COMPACT_EXPORT SignTest is_below(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, double c,
                                     int depth) noexcept;

}  // namespace cf
