#include "cf/Grid.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "CompactDataFit.h"
#include "LUMCompactFunctionImp.h"
#include "StoredForms.h"
#include "TreeWalk.h"

namespace cf {
namespace {

enum class Order { increasing, decreasing, neither };

Order AxisOrder(Samples axis) {
  for (std::size_t k = 0; k < axis.size; ++k)
    if (!std::isfinite(axis.data[k])) return Order::neither;
  bool up = true, down = true;
  for (std::size_t k = 1; k < axis.size; ++k) {
    up = up && axis.data[k] > axis.data[k - 1];
    down = down && axis.data[k] < axis.data[k - 1];
  }
  return up ? Order::increasing : down ? Order::decreasing : Order::neither;
}

// A grid with both axes increasing: the caller's arrays, or reversed copies where an axis decreases.
struct IncreasingGrid {
  std::vector<double> xs, ys, values;
  const double* x;
  const double* y;
  const double* z;
};

IncreasingGrid Increasing(Samples xs, Samples ys, Samples values, bool flipX, bool flipY) {
  IncreasingGrid g{{}, {}, {}, xs.data, ys.data, values.data};
  if (!flipX && !flipY) return g;
  g.xs.assign(xs.data, xs.data + xs.size);
  g.ys.assign(ys.data, ys.data + ys.size);
  if (flipX) std::reverse(g.xs.begin(), g.xs.end());
  if (flipY) std::reverse(g.ys.begin(), g.ys.end());
  g.values.resize(values.size);
  for (std::size_t j = 0; j < ys.size; ++j) {
    const std::size_t from = flipY ? ys.size - 1 - j : j;
    for (std::size_t i = 0; i < xs.size; ++i)
      g.values[j * xs.size + i] = values.data[from * xs.size + (flipX ? xs.size - 1 - i : i)];
  }
  g.x = g.xs.data(), g.y = g.ys.data(), g.z = g.values.data();
  return g;
}

struct Worst {
  double error = 0.0;
  std::size_t index = 0;
  std::size_t checked = 0;
};

// The largest |f - sample| over rows [first, end) of the grid, the first in row order on a tie, f
// evaluated as a cf::Function evaluates it.
Worst CheckRows(const LUMCompactFunctionImp& f, const DataGrid& grid, std::size_t first, std::size_t end) {
  Worst worst;
  for (std::size_t j = first; j < end; ++j) {
    const double* sample = grid.values + j * grid.columns;
    for (std::size_t i = 0; i < grid.columns; ++i) {
      if (grid.is_missing(sample[i])) continue;
      ++worst.checked;
      const double error = std::fabs(f.Eval(grid.xs[i], grid.ys[j]) - sample[i]);
      // A NaN result counts as the worst error there is.
      if (error > worst.error || (error != error && worst.error == worst.error)) {
        worst.error = error == error ? error : std::numeric_limits<double>::infinity();
        worst.index = j * grid.columns + i;
      }
    }
  }
  return worst;
}

unsigned ThreadsFor(unsigned threads) {
  return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// Calls job(k) for every k < count, the ks handed out one at a time to up to `threads` threads (the
// caller's among them); the caller's thread does every job a thread could not be started for.
void ShareJobs(std::size_t count, const std::function<void(std::size_t)>& job, unsigned threads) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next++; k < count; k = next++) job(k);
  };
  std::vector<std::thread> workers;
  const std::size_t helpers = std::min<std::size_t>(ThreadsFor(threads), count) - (count != 0 ? 1 : 0);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& w : workers) w.join();
}

// True when both formats store c as it is: zero, or a whole number of quanta (a power of two) below
// 2^31 whose binary digits, trailing zeros aside, are at most the 21 that a stored code keeps.
bool StoredAsItIs(double c, double quantum) {
  if (c == 0.0) return !std::signbit(c);
  const double quanta = std::fabs(c) / quantum;
  if (!(quanta < 2147483648.0) || quanta != std::floor(quanta)) return false;
  auto code = static_cast<std::uint32_t>(quanta);
  while ((code & 1u) == 0) code >>= 1;
  return code < (std::uint32_t{1} << 21);
}

template <class Node>
bool TreeStoredAsItIs(const Node* node, double quantum) {
  if (node == nullptr) return true;
  for (const auto& row : node->_Coefficients)
    for (double c : row)
      if (!StoredAsItIs(c, quantum)) return false;
  bool stored = true;
  ForEachChild(*node, [&](const auto* child) { stored = stored && TreeStoredAsItIs(child, quantum); });
  return stored;
}

