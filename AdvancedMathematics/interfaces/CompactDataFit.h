#pragma once

// Fitting a compact function to samples on a grid, beside the approximation engine: the tree is built
// from the samples alone, coarse to fine, each new node's four coefficients fitted by weighted least
// squares to the residual at the samples near its position, and a node is placed only where a sample
// near it still misses the bound. Coefficients are quantised as they are fitted, so the residual that
// drives refinement is that of the stored function.

#include <cstddef>
#include <functional>
#include <memory>

#include "LUMCompactFunctionExport.h"

class LUMCompactFunctionImp;

namespace cf {

// Samples values[j * columns + i] at (xs[i], ys[j]); both axes strictly increasing, at least two
// samples each. A sample for which is_missing holds takes no part in the fit.
struct DataGrid {
  const double* xs;
  std::size_t columns;
  const double* ys;
  std::size_t rows;
  const double* values;
  // NaN is always missing; so is no_data unless it is NaN.
  double no_data;
  bool is_missing(double value) const noexcept { return value != value || value == no_data; }
};

enum class DataFitOutcome {
  fitted,
  // Some sample is still off by more than the bound after the deepest level the engine tries.
  bound_missed,
  // A coefficient would need 2^31 quanta or more: the quantum is too small for the data's range.
  coefficient_too_large,
};

struct DataFit {
  // Null only on coefficient_too_large. Its second-derivative ranges are not sampled (the caller
  // shares that among its threads): call RefreshIntervalBounds before enclosing.
  std::unique_ptr<LUMCompactFunctionImp> root;
  DataFitOutcome outcome;
  // The largest |fitted - sample| the engine measured over the samples (its own running residual; the
  // caller measures the tree it stores).
  double largest_residual;
  std::size_t nodes;
  int levels;  // refinement steps taken below the corners
};

// How a node's jet is fitted, chosen by measurement on the two kinds of data.
enum class DataFitStyle {
  // Measurements (rasters, noisy tables): values alone, from a quadratic fit over two sample cells
  // each way, and levels finer than the samples where a sample needs them.
  measured,
  // Samples of a smooth function: cubic jets over four sample cells each way, every slope, no level
  // finer than the samples, so that the function between the samples stays close.
  smooth,
};

// Called after each refinement step with the steps done and the most there can be.
using DataFitProgress = std::function<void(int done, int most)>;

// The quantum that fit_grid uses for bound: the largest power of two at most bound times
// quantum_share (a power of two divides and multiplies exactly, so that quantised coefficients are
// stored as they are).
LUM_COMPACT_EXPORT double data_fit_quantum(double bound, double quantum_share);

// Fits grid to within bound at every sample that is not missing, with coefficients in whole quanta of
// quantum (a power of two), refining at most max_levels steps below the corners. Throws std::bad_alloc
// when memory runs out.
LUM_COMPACT_EXPORT DataFit fit_grid(const DataGrid& grid, double bound, double quantum, int max_levels,
                                    DataFitStyle style, const DataFitProgress& progress);

}  // namespace cf
