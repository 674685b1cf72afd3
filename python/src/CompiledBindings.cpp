/*
 * Exposes the compiled form of a Function to Python and adds the compile method that makes it.
 * Compiled runs the library's compiler and pairs the result with a copy of its source function;
 * that pair is the object Python holds, and the bound methods pass their arguments to it and turn
 * the results into tuples, dicts and NumPy arrays. Pickling stores only the source, and the
 * module's _compiled function compiles it again on loading. Function must already be in the module
 * when bind_compiled runs, since both compile and the pickle reader look it up there.
 */
#include "CompiledBindings.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"
#include "OutsidePolicy.h"
#include "Pickles.h"
#include "PointArrays.h"
#include "cf/Compiled.h"

namespace py = pybind11;

namespace {

// A compiled function with the function it was compiled from, so that a pickle carries the
// function's exact form and loading compiles it again: the same tree compiles to the same cells,
// bit for bit. Holding the function keeps its tree alive as long as the compiled one.
struct PicklableCompiled : cf::CompiledFunction {
  // Takes over both parts. They must belong together: pickling writes source alone, so a
  // mismatched pair would come back from a pickle as a different function.
  PicklableCompiled(cf::CompiledFunction compiled, cf::Function function)
      : cf::CompiledFunction(std::move(compiled)), source(std::move(function)) {}
  cf::Function source;
};

// Compiles without the GIL and takes it back when the lambda returns, before Unwrapped can raise a
// Python exception. f is read while other threads may run and is copied only afterwards, so it
// must stay alive and unchanged during the compilation; the Python call holds a reference to its
// object.
PicklableCompiled Compiled(const cf::Function& f) {
  cf::Result<cf::CompiledFunction> compiled = [&] {
    py::gil_scoped_release released;
    return cf::compile(f);
  }();
  return PicklableCompiled(Unwrapped(std::move(compiled)), f);
}

// The module's _compiled: what a pickle of a CompiledFunction calls on the Function it carries (a
// Python function, so that pickle can name it by its module).
void DefineCompiledReader(py::module_& module) {
  // This dict becomes the globals of the function defined below, and that function keeps it alive.
  // The name function_type is looked up in it at each call, so the type check does not depend on a
  // later change to the module's Function attribute.
  py::dict scope;
  scope["function_type"] = module.attr("Function");
  py::exec(R"(
def _compiled(function):
    """The compiled form of a Function, as pickles of a CompiledFunction call it."""
    if type(function) is not function_type:
        raise TypeError("a CompiledFunction is compiled from a compactfunction.Function")
    return function.compile()
)",
           scope);
  py::object reader = scope["_compiled"];
  // Pickle records a function by its module and name and finds it again by import. The bare scope
  // gives no such module, so without this line and the attribute set below a pickle could not
  // refer to _compiled.
  reader.attr("__module__") = module.attr("__name__");
  module.attr("_compiled") = reader;
}

// The box xbox x ybox, the rectangle's side where one is None.
cf::Rect BoxOf(const PicklableCompiled& g, const std::optional<std::pair<double, double>>& xbox,
               const std::optional<std::pair<double, double>>& ybox) {
  // Each side is filled in on its own: on the rectangle [0, 4] x [0, 2], xbox = (0, 1) with ybox
  // None gives {0, 1, 0, 2}. Bounds that are given pass through as they are, with no check of
  // their order or of whether they lie within the rectangle.
  const cf::Rect r = g.rect();
  return {xbox ? xbox->first : r.xmin, xbox ? xbox->second : r.xmax, ybox ? ybox->first : r.ymin,
          ybox ? ybox->second : r.ymax};
}

// An extremum as a dict; one the search could not certify within tol also warns.
py::dict ExtremumDict(const cf::Extremum& e, const char* which) {
  // A NaN bound brackets nothing, so the text of the warning would be untrue; such a result is
  // returned without one, and its certified entry still says false.
  if (!e.certified && !std::isnan(e.bound)) {
    PyErr_WarnEx(PyExc_RuntimeWarning,
                 (std::string("the ") + which +
                  " is not certified within the tolerance: the search stopped at its "
                  "limit of boxes; value and bound still bracket it")
                     .c_str(),
                 2);
  }
  py::dict d;
  d["value"] = e.value;
  d["x"] = e.x;
  d["y"] = e.y;
  d["bound"] = e.bound;
  d["certified"] = e.certified;
  return d;
}

py::tuple IntervalTuple(const cf::Interval& i) { return py::make_tuple(i.lower, i.upper); }

