#pragma once

// A cf::Function compiled into one bicubic polynomial per cell: several times faster to evaluate
// than the tree, with integrals in closed form, certified extrema and ranges, and level lines.
//
//   cf::Result<cf::CompiledFunction> g = cf::compile(f);
//   double z = (*g)(0.3, 0.4);            // within 16 ulp of the largest |f| of f(0.3, 0.4)
//   double area = g->integrate();          // the integral over the rectangle
//   cf::Extremum top = g->maximum();       // top.value = f(top.x, top.y) <= top.bound
//
// Accuracy: every output is within 16 ulp of the largest magnitude that output takes over the
// rectangle of what the cf::Function returns (see CompactCompiled.h); points on the rectangle's East
// and North borders and, under Outside::extrapolate, outside it, are answered bit for bit as the
// cf::Function answers them. The compiled form shares nothing with the tree, never changes, and may
// be used, copied and destroyed from any number of threads (copies share one immutable form).

#include <cstddef>
#include <memory>

#include "CompactCompiled.h"
#include "cf/Export.h"
#include "cf/Function.h"

namespace cf {

class CF_EXPORT CompiledFunction {
 public:
  double operator()(double x, double y) const noexcept;
  Jet jet(double x, double y) const noexcept;
  // The selected outputs at (x, y), out[k] receiving Derivative k; the others are left alone.
  void evaluate(double x, double y, Derivatives which, double* out) const noexcept;
  // out[k][i] receives Derivative k at (xs[i], ys[i]) for every non-null out[k], on the caller's
  // thread; cf::evaluate_points shares a batch among threads.
  void evaluate_points(const double* xs, const double* ys, std::size_t count, const OutputArrays& out) const noexcept;
  // out[k][j * columns + i] receives Derivative k at (xs[i], ys[j]).
  void evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                     const OutputArrays& out) const noexcept;

  // The operations over boxes take the box's part within the rectangle; under Outside::nan a box not
  // within the rectangle (or with a NaN bound) gives NaN results, as cf::Function::enclose does.
  double integrate(const Rect& box) const noexcept;
  double integrate() const noexcept { return integrate(_Rect); }
  Extremum maximum(const Rect& box, double tolerance = 0.0) const;
  Extremum maximum() const { return maximum(_Rect); }
  Extremum minimum(const Rect& box, double tolerance = 0.0) const;
  Extremum minimum() const { return minimum(_Rect); }
  Range range(const Rect& box) const noexcept;
  Contour contour(double level, const ContourOptions& options = {}) const;

  Rect rect() const noexcept { return _Rect; }
  std::size_t cell_count() const noexcept { return _Cells->cell_count(); }
  std::size_t bytes() const noexcept { return _Cells->bytes(); }
  Outside outside() const noexcept { return _Outside; }
  // A copy sharing the cells that answers points outside the rectangle by policy.
  CompiledFunction with_outside(Outside policy) const noexcept;

  const CompiledCells& cells() const noexcept { return *_Cells; }

 private:
  friend Result<CompiledFunction> compile(const Function& f);
  CompiledFunction(std::shared_ptr<const CompiledCells> cells, Rect rect, Outside outside)
      : _Cells(std::move(cells)), _Rect(rect), _Outside(outside) {}

  bool Answers(double x, double y) const noexcept { return _Outside == Outside::extrapolate || _Rect.contains(x, y); }
  bool AnswersBox(const Rect& box) const noexcept { return _Outside == Outside::extrapolate || _Rect.contains(box); }

  std::shared_ptr<const CompiledCells> _Cells;
  Rect _Rect;
  Outside _Outside;
};

// Compiles f, keeping its Outside policy. Refused: a lack of memory (errc::out_of_memory), a tree
// too deep or a partition too large for the compiled form (errc::uncompilable).
CF_EXPORT Result<CompiledFunction> compile(const Function& f);

// The outputs of f at the points (xs[i], ys[i]), i < count, on up to `threads` threads (0: one per
// core; no more than one per 16384 points), each a run of consecutive points at a time; the results
// are those of f's own evaluation, bit for bit, under its Outside policy. When no further thread can be started, the threads already
// running and the calling one take the work left.
CF_EXPORT void evaluate_points(const CompiledFunction& f, const double* xs, const double* ys, std::size_t count,
                               const OutputArrays& out, unsigned threads = 0);

}  // namespace cf
