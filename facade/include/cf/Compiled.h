#pragma once

// A cf::Function compiled into one bicubic polynomial per cell: several times faster to evaluate
// than the tree, with integrals in closed form, certified extrema and ranges, and level lines.
//
//   cf::Result<cf::CompiledFunction> g = cf::compile(f);
//   double z = (*g)(0.3, 0.4);            // within 16 ulp of the largest |f| of f(0.3, 0.4)
//   double area = g->integrate();          // the integral over the rectangle
//   cf::Extremum top = g->maximum();       // top.value = f(top.x, top.y) <= top.bound
//
// A cf::CompiledFunction is the module's compiled form (cf::CompiledCells, CompactCompiled.h: its
// operations, boxes, results and accuracy) of a cf::Function, answering points outside the
// rectangle, and boxes not within it, by the function's Outside policy. It never changes and may be
// used from any number of threads.

#include <cstddef>

#include "CompactCompiled.h"
#include "cf/Export.h"
#include "cf/Function.h"

namespace cf {

class CF_EXPORT CompiledFunction : public CompiledCells {
 public:
  Outside outside() const noexcept { return nan_outside() ? Outside::nan : Outside::extrapolate; }
  // A copy that answers outside the rectangle by policy.
  CompiledFunction with_outside(Outside policy) const;

 private:
  friend Result<CompiledFunction> compile(const Function& f);
  explicit CompiledFunction(const Function& f);
};

// Compiles f, keeping its Outside policy. Refused: a lack of memory (errc::out_of_memory), a tree
// too deep or a partition too large for the compiled form (errc::uncompilable, detail() saying which).
CF_EXPORT Result<CompiledFunction> compile(const Function& f);

// The outputs of f at the points (xs[i], ys[i]), i < count, on up to `threads` threads (0: one per
// core; no more than one per 16384 points), each a run of consecutive points at a time; the results
// are those of f's own evaluation, bit for bit, under its Outside policy. When no further thread can
// be started, the threads already running and the calling one take the work left.
CF_EXPORT void evaluate_points(const CompiledFunction& f, const double* xs, const double* ys, std::size_t count,
                               const OutputArrays& out, unsigned threads = 0);

}  // namespace cf
