// Function.plot and the notebook's picture of a function: the pictures of `compactfn plot`, drawn by
// the same renderer.
#include "PlotBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "CompactFileIO.h"
#include "ExpressionError.h"
#include "ExpressionFunction.h"
#include "PictureFile.h"
#include "Plot.h"
#include "SymbolicDerivatives.h"
#include "cf/Function.h"

namespace py = pybind11;

namespace {

// The options of Function.plot, as the tool's options of the same names.
struct PlotRequest {
  // bind_plot fills this struct by position from a braced list, and neighbouring fields share
  // types, so swapping title and xLabel here would still compile and mix up the two texts. The
  // order must stay that of the list there. An empty optional means that Python passed None.
  std::optional<std::string> size;
  std::optional<double> dpi;
  std::optional<double> fontSize;
  std::optional<std::string> aspect;
  std::optional<std::string> title;
  std::optional<std::string> xLabel;
  std::optional<std::string> yLabel;
  std::optional<int> grid;
  std::optional<std::string> what;
  // Azimuth first, then elevation, both in degrees; OptionsOf unpacks the pair in this order.
  std::optional<std::pair<double, double>> view;
  // Has no default here: PlotRequest{} makes it false by value-initialisation, while a plain
  // declaration would leave it indeterminate.
  bool nodes;
};

// Starts from the renderer's own defaults and overwrites only what the caller gave, so no default
// is repeated on this side except that of nodes. A bad value throws cf::plot::Error, which Plot
// turns into ValueError.
cf::plot::Options OptionsOf(const PlotRequest& request, cf::plot::Format format) {
  cf::plot::Options options;
  cf::plot::Page& page = options.page;
  if (request.dpi) page.dpi = *request.dpi;
  if (request.fontSize) page.fontSize = *request.fontSize;
  cf::plot::CheckPage(page, format);
  // The size comes after dpi is set and checked, because a size in pixels is a length only at a
  // given dpi: 700 pixels at 200 dpi are 3.5 inches.
  if (request.size) cf::plot::SetPageSize(page, *request.size, format);
  if (request.aspect) page.aspect = cf::plot::AspectNamed(*request.aspect);
  // Copied as an optional, unlike the labels, so that an empty title (no title) stays distinct
  // from none given (the default one).
  options.title = request.title;
  if (request.xLabel) page.xLabel = *request.xLabel;
  if (request.yLabel) page.yLabel = *request.yLabel;
  if (request.grid) {
    if (*request.grid < cf::plot::smallestGrid) throw cf::plot::Error("grid must be at least 2");
    options.grid = *request.grid;
  }
  if (request.what) options.what = *request.what;
  if (request.view) std::tie(options.azimuth, options.elevation) = *request.view;
  options.nodes = request.nodes;
  return options;
}

// Samples of data for an error map: NumPy's meshgrid order, z[j, i] at (x[i], y[j]), NaN where missing.
struct DataArrays {
  // Plain C++ copies, with values flattened row by row: for 3 xs and 2 ys, z[1, 2] is values[1 * 3
  // + 2] = values[5]. Holding no Python object, they can be read while the GIL is released.
  std::vector<double> xs, ys, values;
};

// The elements of array as doubles in C order, whatever its dtype or strides. The result is a
// copy, so it doesn't depend on the array's lifetime or on later changes to it.
std::vector<double> ValuesOf(const py::object& array, py::ssize_t dimensions, const char* name) {
  using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
  Doubles values;
  try {
    // Constructing the array raises NumPy's error, which the handler needs to tell a lack of
    // memory from other failures.
    values = Doubles(array);
  } catch (py::error_already_set& failure) {
    // An array too large to convert raises NumPy's MemoryError; anything else is not an array of numbers.
    if (failure.matches(PyExc_MemoryError)) throw;
  }
  if (!values || values.ndim() != dimensions) {
    throw cf::plot::Error(std::string("data: ") + name + " must be a " + std::to_string(dimensions) +
                          "-D array of numbers");
  }
  return std::vector<double>(values.data(), values.data() + values.size());
}

// data=(x, y, z) as vectors, or raises ValueError for another shape.
std::optional<DataArrays> DataOf(const py::object& data) {
  if (data.is_none()) return std::nullopt;
  if (!py::isinstance<py::sequence>(data) || py::len(data) != 3) throw cf::plot::Error("data must be (x, y, z)");
  const py::sequence xyz = py::reinterpret_borrow<py::sequence>(data);
  DataArrays arrays{ValuesOf(xyz[0], 1, "x"), ValuesOf(xyz[1], 1, "y"), ValuesOf(xyz[2], 2, "z")};
  // ValuesOf returned z flattened, so its shape is read from the object again. Equal element
  // counts wouldn't be enough: a (3, 2) z has the 6 values that 3 xs and 2 ys need, but in the
  // wrong layout.
  const auto z = py::array::ensure(xyz[2]);
  if (std::size_t(z.shape(0)) != arrays.ys.size() || std::size_t(z.shape(1)) != arrays.xs.size()) {
    throw cf::plot::Error("data: z.shape must be (len(y), len(x))");
  }
  return arrays;
}

// The picture of g of the kind; f, an expression, or data is what an error map compares g with.
std::vector<unsigned char> Render(const cf::Function& g, const std::string& kind, const std::optional<std::string>& f,
                                  const std::optional<DataArrays>& data, cf::plot::Format format,
                                  const cf::plot::Options& options) {
  // The checks run before any drawing, so an option that the kind would ignore is an error rather
  // than silently dropped. With both f and data given for another kind, the message names f.
  if ((f || data) && kind != "error") {
    throw cf::plot::Error(std::string(f ? "f" : "data") + " goes with kind \"error\"");
  }
  if (f && data) throw cf::plot::Error("f and data: the error map is against one of them");
  if (options.nodes && kind != "surface") throw cf::plot::Error("nodes goes with kind \"surface\"");
  // The tolerance of a function made in Python is twice its quantum, as for a stored one.
  const cf::Rect r = g.rect();
  // Python's repr gives the shortest text that reads back as the same double, such as 0.1 or 2.0.
  // It needs the GIL, so the description is built before any release below.
  auto number = [](double v) { return py::repr(py::float_(v)).cast<std::string>(); };
  const std::string what =
      "Function on [" + number(r.xmin) + ", " + number(r.xmax) + "] x [" + number(r.ymin) + ", " + number(r.ymax) + "]";
  const cf::plot::Subject subject{g.root(), what, std::numeric_limits<double>::quiet_NaN()};
  if (kind == "error" && data) {
    // The release lasts until the return or a throw. Its destructor takes the GIL back during
    // unwinding too, so Plot's handlers can create Python exceptions.
    py::gil_scoped_release released;
    return cf::plot::RenderDataErrors(subject, {data->xs, data->ys, data->values, "arrays"}, format, options);
  }
  // Error maps against data have already returned, so here only f can be the reference.
  if (kind == "error") {
    if (!f) {
      throw cf::plot::Error("kind \"error\" needs f, an expression in x and y to compare g with, or data=(x, y, z)");
    }
    const cf::ExpressionFunction function(cf::DeriveAll(*f));
    py::gil_scoped_release released;
    return cf::plot::RenderErrors(function, *f, subject, format, options);
  }
  py::gil_scoped_release released;
  if (kind == "nodes") return cf::plot::RenderNodes(subject, format, options);
  if (kind == "value") return cf::plot::RenderValues(subject, format, options);
  if (kind == "surface") return cf::plot::RenderHeightSurface(subject, format, options);
  // Thrown with the GIL released, which is fine for a C++ exception that touches no Python object.
  throw cf::plot::Error("kind must be nodes, value, error or surface, not \"" + kind + "\"");
}

// Writes the picture to path as a whole, or raises OSError naming it.
void Write(const std::string& path, const std::vector<unsigned char>& picture) {
  // Declared outside the block so that the code outlives the release: everything after the block
  // creates Python objects and needs the GIL again.
  std::error_code written;
  {
    py::gil_scoped_release released;
    written = cf::write_file_atomically(path, picture.data(), picture.size());
  }
  if (!written) return;
  // Only codes of these two categories are passed on as an errno; a code of any other category
  // would be mistaken for an unrelated system error, so it becomes None.
  const bool system = written.category() == std::generic_category() || written.category() == std::system_category();
  const py::object code = system ? py::object(py::int_(written.value())) : py::object(py::none());
  const py::object failure = py::module_::import("builtins").attr("OSError")(code, written.message(), path);
  // Calling OSError with an errno may return a subclass, as ENOENT gives FileNotFoundError, so the
  // exception is raised with the instance's own type.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(failure.ptr())), failure.ptr());
  throw py::error_already_set();
}

// Runs one request from start to end: path to format, options and data to checked C++ values, then
// rendering, then bytes or a file. Errors already raised in Python, such as the OSError of Write,
// pass through the handlers unchanged.
py::object Plot(const cf::Function& g, const std::string& kind, const py::object& path, const PlotRequest& request,
                const std::optional<std::string>& f, const py::object& data = py::none()) {
  // os.fspath accepts strings and path objects such as pathlib.Path, and raises TypeError for
  // something like a number.
  const std::optional<std::string> target =
      path.is_none() ? std::nullopt : std::optional(py::module_::import("os").attr("fspath")(path).cast<std::string>());
  try {
    const cf::plot::Format format = target ? cf::plot::FormatOf(*target) : cf::plot::Format::png;
    // The picture is complete in memory before Write is called, so a bad option or a failed
    // rendering leaves an existing file at the path untouched.
    const std::vector<unsigned char> picture = Render(g, kind, f, DataOf(data), format, OptionsOf(request, format));
    if (!target) return py::bytes(reinterpret_cast<const char*>(picture.data()), picture.size());
    Write(*target, picture);
    return py::none();
  } catch (const cf::plot::Error& error) {
    throw py::value_error(error.what());
  } catch (const cf::ExpressionError& error) {
    throw py::value_error(error.what());
  }
}

}  // namespace