// Copies the contour into Python objects, so the caller must hold the GIL. The arrays own their
// data and do not refer to c once this returns.
py::dict ContourDict(const cf::Contour& c) {
  py::list lines;
  for (const auto& line : c.lines) {
    py::array_t<double> points({static_cast<py::ssize_t>(line.size()), py::ssize_t{2}});
    // The unchecked view skips NumPy's bounds checks; the indices stay inside because the array
    // was created with line.size() rows and two columns.
    auto view = points.mutable_unchecked<2>();
    for (std::size_t i = 0; i < line.size(); ++i) {
      view(i, 0) = line[i].x;
      view(i, 1) = line[i].y;
    }
    lines.append(points);
  }
  py::list undecided;
  // Each box is given in the order xmin, xmax, ymin, ymax, the same as the rect property, so it
  // can be compared with it directly.
  for (const cf::Rect& b : c.undecided) undecided.append(py::make_tuple(b.xmin, b.xmax, b.ymin, b.ymax));
  py::dict d;
  d["level"] = c.level;
  d["lines"] = lines;
  d["distance"] = c.distance;
  d["square"] = py::make_tuple(c.square[0], c.square[1]);
  d["undecided"] = undecided;
  return d;
}

std::string Repr(const PicklableCompiled& g) {
  const cf::Rect r = g.rect();
  // Python's repr gives the shortest digits that read back as the same double, so 0.1 prints as
  // 0.1; std::to_string would print 0.100000 and lose small values.
  auto number = [](double value) { return py::repr(py::float_(value)).cast<std::string>(); };
  return "<compactfunction.CompiledFunction on [" + number(r.xmin) + ", " + number(r.xmax) + "] x [" + number(r.ymin) +
         ", " + number(r.ymax) + "], " + std::to_string(g.cell_count()) + " cells, outside " +
         OutsidePolicyName(g.outside()) + ">";
}

using Side = std::optional<std::pair<double, double>>;

}  // namespace

