// from_grid and from_values: compact functions fitted to data and to vectorised callables.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <limits>
#include <string>

#include "Warnings.h"
#include "cf/Grid.h"

namespace py = pybind11;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Turns an engine error into a Python exception: std::bad_alloc reaches Python as MemoryError, and
// the rest become ValueError with the error's message. It does not return, so callers need no code
// after it for the failed case.
[[noreturn]] void Raise(const std::error_code& error) {
  if (error == cf::errc::out_of_memory) throw std::bad_alloc();
  throw py::value_error(error.message());
}

// Used for the whole report of from_grid and for the "samples" part of the one from from_values,
// so a key added here appears in both. The place of the largest error is given as one pair (x, y).
py::dict ReportDict(const cf::GridReport& r) {
  py::dict d;
  d["max_error"] = r.max_error;
  d["max_error_at"] = py::make_tuple(r.max_error_x, r.max_error_y);
  d["points_checked"] = r.points_checked;
  d["points_missing"] = r.points_missing;
  d["within_tolerance"] = r.within_tolerance;
  d["quantum"] = r.quantum;
  d["nodes"] = r.nodes;
  d["levels"] = r.levels;
  d["stored_bytes"] = r.stored_bytes;
  return d;
}

py::tuple FromGrid(py::object x, py::object y, py::object z, double tol, bool validOnly, py::object noData,
                   unsigned threads) {
  // An xarray.DataArray brings its own axes: its last dimension is x, the one before it y.
  if (x.is_none() && y.is_none() && py::hasattr(z, "dims") && py::hasattr(z, "coords")) {
    // Axes are looked up by the names of the dimensions, so they may be called anything, such as
    // lat and lon. Both are read before z is replaced by its plain values, because those no longer
    // carry dims or coords.
    const py::tuple dims = z.attr("dims");
    if (dims.size() != 2) throw py::value_error("z must have two dimensions (y, x)");
    y = z.attr("coords")[dims[0]].attr("values");
    x = z.attr("coords")[dims[1]].attr("values");
    z = z.attr("values");
  }
  // Reached with None when just one axis was left out, or when both were and z has no dims and
  // coords to supply them.
  if (x.is_none() || y.is_none()) throw py::value_error("x and y are needed unless z is an xarray.DataArray");
  // Converted by the array's constructor, which raises NumPy's own error (a ValueError for what is not
  // numbers, a MemoryError for an array too large to convert); DoubleArray::ensure would clear it.
  const DoubleArray xs(x), ys(y), zs(z);
  if (xs.ndim() != 1 || ys.ndim() != 1) throw py::value_error("x and y must be one-dimensional");
  // Rows of z go with y and columns with x: 3 values of x and 2 of y need z of shape (2, 3). The
  // engine gets z as a flat span, so a transposed array has to be refused here, while its shape is
  // still known.
  if (zs.ndim() != 2 || zs.shape(0) != ys.shape(0) || zs.shape(1) != xs.shape(0))
    throw py::value_error("z must have the shape (len(y), len(x))");
  cf::GridOptions options;
  options.valid_points_only = validOnly;
  // no_data stays at the default of GridOptions unless one is given. The cast works on a Python
  // object and so has to come before the GIL is released below.
  if (!noData.is_none()) options.no_data = noData.cast<double>();
  options.threads = threads;
  cf::Result<cf::GridApproximation> fitted = [&] {
    // The lambda limits the release to the fit itself. The spans point straight into the memory of
    // xs, ys and zs, which these local arrays keep alive until the function returns; they are
    // contiguous and in row order because DoubleArray asks for C style.
    py::gil_scoped_release released;
    return cf::approximate_grid({xs.data(), static_cast<std::size_t>(xs.size())},
                                {ys.data(), static_cast<std::size_t>(ys.size())},
                                {zs.data(), static_cast<std::size_t>(zs.size())}, tol, options);
  }();
  if (!fitted) {
    // Missing samples are handled apart from the other errors, because the error code alone cannot
    // say where they are. A second pass over z with the same no_data finds their count and the
    // first one's row and column for the message.
    if (fitted.error() != cf::errc::missing_samples) Raise(fitted.error());
    const cf::MissingSamples m = cf::find_missing({zs.data(), static_cast<std::size_t>(zs.size())},
                                                  static_cast<std::size_t>(xs.size()), options.no_data);
    throw py::value_error(std::to_string(m.count) + " missing samples (NaN or no_data), the first at z[" +
                          std::to_string(m.first_row) + ", " + std::to_string(m.first_column) +
                          "]; valid_only=True holds the bound at the other samples");
  }
  const cf::GridReport& report = fitted->report;
  if (!report.within_tolerance) {
    WarnToleranceMissed({"the error of the stored function measured at the samples", report.max_error, "x, y",
                         report.max_error_x, report.max_error_y, tol, ""});
  }
  return py::make_tuple(std::move(fitted->function), ReportDict(fitted->report));
}

