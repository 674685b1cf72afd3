// compactfunction.Function: evaluation at points, bounds and sign tests over boxes, the outside
// policy and the function's description.
#include "FunctionBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "MosaicBindings.h"
#include "OutsidePolicy.h"
#include "PointArrays.h"
#include "cf/Batch.h"
#include "cf/Function.h"

namespace py = pybind11;

namespace {

py::tuple IntervalTuple(const cf::Interval& i) { return py::make_tuple(i.lower, i.upper); }

// Each box comes as two pairs and goes to cf::Rect in the order xmin, xmax, ymin, ymax: an xbox of
// (0, 1) and a ybox of (2, 3) become {0, 1, 2, 3}. Swapping the middle two would still compile,
// since all four are doubles. These are the estimated bounds; Enclose gives the guaranteed ones.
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
  // Pairs names with members by position: the name at k labels the interval that the member
  // pointer kEnclosedOutputs[k] selects from the enclosure. The two tables must therefore keep the
  // same order and length, as a change to one alone would put a bound under the wrong key.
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
    // Catches the unknown answer. It yields None rather than False, so a caller in Python has to
    // test the first item with "is True" or "is False": None is falsy too, but proves nothing
    // about the box.
    default:
      return py::make_tuple(py::none(), py::none());
  }
}

// Both ends are allowed: 0 and kDeepestSignTest pass and come back unchanged, while -1 or one more
// than the limit raises ValueError with the range and the value given. SignTestOf calls this
// before any work is done on the tree.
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
  // The box and the depth are turned into plain C++ values before the GIL is released, so the
  // block below touches no Python object.
  const int levels = CheckedDepth(depth);
  cf::SignTest test;
  {
    // The inner braces end the release. Its destructor takes the GIL back before SignAnswer runs,
    // which needs it because it makes Python tuples. The result is declared outside the block so
    // that it outlives it.
    py::gil_scoped_release released;
    test = above ? f.is_above(box, c, levels) : f.is_below(box, c, levels);
  }
  return SignAnswer(test);
}

// Binds the shared test to the direction "above". This function and IsBelow differ only in the
// flag they pass, so checks of the depth and handling of the GIL belong in SignTestOf, where both
// get them.
py::tuple IsAbove(const cf::Function& f, const std::pair<double, double>& xbox, const std::pair<double, double>& ybox,
                  double c, int depth) {
  return SignTestOf(f, xbox, ybox, c, depth, true);
}

py::tuple IsBelow(const cf::Function& f, const std::pair<double, double>& xbox, const std::pair<double, double>& ybox,
                  double c, int depth) {
  return SignTestOf(f, xbox, ybox, c, depth, false);
}

std::string Repr(const cf::Function& f) {
  const cf::Rect r = f.rect();
  // Python's repr gives the shortest digits that read back as the same double. std::to_string
  // would print six fixed decimals, so a quantum of 1e-9 would show as 0.000000 instead of 1e-09.
  auto number = [](double value) { return py::repr(py::float_(value)).cast<std::string>(); };
  return "<compactfunction.Function on [" + number(r.xmin) + ", " + number(r.xmax) + "] x [" + number(r.ymin) + ", " +
         number(r.ymax) + "], " + std::to_string(f.node_count()) + " nodes, quantum " + number(f.quantum()) +
         ", outside " + OutsidePolicyName(f.outside()) + ">";
}

}  // namespace

// Registers cf::Function with pybind11. The tuples returned by from_grid and from_values and the
// result of Mosaic.tile hold such objects, and converting them to Python fails unless the type has
// been registered by then.
void bind_function(py::module_& m) {
  py::class_<cf::Function>(m, "Function", R"(A compact function of x and y on its rectangle.

Immutable and safe to share between threads; created by approximate, load and from_bytes. Evaluation
takes NumPy arrays or scalars of real numbers for x and y, broadcasts them against each other and
returns float64 arrays of their common shape, or a Python float when both are scalars. Points
outside the rectangle give NaN unless the function was made with with_outside("extrapolate").
Large arrays are split across `threads` threads (default: all cores) with the GIL released; every
point gives the same bits as the C++ evaluators.)")
      .def(
          "__call__",
          [](const py::object& self, const py::handle& x, const py::handle& y, std::optional<long> threads) {
            // The thread count is passed on only when the caller gave one, so that otherwise the
            // call made for a block uses its own default. Self arrives as a Python object, not as
            // a C++ reference, because the Dask route has to keep the callable itself for later.
            py::dict kwargs;
            if (threads) kwargs["threads"] = *threads;
            py::object lazy = dask_evaluated(self, x, y, kwargs);  // Dask arrays in: a Dask array out
            // None from dask_evaluated means that neither x nor y is a Dask array, and the points
            // are evaluated at once. The blocks of a lazy result come back through this same call
            // with NumPy arrays and then take this branch.
            return lazy.is_none() ? Evaluate(self.cast<const cf::Function&>(), x, y, "value", threads) : lazy;
          },
          py::arg("x"), py::arg("y"), py::kw_only(), py::arg("threads") = py::none(),
          "The value at the points (x, y): eval(x, y). A dask.array for x or y gives a dask.array, evaluated "
          "block by block with the same bits.")
      .def("eval", &Evaluate<cf::Function>, py::arg("x"), py::arg("y"), py::arg("what") = "value", py::kw_only(),
           py::arg("threads") = py::none(),
           "The value or a partial derivative at the points (x, y); what is one of value, dx, dy, dxx, dxy, "
           "dyy, dxxx, dxxy, dxyy, dyyy.")
      .def("eval_all", &EvaluateAll<cf::Function>, py::arg("x"), py::arg("y"), py::kw_only(),
           py::arg("threads") = py::none(),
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
      .def_property_readonly(
          "rect",
          [](const cf::Function& f) {
            // Flattened in the order xmin, xmax, ymin, ymax, which is also the order from_values
            // reads its rect argument in, so this tuple can be passed there unchanged.
            const cf::Rect r = f.rect();
            return py::make_tuple(r.xmin, r.xmax, r.ymin, r.ymax);
          },
          "The rectangle (xmin, xmax, ymin, ymax).")
      .def_property_readonly("quantum", &cf::Function::quantum,
                             "The step in which coefficients are stored: for an approximation, one that keeps its "
                             "stored form within the tolerance.")
      .def_property_readonly(
          "outside", [](const cf::Function& f) { return OutsidePolicyName(f.outside()); },
          "What points outside the rectangle give: \"nan\" (the default) or \"extrapolate\".")
      .def(
          "with_outside",
          [](const cf::Function& f, const std::string& policy) { return f.with_outside(OutsidePolicyNamed(policy)); },
          py::arg("policy"),
          R"(The same function answering points outside the rectangle by policy: "nan", or "extrapolate"
(the cubic terms continued: no smooth extension of the function).)")
      .def("__len__", &cf::Function::node_count, "The number of nodes, corners included.")
      .def("__repr__", &Repr);
}
