#pragma once

// A compact function compiled into one bicubic polynomial per cell.
//
//   const cf::CompiledCells cells = cf::compile(root);
//   double z = cells(0.3, 0.4);              // within 16 ulp of the largest |value| of root.Eval
//   double area = cells.integrate(cells.rect());
//
// The tree's sum of terms is a single bicubic on every cell of a dyadic partition of the rectangle:
// a region is split at its midpoint while a centre line or a support border of a node it holds
// crosses it. Each cell keeps the 16 coefficients of its polynomial in its own coordinates (s, t) in
// [0, 1) x [0, 1), summed in long double over the nodes whose support reaches it and rounded once.
// A point finds its cell through a table of the partition's regions at a fixed level and a short
// descent on integer coordinates, then costs one Horner evaluation.
//
// Accuracy. Every output is within 16 ulp of the largest magnitude that output takes over the
// rectangle of what the root's own evaluator returns (a bound tested, not proven). Cells are
// half-open, [x0, x1) x [y0, y1): a point on a line between cells takes its second and third
// derivatives from the East or North cell, as the tree does. Points the cells do not cover (on the
// rectangle's East or North border, where the tree takes those derivatives from pieces beyond the
// rectangle, outside it, and NaN coordinates) are answered by an exact copy of the tree
// (CompactFlatFunction.h), bit for bit as the root answers them. A form made to answer outside the
// rectangle with NaN (the facade's cf::CompiledFunction under Outside::nan) gives NaN for every
// output at a point outside the closed rectangle and for every operation over a box not within it.
//
// The compiled form keeps nothing of the root and never changes after construction: any number of
// threads may use one at the same time. Single-threaded itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CompactEnclosure.h"
#include "CompactEvaluation.h"
#include "CompactExport.h"
#include "CompactFlatFunction.h"
#include "CompactRect.h"

class LUMCompactFunctionImp;

namespace cf {

// The largest or smallest value over a box: `value` is what the root's evaluator returns at (x, y);
// `bound` is certified: no value of the tree's sum over the box, nor any double the root's evaluator
// returns there, lies beyond it (above it for a maximum, below for a minimum). `certified` when
// |bound - value| <= the tolerance asked for; otherwise the search stopped at its limit of boxes and
// the two still bracket the extremum.
struct Extremum {
  double value;
  double x;
  double y;
  double bound;
  bool certified;
};

// Certified ranges over a box of the value and the two slopes, the evaluators' rounding included.
struct Range {
  Interval value;
  Interval dx;
  Interval dy;
};

struct ContourPoint {
  double x;
  double y;
};

// A level set as polylines. Every point lies within `distance` of the level set of the compiled
// polynomials (in the function's coordinates, the larger of the two directions), and every segment
// within its square of the partition of the search, at most `square` wide and high. The topology is
// proven on every square except those of `undecided` (a saddle or a tangency closer than the search's
// depth): there the lines follow the signs at the square's corners and may join the wrong way.
struct Contour {
  double level;
  std::vector<std::vector<ContourPoint>> lines;  // a closed line ends with its first point again
  double distance;
  double square[2];
  std::vector<Rect> undecided;
};

// Limits of the contour search: squares of the cells are split at most `depth` times when the
// enclosures leave the topology open, and always down to 2^-`resolution` of a cell. Values beyond
// kLargestResolution and kLargestDepth are taken as those (and below 0 as 0).
struct ContourOptions {
  int resolution = 2;
  int depth = 8;
  static constexpr int kLargestResolution = 10;
  static constexpr int kLargestDepth = 20;
};

class LUM_COMPACT_EXPORT CompiledCells {
 public:
  // Compiles root (valid or not). Throws std::bad_alloc when memory runs out and std::length_error
  // when the partition needs more than kLargestCells cells or a node's half-extent is below
  // 2^-kDeepestLevel of the rectangle (a tree of more than 50 levels below a root slot).
  explicit CompiledCells(const LUMCompactFunctionImp& root);
  CompiledCells(const CompiledCells&) = default;
  CompiledCells(CompiledCells&&) noexcept = default;
  CompiledCells& operator=(const CompiledCells&) = default;
  CompiledCells& operator=(CompiledCells&&) noexcept = default;
  ~CompiledCells();

  static constexpr std::size_t kLargestCells = std::size_t{1} << 24;
  static constexpr int kDeepestLevel = 50;

  Rect rect() const noexcept { return _Rect; }
  bool valid() const noexcept { return _Exact.valid(); }
  std::size_t cell_count() const noexcept { return _Cells.size(); }
  // The memory the compiled form holds, its exact copy of the tree included.
  std::size_t bytes() const noexcept;

