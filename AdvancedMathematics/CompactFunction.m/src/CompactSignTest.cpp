// The sign test: the enclosure of the value proves yes, a point evaluation proves no, and the box is
// split while neither shows, depth remains and the budget of boxes is not spent.
#include <algorithm>
#include <cmath>

#include "CompactEnclosure.h"
#include "LUMCompactFunctionImp.h"

namespace {

using cf::Answer;
using cf::Interval;
using cf::SignTest;

// Whether g compares as asked against c: above (g > c) or below (g < c).
struct Comparison {
  bool above;
  double c;

  bool Holds(double value) const { return above ? value > c : value < c; }
  bool HoldsOver(const Interval& values) const { return above ? values.lower > c : values.upper < c; }
};

double Middle(const Interval& a) { return a.lower * 0.5 + a.upper * 0.5; }

// The two halves of a side, or the side itself when it is a single point.
int Halves(const Interval& side, Interval (&halves)[2]) {
  if (!(side.lower < side.upper)) {
    halves[0] = side;
    return 1;
  }
  const double middle = Middle(side);
  halves[0] = {side.lower, middle};
  halves[1] = {middle, side.upper};
  return 2;
}

// The boxes a test may still examine; shared by the whole recursion.
struct Budget {
  long boxesLeft = cf::kSignTestBoxBudget;

  bool Take() { return boxesLeft-- > 0; }
};

SignTest Test(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, const Comparison& comparison,
              int depth, Budget& budget) {
  if (!budget.Take()) return {Answer::unknown, 0.0, 0.0};
  if (comparison.HoldsOver(cf::enclose(g, x, y).value)) return {Answer::yes, 0.0, 0.0};
  const double cx = Middle(x), cy = Middle(y);
  const double value = g.Eval(cx, cy);
  if (!std::isnan(value) && !comparison.Holds(value)) return {Answer::no, cx, cy};
  if (depth <= 0) return {Answer::unknown, 0.0, 0.0};
  Interval xs[2], ys[2];
  const int nx = Halves(x, xs), ny = Halves(y, ys);
  if (nx * ny == 1) return {Answer::unknown, 0.0, 0.0};
  bool unknown = false;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const SignTest part = Test(g, xs[i], ys[j], comparison, depth - 1, budget);
      if (part.answer == Answer::no) return part;
      unknown = unknown || part.answer == Answer::unknown;
    }
  }
  return {unknown ? Answer::unknown : Answer::yes, 0.0, 0.0};
}

Interval InOrder(const Interval& a) { return a.lower <= a.upper ? a : Interval{a.upper, a.lower}; }

SignTest Start(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, const Comparison& comparison,
               int depth) {
  const bool nan = std::isnan(x.lower) || std::isnan(x.upper) || std::isnan(y.lower) || std::isnan(y.upper) ||
                   std::isnan(comparison.c);
  if (nan) return {Answer::unknown, 0.0, 0.0};
  Budget budget;
  return Test(g, InOrder(x), InOrder(y), comparison, std::min(depth, cf::kDeepestSignTest), budget);
}

}  // namespace

namespace cf {

SignTest is_above(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, double c, int depth) noexcept {
  return Start(g, x, y, {true, c}, depth);
}

SignTest is_below(const LUMCompactFunctionImp& g, const Interval& x, const Interval& y, double c, int depth) noexcept {
  return Start(g, x, y, {false, c}, depth);
}

}  // namespace cf
