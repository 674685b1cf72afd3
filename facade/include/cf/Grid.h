#pragma once

// Compact functions from data: samples on a grid, or a function known only by its values.
//
//   std::vector<double> xs = ..., ys = ..., z = ...;  // z[j * xs.size() + i] at (xs[i], ys[j])
//   cf::Result<cf::GridApproximation> a = cf::approximate_grid(xs, ys, z, 5.0);
//   if (a && a->report.within_tolerance) a->function.save("dem.cfb", cf::Format::bits);
//
// The bound is at the data: the tolerance is the largest |stored function - sample| over the samples,
// and every sample is checked on the function as stored (its coefficients read back from the bit
// format), not on a check grid. The fit is the data engine's (CompactDataFit.h): deterministic, so the
// same samples give the same bytes for any number of threads; the threads only share the check.

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "cf/Export.h"
#include "cf/Function.h"
#include "cf/Result.h"

namespace cf {

// A read-only run of doubles, from a std::vector or a pointer and a count.
struct Samples {
  const double* data;
  std::size_t size;
  Samples(const double* values, std::size_t count) noexcept : data(values), size(count) {}
  Samples(const std::vector<double>& values) noexcept : data(values.data()), size(values.size()) {}
};

struct GridOptions {
  // NaN and no_data samples are refused unless valid_points_only, which holds the bound at the other
  // samples only (masks, coastlines); the function there is whatever the fit gives.
  bool valid_points_only = false;
  double no_data = std::numeric_limits<double>::quiet_NaN();  // NaN: none besides NaN itself
  // Samples of a smooth function rather than measurements: the fit then follows their slopes, so that
  // the function between the samples stays close too (more nodes on noisy data).
  bool smooth = false;
  // The quantum is the largest power of two at most tolerance * quantum_share.
  double quantum_share = 1.0;
  // Refinement steps below the corners, at most.
  int max_levels = 40;
  // Threads that check the stored function (0: one per core).
  unsigned threads = 0;
  // Called with the share of the work done, from 0 to 1, on the caller's thread.
  std::function<void(double)> progress;
};

struct GridReport {
  // The largest |stored function - sample| over the checked samples, and the first sample (in row
  // order) where it is reached.
  double max_error = 0.0;
  double max_error_x = 0.0, max_error_y = 0.0;
  std::size_t points_checked = 0;
  std::size_t points_missing = 0;  // samples skipped under valid_points_only
  bool within_tolerance = false;   // max_error <= tolerance
  double quantum = 0.0;
  std::size_t nodes = 0;
  int levels = 0;                // refinement steps the fit took
  std::size_t stored_bytes = 0;  // the bit format's file size
};

struct GridApproximation {
  Function function;
  GridReport report;
};

// The missing samples (NaN or no_data) of a grid: how many and the first in row order.
struct MissingSamples {
  std::size_t count = 0;
  std::size_t first_column = 0, first_row = 0;
};
CF_EXPORT MissingSamples find_missing(Samples values, std::size_t columns,
                                      double no_data = std::numeric_limits<double>::quiet_NaN()) noexcept;

// Approximates the samples values[j * xs.size + i] at (xs[i], ys[j]) on the rectangle of the axes'
// ends. Each axis is strictly monotone (a decreasing one is taken in reverse), at least 2 samples.
// Refused: bad_grid (sizes, order, fewer than 2 x 2, a coordinate not finite), missing_samples (a NaN
// or no_data sample without valid_points_only; find_missing says where), non_finite_sample (an
// infinite sample), bad_tolerance,
// coefficient_too_large, out_of_memory. A fit that misses the bound somewhere still returns, with
// report.within_tolerance false.
CF_EXPORT Result<GridApproximation> approximate_grid(Samples xs, Samples ys, Samples values, double tolerance,
                                                     const GridOptions& options = {});

// A function known by its values only, asked for count points at once: out[k] = f(xs[k], ys[k]).
using ValueFunction = std::function<void(const double* xs, const double* ys, std::size_t count, double* out)>;

struct SampledOptions {
  // Samples per axis start at first_samples and double (2n - 1) until the dense check passes, up to
  // most_samples.
  std::size_t first_samples = 17;
  std::size_t most_samples = 1025;
  GridOptions grid;
};

struct SampledReport {
  GridReport samples;          // at the engine's samples, fitted to half the tolerance, checked as stored
  double dense_max_error = 0;  // the largest error at the dense check's points (the midpoints of the cells)
  double dense_max_error_x = 0, dense_max_error_y = 0;
  std::size_t samples_per_axis = 0;
  std::size_t evaluations = 0;  // points f was asked for
  // True when the fit followed the samples' slopes; false when the samples looked like noise to it
  // and the fit for measured data was used instead (GridOptions::smooth).
  bool smooth = false;
  bool within_tolerance = false;  // both errors within the tolerance
};

struct SampledApproximation {
  Function function;
  SampledReport report;
};

// Approximates f on rect from its values at samples the engine chooses (a regular grid, refined while
// the dense check misses). The bound is measured, not certified: at the samples and at the dense
// check's points. Refused as approximate_grid, plus bad_rectangle and non_finite_sample; an exception
// thrown by f reaches the caller.
CF_EXPORT Result<SampledApproximation> approximate_values(const ValueFunction& f, const Rect& rect, double tolerance,
                                                          const SampledOptions& options = {});

}  // namespace cf
