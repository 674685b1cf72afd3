// The Python module compactfunction: approximation from expressions or Python callables, NumPy
// evaluation on all cores, box estimates, storage, pickling, the tree as an array and the dump.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "CompiledBindings.h"
#include "InfoCommand.h"
#include "LUMCompactDump.h"
#include "LUMCompactFunctionImpNode.h"
#include "LUMKEPOutput.h"
#include "Pickles.h"
#include "PlotBindings.h"
#include "PointArrays.h"
#include "SurfaceBindings.h"
#include "TreeSummary.h"
#include "UsageError.h"
#include "cf/Batch.h"
#include "cf/Function.h"
#include "cf/Nodes.h"

namespace py = pybind11;

void bind_approximate(py::module_& m);

namespace {

// ---- failures ----

// Stored data that no reader accepts; raised as compactfunction.FormatError, a ValueError.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsFormatFailure(const std::error_code& error) {
  if (error.category() != cf::category()) return false;
  switch (static_cast<cf::errc>(error.value())) {
    case cf::errc::unknown_format:
    case cf::errc::unsupported_version:
    case cf::errc::bad_container:
    case cf::errc::truncated:
    case cf::errc::trailing_data:
    case cf::errc::bad_domain:
    case cf::errc::tree_too_deep:
    case cf::errc::corrupt_data:
    case cf::errc::needs_previous:
      return true;
    default:
      return false;
  }
}

// Raises the failure as Python's exception for it: OSError (the subclass for its errno) for the file
// system and destinations that are not regular files, FormatError for damaged data, MemoryError, else
// ValueError. A path names the file involved.
[[noreturn]] void RaiseOSError(const py::object& code, const std::string& message, const std::string& path) {
  const py::object type = py::module_::import("builtins").attr("OSError");
  const py::object failure = path.empty() ? type(code, message) : type(code, message, path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(failure.ptr())), failure.ptr());
  throw py::error_already_set();
}

// text is the failure's line (cf::Result::message).
[[noreturn]] void Raise(const std::error_code& error, const std::string& text, const std::string& path = {}) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    RaiseOSError(py::int_(error.value()), text, path);
  }
  if (error == cf::errc::not_regular_file) {
    // A folder is what the system itself would refuse with EISDIR; devices, FIFOs and sockets have no errno.
    const bool folder = py::module_::import("os").attr("path").attr("isdir")(path).cast<bool>();
    RaiseOSError(folder ? py::object(py::int_(EISDIR)) : py::object(py::none()), text, path);
  }
  const std::string message = path.empty() ? text : path + ": " + text;
  if (IsFormatFailure(error)) throw FormatError(message);
  if (error == cf::errc::out_of_memory) throw std::bad_alloc();
  throw py::value_error(message);
}

template <class T>
T Unwrapped(cf::Result<T> result, const std::string& path = {}) {
  if (!result) Raise(result.error(), result.message(), path);
  return std::move(*result);
}

void Unwrapped(const cf::Result<void>& result, const std::string& path) {
  if (!result) Raise(result.error(), result.message(), path);
}

// ---- names ----

cf::Format FormatNamed(const std::string& name) {
  cf::Format format;
  if (cf::FormatNamed(name.c_str(), format)) return format;
  throw py::value_error("format must be bits or compact, not \"" + name + "\"");
}

cf::Outside PolicyNamed(const std::string& name) {
  if (name == "nan") return cf::Outside::nan;
  if (name == "extrapolate") return cf::Outside::extrapolate;
  throw py::value_error("the outside policy must be nan or extrapolate, not \"" + name + "\"");
}

const char* PolicyName(cf::Outside policy) { return policy == cf::Outside::nan ? "nan" : "extrapolate"; }

// A str or os.PathLike as the path the library takes; a NUL in it is refused as open() refuses it.
std::string PathOf(const py::object& path) {
  const std::string text = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return text;
}

// ---- evaluation ----

py::tuple IntervalTuple(const cf::Interval& i) { return py::make_tuple(i.lower, i.upper); }

py::dict Bounds(const cf::Function& f, const std::pair<double, double>& xbox, const std::pair<double, double>& ybox) {
  const cf::BoxEstimate estimate = f.box_estimate({xbox.first, xbox.second, ybox.first, ybox.second});
  py::dict bounds;
  bounds["value"] = IntervalTuple(estimate.value);
  bounds["dx"] = IntervalTuple(estimate.dx);
  bounds["dy"] = IntervalTuple(estimate.dy);
  return bounds;
}