// Borrows the class already registered in the module and adds methods to it; declaring py::class_
// anew would register the type twice, which pybind11 refuses.
void bind_plot(py::module_& m) {
  auto function = py::reinterpret_borrow<py::class_<cf::Function>>(m.attr("Function"));
  function.def(
      "plot",
      [](const cf::Function& g, const std::string& kind, const py::object& path, std::optional<std::string> size,
         std::optional<double> dpi, std::optional<double> fontSize, std::optional<std::string> aspect,
         std::optional<std::string> title, std::optional<std::string> xlabel, std::optional<std::string> ylabel,
         std::optional<int> grid, std::optional<std::string> what, std::optional<std::string> f,
         std::optional<std::pair<double, double>> view, bool nodes, const py::object& data) {
        return Plot(g, kind, path, {size, dpi, fontSize, aspect, title, xlabel, ylabel, grid, what, view, nodes}, f,
                    data);
      },
      py::arg("kind") = "value", py::arg("path") = py::none(), py::kw_only(), py::arg("size") = py::none(),
      py::arg("dpi") = py::none(), py::arg("font_size") = py::none(), py::arg("aspect") = py::none(),
      py::arg("title") = py::none(), py::arg("xlabel") = py::none(), py::arg("ylabel") = py::none(),
      py::arg("grid") = py::none(), py::arg("what") = py::none(), py::arg("f") = py::none(),
      py::arg("view") = py::none(), py::arg("nodes") = false, py::arg("data") = py::none(),
      R"(A picture of the function, as `compactfn plot` draws it: returns the PNG's bytes, or with a path
writes the picture there (PNG, SVG or PDF by its extension; replaced only once complete) and
returns None.

kind: "value" (a colour map of g or of what = dx, dy, dxx, dxy, dyy, with contours), "nodes" (the
tree), "error" (|f - g| or its first derivatives against f, an expression in x and y, with the
tolerance marked; or with data=(x, y, z), NumPy arrays with z[j, i] at (x[i], y[j]), |g - data| at
each sample, NaN samples left out) or "surface" (z = g(x, y) in perspective, coloured by its height or by what;
nodes=True marks the nodes).
The page: size "WxH" with a unit in, cm, mm, pt or px (default 3.5x2.8in; without a unit pixels for
PNG, points for SVG and PDF), dpi for PNG (default 200), font_size in points (default 8), aspect
"equal" (x and y in one unit, the default) or "auto", title ("" for none), xlabel, ylabel; grid
samples per side;
view (azimuth, elevation) in degrees. Bad options and samples that are not finite raise ValueError,
a path that cannot be written OSError.)");
  // Gives the same bytes as plot() without arguments, since every option is left unset.
  function.def(
      "_repr_png_", [](const cf::Function& g) { return Plot(g, "value", py::none(), PlotRequest{}, std::nullopt); },
      "The value map as PNG bytes, which notebooks show for a function.");
}
