// Integrals, certified extrema and ranges of a compiled form, cell by cell.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "CompactCompiled.h"
#include "CompiledAccess.h"

namespace cf {

namespace {

using lum_compiled::Bicubic;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A part of a cell in its coordinates, [s0, s1] x [t0, t1] within [0, 1]^2, with the cell's place.
struct Piece {
  CellPlace place;
  double s0, s1, t0, t1;
};

// The box's part within the rectangle in root coordinates, false when it misses the rectangle or has
// a NaN bound.
bool RootBox(const CompiledCells& f, const Rect& box, double (&r)[4]) {
  const Rect rect = f.rect();
  const double x0 = std::max(std::min(box.xmin, box.xmax), rect.xmin),
               x1 = std::min(std::max(box.xmin, box.xmax), rect.xmax);
  const double y0 = std::max(std::min(box.ymin, box.ymax), rect.ymin),
               y1 = std::min(std::max(box.ymin, box.ymax), rect.ymax);
  if (!(x0 <= x1 && y0 <= y1) || std::isnan(box.xmin + box.xmax + box.ymin + box.ymax)) return false;
  const double invX = CompiledAccess::InvDeltaX(f), invY = CompiledAccess::InvDeltaY(f);
  r[0] = std::clamp((x0 - rect.xmin) * invX, 0.0, 1.0);
  r[1] = std::clamp((x1 - rect.xmin) * invX, 0.0, 1.0);
  r[2] = std::clamp((y0 - rect.ymin) * invY, 0.0, 1.0);
  r[3] = std::clamp((y1 - rect.ymin) * invY, 0.0, 1.0);
  return true;
}

// The pieces of the cells that the root box [X0, X1] x [Y0, Y1] meets.
template <class Visit>
void VisitPieces(const CompiledCells& f, const double (&r)[4], Visit&& visit) {
  CompiledAccess::VisitCells(f, r[0], r[1], r[2], r[3], [&](const CellPlace& place) {
    const double w = place.Width(), h = place.Height();
    visit(Piece{place, std::clamp((r[0] - place.x0) / w, 0.0, 1.0), std::clamp((r[1] - place.x0) / w, 0.0, 1.0),
                std::clamp((r[2] - place.y0) / h, 0.0, 1.0), std::clamp((r[3] - place.y0) / h, 0.0, 1.0)});
  });
}

// sum of a_m (s1^(m+1) - s0^(m+1)) / (m + 1), the integrals of the monomials over [s0, s1].
void MonomialIntegrals(long double s0, long double s1, long double (&out)[4]) {
  long double p0 = s0, p1 = s1;
  for (int m = 0; m < 4; ++m) {
    out[m] = (p1 - p0) / (m + 1);
    p0 *= s0;
    p1 *= s1;
  }
}

// p of a cell on a piece of it, in the piece's coordinates (a side of no width gives a polynomial
// constant along it).
Bicubic OnPiece(const Bicubic& p, const Piece& piece) {
  return lum_compiled::ComposeBoth(p, piece.s0, static_cast<long double>(piece.s1) - piece.s0, piece.t0,
                                   static_cast<long double>(piece.t1) - piece.t0);
}

// How far a bound computed in long double from a polynomial may lie from the tree's sum it stands
// for: the cell's rounding to doubles, the re-expansion on the piece and the Bernstein sums, each well
// within 2^-52 of the sum of the magnitudes of the cell's coefficients.
long double PolynomialRounding(const Bicubic& p) { return lum_compiled::SumOfMagnitudes(p) * 0x1p-51L; }

struct Bounds {
  long double lower, upper;
};

Bounds BernsteinBounds(const Bicubic& p) {
  const Bicubic b = lum_compiled::BernsteinBoth(p);
  return {*std::min_element(b.begin(), b.end()), *std::max_element(b.begin(), b.end())};
}

// A part of a piece waiting in the search, with the largest value its Bernstein bound allows of
// sign times the polynomial.
struct Candidate {
  Piece piece;
  long double upper;
  bool operator<(const Candidate& other) const { return upper < other.upper; }
};

// The halves of [low, high], or the interval itself when it has no width.
std::vector<std::pair<double, double>> Halves(double low, double high) {
  if (!(low < high)) return {{low, high}};
  const double middle = 0.5 * (low + high);
  return {{low, middle}, {middle, high}};
}

constexpr int kLargestSearch = 200000;

}  // namespace

double CompiledCells::integrate(const Rect& box) const noexcept {
  double r[4];
  if (Refuses(box) || std::isnan(box.xmin + box.xmax + box.ymin + box.ymax)) return nan;
  if (!RootBox(*this, box, r)) return 0.0;
  long double sum = 0.0L;
  VisitPieces(*this, r, [&](const Piece& piece) {
    const Bicubic a = CompiledAccess::Polynomial(*this, piece.place.cell);
    long double is[4], it[4];
    MonomialIntegrals(piece.s0, piece.s1, is);
    MonomialIntegrals(piece.t0, piece.t1, it);
    long double cell = 0.0L;
    for (int n = 0; n < 4; ++n) {
      for (int m = 0; m < 4; ++m) cell += a[4 * n + m] * is[m] * it[n];
    }
    sum += cell * piece.place.Width() * piece.place.Height();
  });
  const long double area = static_cast<long double>(_Rect.xmax - _Rect.xmin) * (_Rect.ymax - _Rect.ymin);
  return static_cast<double>(sum * area);
}

// Branch and bound on sign * p: the candidate with the largest bound is split in four (in two along
// a side of no width) until its bound is within tolerance of the best value met at a corner.
Extremum CompiledCells::Search(const Rect& box, double tolerance, double sign) const {
  double r[4];
  if (Refuses(box) || !RootBox(*this, box, r)) return {nan, nan, nan, nan, false};
  const auto toX = [this](double X) { return _Rect.xmin + X * (_Rect.xmax - _Rect.xmin); };
  const auto toY = [this](double Y) { return _Rect.ymin + Y * (_Rect.ymax - _Rect.ymin); };
  if (_Cells.empty()) return {0.0, toX(r[0]), toY(r[2]), 0.0, true};
  if (!(tolerance > 0.0)) tolerance = std::max(_Magnitude * 0x1p-40, 4.0 * _EvaluatorRounding[0]);
  std::priority_queue<Candidate> open;
  long double best = -std::numeric_limits<long double>::infinity(), settled = best;
  double bestX = r[0], bestY = r[2];
  // Bounds a part, keeps the best of its corners, and queues it unless it is a point.
  const auto examine = [&](const Piece& piece) {
    Bicubic p = OnPiece(CompiledAccess::Polynomial(*this, piece.place.cell), piece);
    for (long double& c : p) c *= sign;
    const Bicubic b = lum_compiled::BernsteinBoth(p);
    for (int k : {0, 3, 12, 15}) {
      if (b[k] > best) {
        best = b[k];
        bestX = piece.place.x0 + ((k & 3) ? piece.s1 : piece.s0) * piece.place.Width();
        bestY = piece.place.y0 + (k >= 12 ? piece.t1 : piece.t0) * piece.place.Height();
      }
    }
    const long double upper = *std::max_element(b.begin(), b.end()) + PolynomialRounding(p);
    if (piece.s0 == piece.s1 && piece.t0 == piece.t1) {
      settled = std::max(settled, upper);
    } else {
      open.push({piece, upper});
    }
  };
  VisitPieces(*this, r, examine);
  for (int examined = 0; examined < kLargestSearch && !open.empty() && open.top().upper - best > 0.5L * tolerance;) {
    const Piece piece = open.top().piece;
    open.pop();
    for (const auto& [s0, s1] : Halves(piece.s0, piece.s1)) {
      for (const auto& [t0, t1] : Halves(piece.t0, piece.t1)) {
        examine({piece.place, s0, s1, t0, t1});
        ++examined;
      }
    }
  }
  // The best corner back in the function's coordinates, within the box, and the root's value there.
  const double x = std::clamp(toX(bestX), std::min(box.xmin, box.xmax), std::max(box.xmin, box.xmax));
  const double y = std::clamp(toY(bestY), std::min(box.ymin, box.ymax), std::max(box.ymin, box.ymax));
  const double value = _Exact(x, y);
  const long double top = std::max({best, settled, open.empty() ? best : open.top().upper}) + _EvaluatorRounding[0];
  const double bound = sign * static_cast<double>(top);
  // Rounded outward: the bound stays on its side of every value.
  const double outward = std::nextafter(bound, sign * HUGE_VAL);
  return {value, x, y, outward, std::fabs(outward - value) <= tolerance};
}

Extremum CompiledCells::maximum(const Rect& box, double tolerance) const { return Search(box, tolerance, 1.0); }
Extremum CompiledCells::minimum(const Rect& box, double tolerance) const { return Search(box, tolerance, -1.0); }

// The value's and the slopes' Bernstein bounds on each piece: the slopes from the derivative
// polynomials of the cell, scaled by 2^lx (2^ly) and the reciprocal width.
Range CompiledCells::range(const Rect& box) const noexcept {
  double r[4];
  if (Refuses(box) || !RootBox(*this, box, r)) return {{nan, nan}, {nan, nan}, {nan, nan}};
  if (_Cells.empty()) return {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  constexpr long double inf = std::numeric_limits<long double>::infinity();
  Bounds hull[3] = {{inf, -inf}, {inf, -inf}, {inf, -inf}};
  VisitPieces(*this, r, [&](const Piece& piece) {
    const Bicubic cell = CompiledAccess::Polynomial(*this, piece.place.cell);
    const Bicubic outputs[3] = {cell, lum_compiled::Derivative<true>(cell), lum_compiled::Derivative<false>(cell)};
    const long double scale[3] = {1.0L, static_cast<long double>(_InvDeltaX) / piece.place.Width(),
                                  static_cast<long double>(_InvDeltaY) / piece.place.Height()};
    for (int k = 0; k < 3; ++k) {
      const Bicubic p = OnPiece(outputs[k], piece);
      const Bounds b = BernsteinBounds(p);
      const long double margin = PolynomialRounding(outputs[k]) * scale[k] + _EvaluatorRounding[k];
      hull[k].lower = std::min(hull[k].lower, b.lower * scale[k] - margin);
      hull[k].upper = std::max(hull[k].upper, b.upper * scale[k] + margin);
    }
  });
  const auto outward = [](const Bounds& b) {
    return Interval{std::nextafter(static_cast<double>(b.lower), -HUGE_VAL),
                    std::nextafter(static_cast<double>(b.upper), HUGE_VAL)};
  };
  return {outward(hull[0]), outward(hull[1]), outward(hull[2])};
}

}  // namespace cf