py::dict Enclose(const cf::Function& f, const std::pair<double, double>& xbox, const std::pair<double, double>& ybox) {
  const cf::Enclosure e = f.enclose({xbox.first, xbox.second, ybox.first, ybox.second});
  py::dict enclosure;
  for (std::size_t k = 0; k < outputNames.size(); ++k) {
    enclosure[outputNames[k]] = IntervalTuple(e.*cf::kEnclosedOutputs[k]);
  }
  return enclosure;
}

// yes (True), no (False) or unknown (None), and for no the point that shows it.
py::tuple SignAnswer(const cf::SignTest& test) {
  switch (test.answer) {
    case cf::Answer::yes:
      return py::make_tuple(true, py::none());
    case cf::Answer::no:
      return py::make_tuple(false, py::make_tuple(test.x, test.y));
    default:
      return py::make_tuple(py::none(), py::none());
  }
}

int CheckedDepth(int depth) {
  if (depth < 0 || depth > cf::kDeepestSignTest) {
    throw py::value_error("depth must be from 0 to " + std::to_string(cf::kDeepestSignTest) + ", not " +
                          std::to_string(depth));
  }
  return depth;
}

// The sign test above (is_above) or below, with the GIL released: it reads only the immutable tree,
// and its budget bounds its time.
py::tuple SignTestOf(const cf::Function& f, const std::pair<double, double>& xbox,
                     const std::pair<double, double>& ybox, double c, int depth, bool above) {
  const cf::Rect box{xbox.first, xbox.second, ybox.first, ybox.second};
  const int levels = CheckedDepth(depth);
  cf::SignTest test;
  {
    py::gil_scoped_release released;
    test = above ? f.is_above(box, c, levels) : f.is_below(box, c, levels);
  }
  return SignAnswer(test);
}

py::tuple IsAbove(const cf::Function& f, const std::pair<double, double>& xbox, const std::pair<double, double>& ybox,
                  double c, int depth) {
  return SignTestOf(f, xbox, ybox, c, depth, true);
}

py::tuple IsBelow(const cf::Function& f, const std::pair<double, double>& xbox, const std::pair<double, double>& ybox,
                  double c, int depth) {
  return SignTestOf(f, xbox, ybox, c, depth, false);
}

// ---- storage ----

py::bytes ToBytes(const cf::Function& f, const std::string& format) {
  const std::vector<unsigned char> bytes = Unwrapped(f.to_bytes(FormatNamed(format)));
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

cf::Function FromBytes(const py::buffer& data) {
  const py::buffer_info buffer = data.request();
  if (buffer.ndim > 1 || (buffer.ndim == 1 && buffer.strides[0] != buffer.itemsize)) {
    throw py::type_error("from_bytes needs contiguous bytes");
  }
  return Unwrapped(cf::from_bytes(static_cast<const unsigned char*>(buffer.ptr),
                                  static_cast<std::size_t>(buffer.size * buffer.itemsize)));
}

void Save(const cf::Function& f, const py::object& path, const std::string& format) {
  const std::string target = PathOf(path);
  const cf::Format chosen = FormatNamed(format);
  cf::Result<void> saved = [&] {
    py::gil_scoped_release released;
    return f.save(target, chosen);
  }();
  Unwrapped(saved, target);
}

cf::Function Load(const py::object& path) {
  const std::string source = PathOf(path);
  cf::Result<cf::Function> loaded = [&] {
    py::gil_scoped_release released;
    return cf::load(source);
  }();
  return Unwrapped(std::move(loaded), source);
}

// ---- the tree ----

// Of the stored form, as `compactfn info` describes the file f.save writes.
py::object Info(const cf::Function& f) {
  try {
    const cf::Function stored = Unwrapped(cf::from_bytes(Unwrapped(f.to_bytes(cf::Format::bits))));
    return py::module_::import("json").attr("loads")(JsonText(*FunctionInfoJson(stored.root())));
  } catch (const DataError& error) {
    throw py::value_error(error.what());
  }
}

// Every node as one record of a NumPy structured array, its fields in the order of nodeFields.
constexpr std::array<const char*, 10> nodeFields = {"slot", "level", "x",       "y",       "hx",
                                                    "hy",   "value", "x_slope", "y_slope", "twist"};

py::array Nodes(const cf::Function& f) {
  std::vector<py::list> columns(nodeFields.size());
  cf::visit_nodes(f.root(), [&columns](const cf::PlacedNode& placed) {
    const double(&c)[2][2] = placed.node._Coefficients;
    const py::object values[] = {py::str(TreeSummary::slotNames[placed.slot]),
                                 py::int_(placed.level),
                                 py::float_(placed.x),
                                 py::float_(placed.y),
                                 py::float_(placed.hx),
                                 py::float_(placed.hy),
                                 py::float_(c[0][0]),
                                 py::float_(c[0][1]),
                                 py::float_(c[1][0]),
                                 py::float_(c[1][1])};
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k].append(values[k]);
  });
  py::list dtype;
  for (std::size_t k = 0; k < nodeFields.size(); ++k) {
    dtype.append(py::make_tuple(nodeFields[k], k == 0 ? "U9" : k == 1 ? "i4" : "f8"));
  }
  py::array nodes = py::module_::import("numpy").attr("zeros")(columns[0].size(), dtype);
  for (std::size_t k = 0; k < nodeFields.size(); ++k) nodes[py::str(nodeFields[k])] = columns[k];
  return nodes;
}