  double operator()(double x, double y) const noexcept;
  Jet jet(double x, double y) const noexcept;
  // The selected outputs at (x, y), out[k] receiving Derivative k; the other entries are left alone.
  void evaluate(double x, double y, Derivatives which, double* out) const noexcept;
  // out[k][i] receives Derivative k at (xs[i], ys[i]) for every non-null out[k].
  void evaluate_points(const double* xs, const double* ys, std::size_t count, const OutputArrays& out) const noexcept;
  // out[k][j * columns + i] receives Derivative k at (xs[i], ys[j]).
  void evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                     const OutputArrays& out) const noexcept;

  // The integral of the tree's sum over the box's part within the rectangle (a box with its bounds
  // out of order is taken in order), exact per cell in closed form and summed in long double: within
  // a few ulp of the integral of the stored polynomials. NaN for a box with a NaN bound, 0 for one
  // that misses the rectangle.
  double integrate(const Rect& box) const noexcept;
  double integrate() const noexcept { return integrate(_Rect); }
  // Branch and bound over the box's part within the rectangle with Bernstein bounds of the cells'
  // polynomials, until bound and value are within tolerance or 200000 boxes have been examined. A
  // tolerance of 0 asks for the larger of 2^-40 of the largest |value| over the rectangle and four
  // times the bound on the root's evaluator's rounding (which every bound includes). A box that
  // misses the rectangle or has a NaN bound gives NaN throughout.
  Extremum maximum(const Rect& box, double tolerance = 0.0) const;
  Extremum maximum() const { return maximum(_Rect); }
  Extremum minimum(const Rect& box, double tolerance = 0.0) const;
  Extremum minimum() const { return minimum(_Rect); }
  // The hull of the Bernstein bounds of the cells' polynomials over the box's part within the
  // rectangle, widened by the rounding of the polynomials and of the root's evaluator. NaN bounds for
  // a box that misses the rectangle or has a NaN bound.
  Range range(const Rect& box) const noexcept;
  // The level set f = level over the rectangle.
  Contour contour(double level, const ContourOptions& options = {}) const;

 protected:
  // As above; with nanOutside, points outside the closed rectangle and boxes not within it (or out
  // of order) give NaN.
  CompiledCells(const LUMCompactFunctionImp& root, bool nanOutside);
  bool nan_outside() const noexcept { return nanOutside_; }
  void set_nan_outside(bool nanOutside) noexcept { nanOutside_ = nanOutside; }

 private:
  friend struct CompiledAccess;
  friend struct CompiledBuilder;

  // A region of the partition, 2^-lx by 2^-ly of the rectangle: a cell, or a split at its midpoint
  // into two (in x or in y) or four children stored one after the other, x first.
  struct Region {
    std::uint32_t link;  // the cell, or the first child
    std::uint8_t kind;
    std::uint8_t lx;
    std::uint8_t ly;
  };
  enum : std::uint8_t { kCell, kSplitX, kSplitY, kSplitXY };

  // A point's cell (its coefficients) and its coordinates (s, t) there.
  struct Located {
    const double* a;
    double s, t;
    int lx, ly;
  };
  bool Locate(double x, double y, Located& at) const noexcept;
  // True when a point or box is to be answered with NaN by the policy above.
  bool Refuses(double x, double y) const noexcept;
  bool Refuses(const Rect& box) const noexcept;
  void SlopesAt(const Located& at, Derivatives which, double* out) const noexcept;
  void JetAt(const Located& at, Derivatives which, double* out) const noexcept;
  template <class Point>
  void EvaluateMany(std::size_t count, const OutputArrays& out, Point point) const noexcept;
  Extremum Search(const Rect& box, double tolerance, double sign) const;
  void BuildTable();
  void FillTable(std::uint32_t region, std::size_t column, std::size_t row);

  std::vector<std::array<double, 16>> _Cells;  // b[4 * m + n] weights s^m t^n
  std::vector<Region> _Regions;                // the root region first
  std::vector<std::uint32_t> _Table;           // regions covering the squares of the table's level
  int _TableLx = 0, _TableLy = 0;
  Rect _Rect{};
  double _XMin = 0.0, _YMin = 0.0, _InvDeltaX = 1.0, _InvDeltaY = 1.0;
  // How far the root's evaluator may be from the tree's sum, for the value and the two slopes.
  double _EvaluatorRounding[3] = {0.0, 0.0, 0.0};
  // The largest sum of a cell's coefficients' magnitudes: a bound on |value| over the rectangle.
  double _Magnitude = 0.0;
  FlatFunction _Exact;
  bool nanOutside_ = false;
};

// The compiled form of root.
LUM_COMPACT_EXPORT CompiledCells compile(const LUMCompactFunctionImp& root);

}  // namespace cf