// True when a reader of either format builds root back node for node and coefficient for coefficient,
// so that every evaluation of what it reads is that of root.
bool ReadsBackAsItIs(const LUMCompactFunctionImp& root) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  int exponent = 0;
  if (!(quantum > 0.0) || std::frexp(quantum, &exponent) != 0.5) return false;
  bool stored = true;
  ForEachRootSlot(root, [&](const auto* node) { stored = stored && TreeStoredAsItIs(node, quantum); });
  return stored;
}

// Checks every sample on f, the rows shared among threads; the result does not depend on their number.
Worst CheckAll(const LUMCompactFunctionImp& f, const DataGrid& grid, unsigned threads) {
  threads = ThreadsFor(threads);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, grid.rows / 16)));
  std::vector<Worst> parts(threads);
  std::vector<std::thread> workers;
  const auto band = [&](unsigned t) { return grid.rows * t / threads; };
  for (unsigned t = 1; t < threads; ++t) {
    try {
      workers.emplace_back([&, t] { parts[t] = CheckRows(f, grid, band(t), band(t + 1)); });
    } catch (const std::system_error&) {
      parts[t] = CheckRows(f, grid, band(t), band(t + 1));
    }
  }
  parts[0] = CheckRows(f, grid, band(0), band(1));
  for (std::thread& w : workers) w.join();
  Worst all;
  for (const Worst& part : parts) {
    if (part.error > all.error) all.error = part.error, all.index = part.index;
    all.checked += part.checked;
  }
  return all;
}

}  // namespace

MissingSamples find_missing(Samples values, std::size_t columns, double no_data) noexcept {
  const DataGrid probe{nullptr, columns, nullptr, 0, nullptr, no_data};
  MissingSamples missing;
  for (std::size_t k = 0; k < values.size; ++k) {
    if (!probe.is_missing(values.data[k])) continue;
    if (missing.count++ == 0 && columns != 0) missing.first_column = k % columns, missing.first_row = k / columns;
  }
  return missing;
}