py::tuple FromValues(const py::function& f, const py::sequence& rect, double tol, std::size_t maxSamples,
                     unsigned threads) {
  if (rect.size() != 4) throw py::value_error("rect must be (xmin, xmax, ymin, ymax)");
  const cf::Rect r{rect[0].cast<double>(), rect[1].cast<double>(), rect[2].cast<double>(), rect[3].cast<double>()};
  // The adapter the engine calls with a batch of points. The two arrays are built from bare
  // pointers without an owner, so pybind11 copies the points, and f may keep or change its
  // arguments without touching the engine's buffers.
  const cf::ValueFunction batch = [&](const double* xs, const double* ys, std::size_t count, double* out) {
    const py::array_t<double> px(static_cast<py::ssize_t>(count), xs), py_(static_cast<py::ssize_t>(count), ys);
    // Converts what f returns to contiguous doubles, so a list or an integer array will do as
    // well. The size check that follows compares only the number of values, and it must come
    // before the copy, which reads exactly count of them into out.
    const DoubleArray values(f(px, py_));
    if (static_cast<std::size_t>(values.size()) != count)
      throw py::value_error("f returned " + std::to_string(values.size()) + " values for " + std::to_string(count) +
                            " points");
    std::copy(values.data(), values.data() + count, out);
  };
  cf::SampledOptions options;
  options.most_samples = maxSamples;
  options.grid.threads = threads;
  // Unlike the fit in FromGrid, this runs with the GIL held, since batch creates NumPy arrays and
  // calls a Python function.
  cf::Result<cf::SampledApproximation> fitted = cf::approximate_values(batch, r, tol, options);
  if (!fitted) Raise(fitted.error());
  const cf::SampledReport& report = fitted->report;
  py::dict d;
  d["samples"] = ReportDict(report.samples);
  d["dense_max_error"] = report.dense_max_error;
  d["dense_max_error_at"] = py::make_tuple(report.dense_max_error_x, report.dense_max_error_y);
  d["samples_per_axis"] = report.samples_per_axis;
  d["evaluations"] = report.evaluations;
  d["smooth"] = report.smooth;
  d["within_tolerance"] = report.within_tolerance;
  if (!report.within_tolerance) {
    // The warning names the larger of the two errors and where it lies, with a tie going to the
    // samples. With 0.002 at the samples and 0.005 at the midpoints, it reports 0.005 and the
    // midpoint's x and y.
    const bool atSamples = report.samples.max_error >= report.dense_max_error;
    WarnToleranceMissed({atSamples ? "the error of the stored function measured at the samples"
                                   : "the error of the stored function measured at the cells' midpoints",
                         atSamples ? report.samples.max_error : report.dense_max_error, "x, y",
                         atSamples ? report.samples.max_error_x : report.dense_max_error_x,
                         atSamples ? report.samples.max_error_y : report.dense_max_error_y, tol, ""});
  }
  return py::make_tuple(std::move(fitted->function), d);
}

}  // namespace

void bind_grid(py::module_& m) {
  // The axes are bound as plain objects so that None can be passed for an xarray.DataArray. Since
  // threads is unsigned in FromGrid, pybind11 refuses a negative number with a TypeError before
  // the function is entered.
  m.def("from_grid", &FromGrid, py::arg("x"), py::arg("y"), py::arg("z"), py::arg("tol"), py::kw_only(),
        py::arg("valid_only") = false, py::arg("no_data") = py::none(), py::arg("threads") = 0,
        R"(Fits the samples z[j, i] at (x[i], y[j]) (NumPy's meshgrid order) within tol at every sample.

x and y are strictly monotone 1-D arrays (a decreasing one is taken in reverse), z has the shape
(len(y), len(x)); or x and y are None and z is an xarray.DataArray with dimensions (y, x). Returns
(function, report): the report's max_error is the largest |stored function - z| over every sample,
measured on the function as stored. NaN and no_data samples raise ValueError with their count and
the first one, unless valid_only=True, which holds the bound at the other samples. Warns
(ToleranceWarning) when a sample misses the bound.)");
  m.def("from_values", &FromValues, py::arg("f"), py::arg("rect"), py::arg("tol"), py::kw_only(),
        py::arg("max_samples") = 1025, py::arg("threads") = 0,
        R"(Fits a function known by its values: f(x, y) takes two 1-D float64 arrays of points and returns
their values as an array. The engine samples a regular grid of rect, refined (up to max_samples per
axis) until the cells' midpoints are within tol too. Returns (function, report) with the error at the
samples and at the midpoints: measured, not certified. Warns (ToleranceWarning) when either exceeds tol.)");
}
