#pragma once

// Approximation with limits, progress and a full report, and a stored form that meets the tolerance.
//
//   cf::ApproxOptions options;
//   options.max_seconds = 10.0;
//   cf::Approximation a = cf::approximate(myFunction, {-1, 1, 0, 1}, 2e-3, options);
//   if (!a.function) return report(a.function.error().message());
//   if (!a.report.within_tolerance()) warn(a.report.stored.value.error);
//
// The engine builds the tree with a quantum of half the tolerance. The stored form (save, to_bytes)
// truncates every coefficient towards zero in whole quanta, which adds an error of its own: a compact
// function on the same tree whose coefficients are the truncated parts. Its largest magnitude over
// the rectangle is bounded by guaranteed enclosures, and by default the function is given the
// coarsest quantum for which the error measured on the check grid plus that certified bound stays
// within the tolerance. The function in memory keeps the engine's coefficients unchanged; only the
// quantum its stored forms use differs.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "CompactApproxReport.h"
#include "cf/Export.h"
#include "cf/Function.h"

namespace cf {

// The quantum of the stored form.
enum class StoredQuantum {
  certified,       // the coarsest for which measured error + certified quantisation bound <= tolerance
  half_tolerance,  // half the tolerance: the engine's own, whose stored form may miss the tolerance
};

// How far an approximation has gone, for a progress callback.
struct ApproxProgress {
  long examined;          // refinement nodes examined so far
  long host_evaluations;  // calls of f so far
  double seconds;         // since the start
};

struct ApproxOptions {
  // The run stops, with no function, after examining more refinement nodes than this, or after this
  // many seconds of wall-clock time.
  long max_nodes = 4000000;
  double max_seconds = 60.0;
  // Called every progress_interval sampled positions; returning false stops the run (interrupted).
  // An exception it throws reaches the caller, with nothing leaked.
  std::function<bool(const ApproxProgress&)> progress;
  long progress_interval = 64;
  StoredQuantum quantum = StoredQuantum::certified;
  // Points per side of the grid on which the error is measured (at least 2); the node positions
  // are measured too.
  int check_grid = 101;
  // Unless true, the derivatives f gives are compared with central differences of f (and the cross
  // derivative with differences of df/dx) at the corners and a few inner points before the run,
  // and a mismatch is refused (errc::derivative_mismatch).
  bool trust_derivatives = false;
};

// The largest absolute difference of one output between f and an approximation, and where.
struct LargestError {
  double error = 0.0;  // NaN when either answered NaN somewhere
  double x = 0.0;
  double y = 0.0;
};

// The errors of the value and first derivatives on the check grid and at the node positions.
struct ErrorCheck {
  int grid = 0;     // points per side
  long points = 0;  // grid points plus node positions
  LargestError value, dx, dy;
};

// A derivative given by f that its central differences refute.
struct DerivativeMismatch {
  const char* output = "";  // "df/dx", "df/dy" or "d2f/dxdy"
  double x = 0.0;
  double y = 0.0;
  double given = 0.0;      // what f gave
  double estimated = 0.0;  // the central difference
};

// Why a run stopped before its end, if it did.
enum class ApproxStop { none, node_limit, time_limit, interrupted };

// Everything an approximation reports; the parts a failed run did not reach keep their defaults.
struct ApproximationReport {
  double tolerance = 0.0;
  std::size_t nodes = 0;      // in the tree, corners included
  long examined = 0;          // refinement nodes examined
  long host_evaluations = 0;  // calls of f by the engine (the checks' calls not counted)
  double seconds = 0.0;       // the engine's run
  ApproxStop stop = ApproxStop::none;
  // The engine's own report: where a run stopped on a sample or a coefficient, and the significant
  // nodes that the depth limit discarded (depthLimitedNodes > 0: the error may exceed the tolerance
  // around depthLimitX, depthLimitY).
  ApproxReport engine;
  DerivativeMismatch mismatch;  // when the derivatives were refused
  // The function in memory and its stored form (what save and to_bytes write, in either format),
  // measured against f on the same points.
  ErrorCheck in_memory;
  ErrorCheck stored;
  double quantum = 0.0;  // of the stored form
  // Certified: the stored form's sum of terms lies within this of the one in memory everywhere on
  // the rectangle (each evaluation adds a rounding of its own, far below it).
  double quantisation_bound = 0.0;

  bool depth_limited() const noexcept { return engine.depthLimitedNodes > 0; }
  // The stored form's measured error of the value is within the tolerance, and so is the one in
  // memory.
  bool within_tolerance() const noexcept {
    return stored.value.error <= tolerance && in_memory.value.error <= tolerance;
  }
  // measured error + certified quantisation bound within the tolerance.
  bool certified_within_tolerance() const noexcept { return in_memory.value.error + quantisation_bound <= tolerance; }
};

struct Approximation {
  Result<Function> function;
  ApproximationReport report;
};

// Approximates f on rect to within tolerance under the options (see cf::approximate in cf/Function.h
// for what is refused). A limit or the progress callback stops the run with errc::node_limit,
// errc::time_limit or errc::interrupted; the report tells how far it went.
CF_EXPORT Approximation approximate(const LUMMathFunctionXY& f, const Rect& rect, double tolerance,
                                    const ApproxOptions& options);

// The error of g against f on a grid of grid x grid points spanning g's rectangle and at g's node
// positions.
CF_EXPORT ErrorCheck measure_error(const LUMMathFunctionXY& f, const Function& g, int grid);

// The value and the three derivatives the engine samples at one point.
struct Sample {
  double value;
  double dx;
  double dy;
  double dxy;
};

// The same with f, df/dx, df/dy and d2f/dxdy as callables double(double x, double y): lambdas,
// function pointers, std::function.
CF_EXPORT Approximation approximate(std::function<double(double, double)> f, std::function<double(double, double)> fx,
                                    std::function<double(double, double)> fy, std::function<double(double, double)> fxy,
                                    const Rect& rect, double tolerance, const ApproxOptions& options = {});

// The same with one callable g(x, y) returning a cf::Sample, called once a sampled position.
CF_EXPORT Approximation approximate(std::function<Sample(double, double)> g, const Rect& rect, double tolerance,
                                    const ApproxOptions& options = {});

}  // namespace cf
