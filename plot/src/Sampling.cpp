/*
 * Samples functions over rectangles into row-by-row arrays, x running fastest, and lets no NaN or
 * infinity through. A compact function is evaluated in bulk through its flat form, on several
 * threads for a square grid and on the calling thread for given axes. An error grid is built from
 * a grid sampled before it, whose box and points it reuses, so both must hold the same derivative.
 */
#include "Sampling.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "CompactFlatFunction.h"
#include "LUMCompactFunctionImp.h"
#include "Layout.h"

namespace cf::plot {

namespace {

constexpr unsigned maximumThreads = 8;

}  // namespace

std::string PointText(double x, double y) { return "(" + ShortText(x) + ", " + ShortText(y) + ")"; }

double Finite(double value, const char* what, double x, double y, const char* where) {
  if (!std::isfinite(value)) {
    throw Error(std::string(what) + " is " + (std::isnan(value) ? "NaN" : ShortText(value)) + " at " + where +
                PointText(x, y));
  }
  return value;
}

DataBox RectangleOf(const LUMCompactFunctionImp& root) {
  DataBox box;
  // The call fills five values; the quantum is dropped here.
  double quantum;
  root.GetXYMinMaxQuantum(box.xMin, box.xMax, box.yMin, box.yMax, quantum);
  return box;
}

Grid SampleCompact(const LUMCompactFunctionImp& g, int n, cf::Derivative output, const char* what) {
  Grid grid{RectangleOf(g), n, std::vector<double>(std::size_t(n) * n)};
  std::vector<double> xs, ys;
  for (int i = 0; i < n; ++i) {
    xs.push_back(grid.X(i));
    ys.push_back(grid.Y(i));
  }
  // Bands of rows on threads of their own: the flat form is immutable, each band writes its own rows.
  const cf::FlatFunction flat(g);
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one band.
  const int bands = int(std::clamp(std::thread::hardware_concurrency(), 1u, maximumThreads));
  // Rounded up so that the bands cover all rows: n = 201 in 8 bands gives 26 rows each, the last
  // starting at row 182 with 19.
  const int rowsPerBand = (n + bands - 1) / bands;
  auto evaluateBand = [&](int first) {
    cf::OutputArrays outputs{};
    outputs[static_cast<unsigned>(output)] = grid.values.data() + std::size_t(first) * n;
    flat.evaluate_grid(xs.data(), n, ys.data() + first, std::min(rowsPerBand, n - first), outputs);
  };
  // Reserved before any thread starts, so that no running thread is left unjoined by a lack of memory.
  std::vector<std::thread> threads;
  threads.reserve(std::size_t(bands));
  for (int first = rowsPerBand; first < n; first += rowsPerBand) {
    try {
      threads.emplace_back(evaluateBand, first);
    } catch (const std::exception&) {  // no thread, or no memory to start one: the band on this one
      evaluateBand(first);
    }
  }
  evaluateBand(0);
  for (std::thread& thread : threads) thread.join();
  // Checked only after the joins: an exception leaving a thread's function would end the program,
  // and scanning in order names the same sample however many bands ran.
  for (std::size_t k = 0; k < grid.values.size(); ++k) Finite(grid.values[k], what, xs[k % n], ys[k / n]);
  return grid;
}

std::vector<double> SampleCompactAt(const LUMCompactFunctionImp& g, const std::vector<double>& xs,
                                    const std::vector<double>& ys) {
  std::vector<double> values(xs.size() * ys.size());
  cf::OutputArrays outputs{};
  outputs[static_cast<unsigned>(cf::Derivative::value)] = values.data();
  cf::FlatFunction(g).evaluate_grid(xs.data(), xs.size(), ys.data(), ys.size(), outputs);
  // With an empty axis there are no values, so the division by xs.size() is never reached.
  for (std::size_t k = 0; k < values.size(); ++k) Finite(values[k], "g", xs[k % xs.size()], ys[k / xs.size()]);
  return values;
}

Grid SampleErrors(const LUMMathFunctionXY& f, Evaluator output, const Grid& g, const char* what) {
  Grid errors{g.box, g.n, std::vector<double>(g.values.size())};
  for (int j = 0; j < g.n; ++j) {
    const double y = g.Y(j);
    for (int i = 0; i < g.n; ++i) {
      const double x = g.X(i);
      const std::size_t k = std::size_t(j) * g.n + i;
      // The inner check blames f itself; the outer one catches a difference of finite values that
      // overflows.
      errors.values[k] = Finite(std::fabs(Finite((f.*output)(x, y), "f", x, y) - g.values[k]), what, x, y);
    }
  }
  return errors;
}

}  // namespace cf::plot