Result<GridApproximation> approximate_grid(Samples xs, Samples ys, Samples values, double tolerance,
                                           const GridOptions& options) {
  if (xs.size < 2 || ys.size < 2 || values.size / xs.size != ys.size || values.size % xs.size != 0)
    return errc::bad_grid;
  const Order xOrder = AxisOrder(xs), yOrder = AxisOrder(ys);
  if (xOrder == Order::neither || yOrder == Order::neither) return errc::bad_grid;
  if (!(tolerance > 0.0) || !std::isfinite(tolerance) || !(options.quantum_share > 0.0)) return errc::bad_tolerance;
  for (std::size_t k = 0; k < values.size; ++k)
    if (std::isinf(values.data[k])) return errc::non_finite_sample;
  const MissingSamples missing = find_missing(values, xs.size, options.no_data);
  if (missing.count != 0 && !options.valid_points_only) return errc::missing_samples;
  const double quantum = data_fit_quantum(tolerance, std::min(options.quantum_share, 1.0));
  try {
    const IncreasingGrid g = Increasing(xs, ys, values, xOrder == Order::decreasing, yOrder == Order::decreasing);
    const DataGrid grid{g.x, xs.size, g.y, ys.size, g.z, options.no_data};
    if (!UsableDomain({g.x[0], g.x[xs.size - 1], g.y[0], g.y[ys.size - 1]}, quantum)) return errc::bad_grid;
    const DataFitProgress progress = [&](int done, int most) {
      if (options.progress) options.progress(0.9 * (done + 1) / (most + 1));
    };
    const DataFitStyle style = options.smooth ? DataFitStyle::smooth : DataFitStyle::measured;
    DataFit fit = fit_grid(grid, tolerance, quantum, options.max_levels, style, progress);
    if (fit.outcome == DataFitOutcome::coefficient_too_large) return errc::coefficient_too_large;
    Result<std::vector<unsigned char>> bytes = EncodeRoot(*fit.root, Format::bits);
    if (!bytes) return bytes.error();
    // What is checked is what the bit format stores. The fit's coefficients are whole quanta that the
    // format stores as they are, so the fitted tree is the one a reader builds from the bytes: it is
    // kept, its second-derivative ranges sampled by threads (the same ranges as a reader's). A tree
    // that does not read back as it is would be read back.
    Result<Function> stored = errc::invalid_function;
    if (ReadsBackAsItIs(*fit.root)) {
      fit.root->RefreshIntervalBounds([&](std::size_t pieces, const std::function<void(std::size_t)>& sample) {
        ShareJobs(pieces, sample, options.threads);
      });
      stored = adopt(std::move(fit.root));
    } else {
      fit.root.reset();
      stored = from_bytes(*bytes);
    }
    if (!stored) return stored.error();
    const Worst worst = CheckAll(stored->root(), grid, options.threads);
    if (options.progress) options.progress(1.0);
    GridReport report;
    report.max_error = worst.error;
    report.max_error_x = g.x[worst.index % xs.size];
    report.max_error_y = g.y[worst.index / xs.size];
    report.points_checked = worst.checked;
    report.points_missing = missing.count;
    report.within_tolerance = worst.error <= tolerance;
    report.quantum = quantum;
    report.nodes = stored->node_count();
    report.levels = fit.levels;
    report.stored_bytes = bytes->size();
    return GridApproximation{std::move(*stored), report};
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
}

Result<SampledApproximation> approximate_values(const ValueFunction& f, const Rect& rect, double tolerance,
                                                const SampledOptions& options) {
  if (!UsableDomain(rect, 1.0)) return errc::bad_rectangle;
  if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return errc::bad_tolerance;
  SampledReport report;
  std::size_t n = std::max<std::size_t>(options.first_samples, 2);
  const std::size_t most = std::max(options.most_samples, n);
  try {
    for (;;) {
      // The samples at the grid lines of n - 1 equal cells, and the dense check at the cells' midpoints.
      std::vector<double> xs(n), ys(n), mx(n - 1), my(n - 1);
      for (std::size_t k = 0; k < n; ++k) {
        xs[k] = k + 1 == n ? rect.xmax : rect.xmin + (rect.xmax - rect.xmin) * k / (n - 1);
        ys[k] = k + 1 == n ? rect.ymax : rect.ymin + (rect.ymax - rect.ymin) * k / (n - 1);
      }
      for (std::size_t k = 0; k + 1 < n; ++k) mx[k] = 0.5 * (xs[k] + xs[k + 1]), my[k] = 0.5 * (ys[k] + ys[k + 1]);
      const auto sample = [&](const std::vector<double>& ax, const std::vector<double>& ay) {
        std::vector<double> px, py, out(ax.size() * ay.size());
        px.reserve(out.size()), py.reserve(out.size());
        for (double y : ay)
          for (double x : ax) px.push_back(x), py.push_back(y);
        f(px.data(), py.data(), out.size(), out.data());
        report.evaluations += out.size();
        return out;
      };
      const std::vector<double> values = sample(xs, ys);
      for (double v : values)
        if (!std::isfinite(v)) return errc::non_finite_sample;
      // The samples are held to half the tolerance, leaving the other half for between them.
      GridOptions grid = options.grid;
      grid.smooth = true;
      // Without levels finer than the samples, the fit reaches a sample only within its quantum.
      grid.quantum_share = std::min(grid.quantum_share, 0.25);
      Result<GridApproximation> fitted = approximate_grid(xs, ys, values, 0.5 * tolerance, grid);
      // Samples too coarse for the function look like noise to the smooth fit, whose slopes then
      // diverge: the fit for measured data holds the samples all the same.
      report.smooth = fitted && fitted->report.within_tolerance;
      if (!report.smooth) {
        grid = options.grid;
        fitted = approximate_grid(xs, ys, values, 0.5 * tolerance, grid);
      }
      if (!fitted) return fitted.error();
      const std::vector<double> dense = sample(mx, my);
      for (double v : dense)
        if (!std::isfinite(v)) return errc::non_finite_sample;
      const DataGrid check{mx.data(), mx.size(), my.data(), my.size(), dense.data(), options.grid.no_data};
      const Worst worst = CheckAll(fitted->function.root(), check, options.grid.threads);
      report.samples = fitted->report;
      report.dense_max_error = worst.error;
      report.dense_max_error_x = mx[worst.index % mx.size()];
      report.dense_max_error_y = my[worst.index / mx.size()];
      report.samples_per_axis = n;
      report.within_tolerance = fitted->report.within_tolerance && worst.error <= tolerance;
      if (report.within_tolerance || 2 * n - 1 > most) return SampledApproximation{std::move(fitted->function), report};
      n = 2 * n - 1;
    }
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
}

}  // namespace cf