std::string Dump(const cf::Function& fx, const cf::Function& fy, const cf::Function& fz) {
  LUMKEPOutput output;
  // The dump only reads the roots; its interface takes them as modifiable pointers.
  auto root = [](const cf::Function& f) { return const_cast<LUMCompactFunctionImp*>(&f.root()); };
  LUMCompactDump dump(root(fx), root(fy), root(fz), output);
  dump.Run();
  return output.Text();
}

std::string Repr(const cf::Function& f) {
  const cf::Rect r = f.rect();
  auto number = [](double value) { return py::repr(py::float_(value)).cast<std::string>(); };
  return "<compactfunction.Function on [" + number(r.xmin) + ", " + number(r.xmax) + "] x [" + number(r.ymin) +
         ", " + number(r.ymax) + "], " + std::to_string(f.node_count()) + " nodes, quantum " + number(f.quantum()) +
         ", outside " + PolicyName(f.outside()) + ">";
}

}  // namespace

void bind_grid(py::module_& m);

PYBIND11_MODULE(compactfunction, m) {
  m.doc() = R"(Compact functions: adaptive sums of bicubic Hermite terms approximating f(x, y) on a
rectangle to a tolerance, evaluated with NumPy on all cores.)";

  py::register_exception<FormatError>(m, "FormatError", PyExc_ValueError).doc() =
      "Stored data that no reader accepts: damaged, truncated or of another kind. A ValueError.";

  py::class_<cf::Function>(m, "Function", R"(A compact function of x and y on its rectangle.

Immutable and safe to share between threads; created by approximate, load and from_bytes. Evaluation
takes NumPy arrays or scalars of real numbers for x and y, broadcasts them against each other and
returns float64 arrays of their common shape, or a Python float when both are scalars. Points
outside the rectangle give NaN unless the function was made with with_outside("extrapolate").
Large arrays are split across `threads` threads (default: all cores) with the GIL released; every
point gives the same bits as the C++ evaluators.)")
      .def("__call__", [](const cf::Function& f, const py::handle& x, const py::handle& y,
                          std::optional<long> threads) { return Evaluate(f, x, y, "value", threads); },
           py::arg("x"), py::arg("y"), py::kw_only(), py::arg("threads") = py::none(),
           "The value at the points (x, y): eval(x, y).")
      .def("eval", &Evaluate<cf::Function>, py::arg("x"), py::arg("y"), py::arg("what") = "value", py::kw_only(),
           py::arg("threads") = py::none(),
           "The value or a partial derivative at the points (x, y); what is one of value, dx, dy, dxx, dxy, "
           "dyy, dxxx, dxxy, dxyy, dyyy.")
      .def("eval_all", &EvaluateAll<cf::Function>, py::arg("x"), py::arg("y"), py::kw_only(), py::arg("threads") = py::none(),
           "A dict of the value and all nine partial derivatives up to order three at the points (x, y), keyed "
           "as for eval.")
      .def("bounds", &Bounds, py::arg("xbox"), py::arg("ybox"),
           R"(Estimated bounds over the box xbox x ybox, each a pair (lo, hi): a dict of intervals (lo, hi)
for the value and the first derivatives, keys value, dx and dy. The estimate comes from a
second-order expansion about the box's centre with second-derivative ranges sampled over the whole
rectangle: close and cheap, not a guaranteed enclosure. A box not within the rectangle gives NaN
bounds unless the function extrapolates.)")
      .def("enclose", &Enclose, py::arg("xbox"), py::arg("ybox"),
           R"(Guaranteed bounds over the box xbox x ybox, each a pair (lo, hi): a dict of intervals (lo, hi)
for the value and all nine partial derivatives up to order three, keyed as for eval. Every value
eval gives at a point of the box, its rounding included, lies in them. A box not within the
rectangle gives NaN bounds unless the function extrapolates.)")
      .def("is_above", &IsAbove, py::arg("xbox"), py::arg("ybox"), py::arg("c") = 0.0, py::arg("depth") = 4,
           R"(Is f > c at every point of the box? (True, None) when the enclosure proves it, (False, (x, y))
with a point of the box where f(x, y) <= c, (None, None) when neither shows after splitting the
box depth times (depth from 0 to 40) or after 16384 boxes. A box not within the rectangle answers
(None, None) unless the function extrapolates. Runs with the GIL released.)")
      .def("is_below", &IsBelow, py::arg("xbox"), py::arg("ybox"), py::arg("c") = 0.0, py::arg("depth") = 4,
           "Is f < c at every point of the box? As is_above, with the comparisons turned round.")
      .def_property_readonly("rect", [](const cf::Function& f) {
            const cf::Rect r = f.rect();
            return py::make_tuple(r.xmin, r.xmax, r.ymin, r.ymax);
          }, "The rectangle (xmin, xmax, ymin, ymax).")
      .def_property_readonly("quantum", &cf::Function::quantum,
                             "The step in which coefficients are stored: for an approximation, one that keeps its "
                             "stored form within the tolerance.")
      .def_property_readonly("outside", [](const cf::Function& f) { return PolicyName(f.outside()); },
                             "What points outside the rectangle give: \"nan\" (the default) or \"extrapolate\".")
      .def("with_outside", [](const cf::Function& f, const std::string& policy) {
            return f.with_outside(PolicyNamed(policy));
          }, py::arg("policy"),
           R"(The same function answering points outside the rectangle by policy: "nan", or "extrapolate"
(the cubic terms continued: no smooth extension of the function).)")
      .def("__len__", &cf::Function::node_count, "The number of nodes, corners included.")
      .def("save", &Save, py::arg("path"), py::arg("format") = "bits",
           R"(Writes the function to the file at path in the bit format ("bits", tag "CFBS") or the compact
format ("compact", tag "LUMMSTRM"). The file is replaced only once complete. Raises OSError for the
file system and for a destination that is not a regular file, ValueError for a function that has no
stored form.)")
      .def("to_bytes", &ToBytes, py::arg("format") = "bits", "The bytes save writes, as bytes.")
      .def("info", &Info, R"(The report `compactfn info --json` gives of a stored function, without the keys of its file:
rectangle, quantum, nodes (per root slot and total), depth (deepest level per refinement slot) and
encodings (the size in each format).)")
      .def("nodes", &Nodes, R"(Every node of the tree as a NumPy structured array, slot by slot, each tree depth first.

Fields: slot (the root slot it hangs from: SouthWest, SouthEast, NorthWest, NorthEast, West, East,
South, North, Center), level (1 for the slot's own node), x and y (its position), hx and hy (its
half-extents), and its four coefficients value, x_slope, y_slope and twist (the slopes scaled by hx
and hy, the twist by hx * hy).)")
      .def("__repr__", &Repr);
  bind_pickles(m);

  bind_approximate(m);
  m.def("load", &Load, py::arg("path"),
        R"(Reads the function stored at path in either format; the file's tag tells which. Raises OSError
for the file system and FormatError for data no reader accepts.)");
  m.def("from_bytes", &FromBytes, py::arg("data"),
        "Reads a function from bytes in either format, as to_bytes gives them; raises FormatError for data no "
        "reader accepts.");
  m.def("dump", &Dump, py::arg("fx"), py::arg("fy"), py::arg("fz"),
        R"(The dump text of three functions giving the X, Y and Z coordinates of a surface over one
parameter square, as `compactfn dump` prints it.)");
  bind_compiled(m);
  bind_grid(m);
  bind_plot(m);
  bind_surface(m);
}
