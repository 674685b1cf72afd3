// Isolates the zero set of an approximated function to boxes of a given size with the guaranteed
// sign test: a box where the function is shown to be above 0 everywhere, or below 0 everywhere, holds
// no zero and is dropped; the others are split until they are small enough, and those are kept.
// Every zero of the compact function lies in a kept box; the program checks this on a dense grid.
//
//   zero_set_example [SIZE]   SIZE: the largest side of a kept box, as a fraction of the width (1/64)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "LUMMathFunctionXY.h"
#include "cf/Function.h"

namespace {

// f(x, y) = sin(3x) cos(2y) - 0.25 and the derivatives the approximation samples.
class Waves : public LUMMathFunctionXY {
 public:
  double Eval(const double& x, const double& y) const override { return std::sin(3 * x) * std::cos(2 * y) - 0.25; }
  double EvalFirstDerivX(const double& x, const double& y) const override {
    return 3 * std::cos(3 * x) * std::cos(2 * y);
  }
  double EvalFirstDerivY(const double& x, const double& y) const override {
    return -2 * std::sin(3 * x) * std::sin(2 * y);
  }
  double EvalSecondDerivXY(const double& x, const double& y) const override {
    return -6 * std::cos(3 * x) * std::sin(2 * y);
  }
  // Not sampled by the approximation.
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double&, const double&) const override { return Unused(); }
  double EvalSecondDerivY2(const double&, const double&) const override { return Unused(); }
  double EvalThirdDerivX3(const double&, const double&) const override { return Unused(); }
  double EvalThirdDerivX2Y(const double&, const double&) const override { return Unused(); }
  double EvalThirdDerivXY2(const double&, const double&) const override { return Unused(); }
  double EvalThirdDerivY3(const double&, const double&) const override { return Unused(); }

 private:
  static double Unused() { return std::numeric_limits<double>::quiet_NaN(); }
};

struct Isolation {
  std::vector<cf::Rect> kept;
  long dropped = 0;
};

// Splits box until its sides are at most size, dropping every part the sign test shows to be free of
// zeros (one level of splitting inside the test).
void Isolate(const cf::Function& g, const cf::Rect& box, double size, Isolation& result) {
  if (g.is_above(box, 0.0, 1).answer == cf::Answer::yes || g.is_below(box, 0.0, 1).answer == cf::Answer::yes) {
    ++result.dropped;
    return;
  }
  if (box.xmax - box.xmin <= size && box.ymax - box.ymin <= size) {
    result.kept.push_back(box);
    return;
  }
  const double xm = box.xmin * 0.5 + box.xmax * 0.5, ym = box.ymin * 0.5 + box.ymax * 0.5;
  for (const cf::Rect& part : {cf::Rect{box.xmin, xm, box.ymin, ym}, cf::Rect{xm, box.xmax, box.ymin, ym},
                               cf::Rect{box.xmin, xm, ym, box.ymax}, cf::Rect{xm, box.xmax, ym, box.ymax}}) {
    Isolate(g, part, size, result);
  }
}

// Whether a kept box meets the segment from (x0, y0) to (x1, y1), which runs along x or along y.
bool MeetsKeptBox(const Isolation& isolation, double x0, double y0, double x1, double y1) {
  for (const cf::Rect& box : isolation.kept) {
    if (box.xmin <= x1 && x0 <= box.xmax && box.ymin <= y1 && y0 <= box.ymax) return true;
  }
  return false;
}

// Steps of a dense grid along which g changes sign, so that a zero lies on them, but that meet no
// kept box: there must be none.
long UnexplainedSignChanges(const cf::Function& g, const Isolation& isolation, int grid) {
  const cf::Rect r = g.rect();
  const auto x = [&](int i) { return i == grid ? r.xmax : r.xmin + (r.xmax - r.xmin) * i / grid; };
  const auto y = [&](int j) { return j == grid ? r.ymax : r.ymin + (r.ymax - r.ymin) * j / grid; };
  long unexplained = 0;
  for (int j = 0; j <= grid; ++j) {
    for (int i = 0; i <= grid; ++i) {
      const double here = g(x(i), y(j));
      if (here == 0.0 && !MeetsKeptBox(isolation, x(i), y(j), x(i), y(j))) ++unexplained;
      if (i < grid && here * g(x(i + 1), y(j)) < 0.0 && !MeetsKeptBox(isolation, x(i), y(j), x(i + 1), y(j))) {
        ++unexplained;
      }
      if (j < grid && here * g(x(i), y(j + 1)) < 0.0 && !MeetsKeptBox(isolation, x(i), y(j), x(i), y(j + 1))) {
        ++unexplained;
      }
    }
  }
  return unexplained;
}

}  // namespace

int main(int argc, char** argv) {
  const double fraction = argc > 1 ? std::atof(argv[1]) : 1.0 / 64.0;
  if (!(fraction > 0.0 && fraction <= 1.0)) {
    std::fprintf(stderr, "zero_set_example: SIZE must be a fraction of the width in (0, 1]\n");
    return 2;
  }
  const Waves waves;
  const cf::Result<cf::Function> approximated = cf::approximate(waves, {-1.0, 1.0, 0.0, 1.0}, 1e-3);
  if (!approximated) {
    std::fprintf(stderr, "zero_set_example: %s\n", approximated.error().message().c_str());
    return 1;
  }
  const cf::Function& g = *approximated;
  const cf::Rect r = g.rect();
  const double size = (r.xmax - r.xmin) * fraction;

  Isolation isolation;
  Isolate(g, r, size, isolation);
  std::printf("g approximates sin(3x) cos(2y) - 0.25 on [%g, %g] x [%g, %g] with %zu nodes\n", r.xmin, r.xmax, r.ymin,
              r.ymax, g.node_count());
  std::printf("zeros of g isolated to %zu boxes of side at most %g; %ld boxes shown free of zeros\n",
              isolation.kept.size(), size, isolation.dropped);
  double area = 0.0;
  for (const cf::Rect& box : isolation.kept) area += (box.xmax - box.xmin) * (box.ymax - box.ymin);
  std::printf("the kept boxes cover %.2f %% of the rectangle\n",
              100.0 * area / ((r.xmax - r.xmin) * (r.ymax - r.ymin)));
  for (std::size_t k = 0; k < isolation.kept.size() && k < 5; ++k) {
    const cf::Rect& b = isolation.kept[k];
    std::printf("  [%.6f, %.6f] x [%.6f, %.6f]\n", b.xmin, b.xmax, b.ymin, b.ymax);
  }
  const long unexplained = UnexplainedSignChanges(g, isolation, 1024);
  std::printf("steps of a 1024 x 1024 grid where g changes sign that meet no kept box: %ld\n", unexplained);
  return unexplained == 0 ? 0 : 1;
}