void bind_compiled(py::module_& m) {
  // Python knows only the wrapper type, not cf::CompiledFunction as a base, so a library method is
  // visible there only if it is bound here.
  py::class_<PicklableCompiled>(m, "CompiledFunction", R"(A Function compiled into one bicubic per cell.

Made by Function.compile(); immutable and safe to share between threads. It keeps the Function it
came from, and pickles as that function's exact form (loading compiles it again, bit for bit).
Evaluates as Function does (NumPy arrays or scalars, broadcast, threads=), within 16 ulp of the
largest magnitude of each output over the rectangle of what the Function gives, several times
faster; on the rectangle's East and North borders and, when extrapolating, outside it, bit for bit
as the Function. Adds integrals in closed form, certified extrema, ranges and level lines.)")
      .def(
          "__call__",
          [](const PicklableCompiled& g, const py::handle& x, const py::handle& y, std::optional<long> threads) {
            // Calls the same Evaluate as eval does, with the output fixed to the value, so g(x, y)
            // and g.eval(x, y) cannot drift apart.
            return Evaluate(g, x, y, "value", threads);
          },
          py::arg("x"), py::arg("y"), py::kw_only(), py::arg("threads") = py::none(), "The value at the points (x, y).")
      .def("eval", &Evaluate<PicklableCompiled>, py::arg("x"), py::arg("y"), py::arg("what") = "value", py::kw_only(),
           py::arg("threads") = py::none(), "The value or a partial derivative at the points (x, y), as Function.eval.")
      .def("eval_all", &EvaluateAll<PicklableCompiled>, py::arg("x"), py::arg("y"), py::kw_only(),
           py::arg("threads") = py::none(),
           "A dict of the value and all nine partial derivatives at the points (x, y), as Function.eval_all.")
      .def(
          "integrate",
          [](const PicklableCompiled& g, const Side& xbox, const Side& ybox) {
            return g.integrate(BoxOf(g, xbox, ybox));
          },
          py::arg("xbox") = py::none(), py::arg("ybox") = py::none(),
          R"(The integral over the box xbox x ybox (the rectangle's side where None), exact per cell in closed
form. A box not within the rectangle gives NaN unless the function extrapolates; then its part
within the rectangle counts.)")
      .def(
          "maximum",
          [](const PicklableCompiled& g, const Side& xbox, const Side& ybox, double tol) {
            // Passes the box on as BoxOf completes it; the name given to ExtremumDict appears only
            // in the text of its warning.
            return ExtremumDict(g.maximum(BoxOf(g, xbox, ybox), tol), "maximum");
          },
          py::arg("xbox") = py::none(), py::arg("ybox") = py::none(), py::arg("tol") = 0.0,
          R"(The largest value over the box: a dict with value (what the Function gives at x, y), x, y, bound
(certified: no value over the box is above it) and certified (bound - value <= tol; tol 0 picks
2^-40 of the largest |value|, or four times the evaluator's rounding bound if larger). Warns with
RuntimeWarning when the search cannot certify it.)")
      .def(
          "minimum",
          [](const PicklableCompiled& g, const Side& xbox, const Side& ybox, double tol) {
            return ExtremumDict(g.minimum(BoxOf(g, xbox, ybox), tol), "minimum");
          },
          py::arg("xbox") = py::none(), py::arg("ybox") = py::none(), py::arg("tol") = 0.0,
          "The smallest value over the box, as maximum (no value over the box is below bound).")
      .def(
          "range",
          [](const PicklableCompiled& g, const Side& xbox, const Side& ybox) {
            const cf::Range r = g.range(BoxOf(g, xbox, ybox));
            py::dict d;
            d["value"] = IntervalTuple(r.value);
            d["dx"] = IntervalTuple(r.dx);
            d["dy"] = IntervalTuple(r.dy);
            return d;
          },
          py::arg("xbox") = py::none(), py::arg("ybox") = py::none(),
          "Certified ranges (lo, hi) over the box of the value and both slopes, keys value, dx and dy.")
      .def(
          "contour",
          [](const PicklableCompiled& g, double level, int resolution, int depth) {
            // Both limits are checked before the library is called, so a bad argument raises
            // ValueError with the accepted range. The default resolution of 2 splits a cell 4
            // times each way, into 16 squares, and each further step multiplies that by four.
            if (resolution < 0 || resolution > cf::ContourOptions::kLargestResolution) {
              throw py::value_error("resolution must be 0 to " +
                                    std::to_string(cf::ContourOptions::kLargestResolution));
            }
            if (depth < 0 || depth > cf::ContourOptions::kLargestDepth) {
              throw py::value_error("depth must be 0 to " + std::to_string(cf::ContourOptions::kLargestDepth));
            }
            cf::ContourOptions options;
            options.resolution = resolution;
            options.depth = depth;
            // Declared outside the block so that the result outlives it: the GIL is released only
            // for the search and is held again when ContourDict builds Python objects.
            cf::Contour c;
            {
              py::gil_scoped_release released;
              c = g.contour(level, options);
            }
            return ContourDict(c);
          },
          py::arg("level"), py::kw_only(), py::arg("resolution") = 2, py::arg("depth") = 8,
          R"(The level set f = level as a dict: lines (a list of (n, 2) arrays of points; a closed line ends
with its first point), distance (every point lies within it of the level set of the compiled
polynomials), square (the largest search square: every segment lies within one), level, and
undecided (boxes (xmin, xmax, ymin, ymax) where the topology is not proven, e.g. around saddles or
tangencies). Each cell is split 2^resolution times each way, and at most depth times more where the
topology is open.)")
      .def_property_readonly(
          "rect",
          [](const PicklableCompiled& g) {
            const cf::Rect r = g.rect();
            return py::make_tuple(r.xmin, r.xmax, r.ymin, r.ymax);
          },
          "The rectangle (xmin, xmax, ymin, ymax).")
      .def_property_readonly(
          "outside", [](const PicklableCompiled& g) { return OutsidePolicyName(g.outside()); },
          "What points outside the rectangle give: \"nan\" or \"extrapolate\", as for the Function it came from.")
      .def_property_readonly(
          "cells", [](const PicklableCompiled& g) { return g.cell_count(); }, "The cells of the partition.")
      .def_property_readonly(
          "nbytes", [](const PicklableCompiled& g) { return g.bytes(); },
          "The memory the compiled form holds, in bytes.")
      .def("__repr__", &Repr)
      .def(
          "__reduce__",
          [m](const PicklableCompiled& g) { return py::make_tuple(m.attr("_compiled"), py::make_tuple(g.source)); },
          "Pickles the function it was compiled from exactly; loading compiles it again, bit for bit the same.")
      .def(
          "__copy__", [](const py::object& self) { return self; }, "The same immutable compiled function.")
      .def(
          "__deepcopy__", [](const py::object& self, const py::dict&) { return self; }, py::arg("memo"),
          "The same immutable compiled function.");

  // Function is bound elsewhere, so compile is attached to the finished class as an attribute.
  // is_method makes it bind self like a method from a class definition, and sibling links it to an
  // existing compile, or to None when there is none.
  py::object function = m.attr("Function");
  function.attr("compile") = py::cpp_function(&Compiled, py::name("compile"), py::is_method(function),
                                              py::sibling(py::getattr(function, "compile", py::none())),
                                              R"(The function compiled into one bicubic per cell: a CompiledFunction.
Raises ValueError for a tree too deep or a partition too large to compile, MemoryError when memory
runs out.)");
  // Needs the Function attribute of m, which it stores for the type check in _compiled.
  DefineCompiledReader(m);
  // Comes after the class definition above, because the type is fetched from the module by name.
  seal_construction(m.attr("CompiledFunction"),
                    "compactfunction.CompiledFunction cannot be created directly: Function.compile() makes one");
}
