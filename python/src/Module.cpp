// The Python module compactfunction: approximation from expressions or Python callables, NumPy
// evaluation on all cores, box bounds, storage, pickling, the tree as an array and the dump.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ExpressionFunction.h"
#include "InfoCommand.h"
#include "LUMCompactApprox.h"
#include "LUMCompactDump.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "LUMKEPOutput.h"
#include "LUMMathInterval.h"
#include "PointArrays.h"
#include "PythonFunction.h"
#include "SymbolicDerivatives.h"
#include "TreeSummary.h"
#include "UsageError.h"

namespace py = pybind11;

namespace {

// The ten outputs of a point evaluation, by the names Python uses, in the order of eval_all.
constexpr std::array<const char*, 10> outputNames = {"value", "dx",   "dy",   "dxx",  "dxy",
                                                     "dyy",   "dxxx", "dxxy", "dxyy", "dyyy"};
using Evaluator = double (LUMCompactFunctionImp::*)(const double&, const double&) const;
constexpr std::array<Evaluator, 10> evaluators = {
    static_cast<Evaluator>(&LUMCompactFunctionImp::Eval), &LUMCompactFunctionImp::EvalFirstDerivX,
    &LUMCompactFunctionImp::EvalFirstDerivY,              &LUMCompactFunctionImp::EvalSecondDerivX2,
    &LUMCompactFunctionImp::EvalSecondDerivXY,            &LUMCompactFunctionImp::EvalSecondDerivY2,
    &LUMCompactFunctionImp::EvalThirdDerivX3,             &LUMCompactFunctionImp::EvalThirdDerivX2Y,
    &LUMCompactFunctionImp::EvalThirdDerivXY2,            &LUMCompactFunctionImp::EvalThirdDerivY3};

std::size_t OutputIndex(const std::string& what) {
  for (std::size_t i = 0; i < outputNames.size(); ++i) {
    if (what == outputNames[i]) return i;
  }
  std::string known;
  for (const char* name : outputNames) known += std::string(known.empty() ? "" : ", ") + name;
  throw py::value_error("what must be one of " + known + ", not \"" + what + "\"");
}

// A compact function as Python holds it: one shared, immutable function object.
class Function {
 public:
  explicit Function(std::unique_ptr<LUMCompactFunction> function) : _Function(std::move(function)) {}

  const LUMCompactFunctionImp& Root() const { return *_Function->GetImp(); }

  py::object Evaluate(const py::handle& x, const py::handle& y, const std::string& what,
                      std::optional<long> threads) const {
    const Evaluator evaluator = evaluators[OutputIndex(what)];
    const PointArrays points(x, y);
    PointArrays::Array result = points.NewResult();
    double* out = result.mutable_data();
    const LUMCompactFunctionImp& root = Root();
    RunSplit(points.Size(), ThreadCount(threads), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) out[i] = (root.*evaluator)(points.X()[i], points.Y()[i]);
    });
    return points.Returned(result);
  }

  py::dict EvaluateAll(const py::handle& x, const py::handle& y, std::optional<long> threads) const {
    const PointArrays points(x, y);
    std::array<PointArrays::Array, outputNames.size()> results;
    std::array<double*, outputNames.size()> outs;
    for (std::size_t k = 0; k < results.size(); ++k) {
      results[k] = points.NewResult();
      outs[k] = results[k].mutable_data();
    }
    const LUMCompactFunctionImp& root = Root();
    RunSplit(points.Size(), ThreadCount(threads), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        for (std::size_t k = 0; k < evaluators.size(); ++k) {
          outs[k][i] = (root.*evaluators[k])(points.X()[i], points.Y()[i]);
        }
      }
    });
    py::dict all;
    for (std::size_t k = 0; k < results.size(); ++k) all[outputNames[k]] = points.Returned(results[k]);
    return all;
  }

  std::size_t NodeCount() const { return static_cast<std::size_t>(SummariseTree(Root()).totalNodes); }

 private:
  std::shared_ptr<const LUMCompactFunction> _Function;
};

struct Rect {
  double xMin, xMax, yMin, yMax;
};

Rect CheckedRect(const std::array<double, 4>& r) {
  for (double bound : r) {
    if (!std::isfinite(bound)) throw py::value_error("rect needs four finite numbers (xmin, xmax, ymin, ymax)");
  }
  if (!(r[0] < r[1])) throw py::value_error("rect: xmin must be below xmax");
  if (!(r[2] < r[3])) throw py::value_error("rect: ymin must be below ymax");
  return {r[0], r[1], r[2], r[3]};
}

double CheckedTolerance(double tolerance) {
  if (!(std::isfinite(tolerance) && tolerance > 0.0)) {
    throw py::value_error("tol must be a positive finite number, not " + py::repr(py::float_(tolerance)).cast<std::string>());
  }
  return tolerance;
}

std::unique_ptr<LUMCompactFunction> Run(const LUMMathFunctionXY& f, const Rect& r, double tolerance) {
  LUMCompactApprox engine;
  std::unique_ptr<LUMCompactFunction> result(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, tolerance, 0.0));
  if (result == nullptr || result->GetImp() == nullptr) {
    throw py::value_error("the approximation failed: the rectangle is too small to hold a compact function");
  }
  return result;
}

Function ApproximateExpression(const std::string& f, const std::optional<std::string>& fx,
                               const std::optional<std::string>& fy, const std::optional<std::string>& fxy,
                               const Rect& rect, double tolerance) {
  const int given = fx.has_value() + fy.has_value() + fxy.has_value();
  if (given != 0 && given != 3) throw py::value_error("fx, fy and fxy go together: give all three or none");
  try {
    // The symbolic library is not thread-safe: derivation keeps the GIL, the approximation does not.
    const cf::ExpressionFunction function(given == 3 ? cf::DeriveFromGiven(f, *fx, *fy, *fxy) : cf::DeriveAll(f));
    py::gil_scoped_release released;
    return Function(Run(function, rect, tolerance));
  } catch (const cf::ExpressionError& error) {
    throw py::value_error(error.what());
  }
}

Function ApproximateCallables(const py::object& f, const py::object& fx, const py::object& fy,
                              const py::object& fxy, const Rect& rect, double tolerance) {
  for (const py::object* given : {&fx, &fy, &fxy}) {
    if (!PyCallable_Check(given->ptr())) {
      throw py::type_error("a callable f needs callables fx, fy and fxy for df/dx, df/dy and d2f/dxdy");
    }
  }
  const PythonFunction function(f, fx, fy, fxy);
  std::unique_ptr<LUMCompactFunction> result = Run(function, rect, tolerance);
  function.RaiseFailure();
  return Function(std::move(result));
}

Function Approximate(const py::object& f, const std::array<double, 4>& rect, double tol, const py::object& fx,
                     const py::object& fy, const py::object& fxy) {
  const Rect r = CheckedRect(rect);
  const double tolerance = CheckedTolerance(tol);
  if (py::isinstance<py::str>(f)) {
    auto text = [](const py::object& e) {
      return e.is_none() ? std::nullopt : std::optional<std::string>(e.cast<std::string>());
    };
    return ApproximateExpression(f.cast<std::string>(), text(fx), text(fy), text(fxy), r, tolerance);
  }
  if (!PyCallable_Check(f.ptr())) throw py::type_error("f must be an expression (str) or a callable f(x, y)");
  return ApproximateCallables(f, fx, fy, fxy, r, tolerance);
}

py::tuple Interval(const LUMMathInterval& i) { return py::make_tuple(i._Low, i._High); }

py::dict Bounds(const Function& function, const std::pair<double, double>& xbox,
                const std::pair<double, double>& ybox) {
  const LUMMathInterval x(xbox.first, xbox.second);
  const LUMMathInterval y(ybox.first, ybox.second);
  LUMMathInterval value, dX, dY;
  function.Root().Eval(x, y, 0x10 | 0x20, &value, &dX, &dY, nullptr, nullptr, nullptr);
  py::dict bounds;
  bounds["value"] = Interval(value);
  bounds["dx"] = Interval(dX);
  bounds["dy"] = Interval(dY);
  return bounds;
}

py::object Info(const Function& function) {
  try {
    return py::module_::import("json").attr("loads")(FunctionInfoJson(function.Root()).dump());
  } catch (const UsageError& error) {
    throw py::value_error(error.what());
  }
}

// Every node as one record of a NumPy structured array, its fields in the order of nodeFields.
constexpr std::array<const char*, 10> nodeFields = {"slot", "level", "x",       "y",       "hx",
                                                    "hy",   "value", "x_slope", "y_slope", "twist"};

py::array Nodes(const Function& function) {
  std::vector<py::list> columns(nodeFields.size());
  VisitNodes(function.Root(), [&columns](const PlacedNode& placed) {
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
  const py::module_ numpy = py::module_::import("numpy");
  py::array nodes = numpy.attr("zeros")(columns[0].size(), dtype);
  for (std::size_t k = 0; k < nodeFields.size(); ++k) nodes[py::str(nodeFields[k])] = columns[k];
  return nodes;
}

std::string Dump(const Function& fx, const Function& fy, const Function& fz) {
  LUMKEPOutput output;
  // The dump only reads the roots; its interface takes them as modifiable pointers.
  LUMCompactDump dump(const_cast<LUMCompactFunctionImp*>(&fx.Root()), const_cast<LUMCompactFunctionImp*>(&fy.Root()),
                      const_cast<LUMCompactFunctionImp*>(&fz.Root()), output);
  dump.Run();
  return output.Text();
}

}  // namespace

PYBIND11_MODULE(compactfunction, m) {
  m.doc() = R"(Compact functions: adaptive sums of bicubic Hermite terms approximating f(x, y) on a
rectangle to a tolerance, evaluated with NumPy on all cores.)";

  py::class_<Function>(m, "Function", R"(A compact function of x and y on its rectangle.

Immutable and safe to share between threads. Evaluation takes NumPy arrays or scalars for x and y,
broadcasts them against each other and returns float64 arrays of their common shape, or a Python
float when both are scalars.)")
      .def("__call__", [](const Function& f, const py::handle& x, const py::handle& y,
                          std::optional<long> threads) { return f.Evaluate(x, y, "value", threads); },
           py::arg("x"), py::arg("y"), py::kw_only(), py::arg("threads") = py::none(),
           "The value at the points (x, y); the same as eval(x, y).")
      .def("eval", &Function::Evaluate, py::arg("x"), py::arg("y"), py::arg("what") = "value", py::kw_only(),
           py::arg("threads") = py::none(),
           R"(The value or a partial derivative at the points (x, y).

what is one of value, dx, dy, dxx, dxy, dyy, dxxx, dxxy, dxyy, dyyy. Large arrays are split across
`threads` threads (default: all cores) with the GIL released; every point gives the same bits as the
C++ evaluators.)")
      .def("eval_all", &Function::EvaluateAll, py::arg("x"), py::arg("y"), py::kw_only(),
           py::arg("threads") = py::none(),
           "A dict of the value and all nine partial derivatives up to order three, keyed as for eval.")
      .def("bounds", &Bounds, py::arg("xbox"), py::arg("ybox"),
           R"(Bounds over the box xbox x ybox, each a pair (lo, hi): a dict of intervals (lo, hi) for the
value and the first derivatives, keys value, dx and dy.)")
      .def("info", &Info, R"(The function's report as `compactfn info --json` gives it, without the keys of a file:
rectangle, quantum, nodes, depth and encodings.)")
      .def("nodes", &Nodes, R"(Every node of the tree as a NumPy structured array.

Fields: slot (the root slot it hangs from), level (1 for the slot's own node), x and y (its
position), hx and hy (its half-extents), and its four coefficients value, x_slope, y_slope and twist
(the slopes and the twist scaled by the half-extents).)")
      .def("__len__", &Function::NodeCount, "The number of nodes.");

  m.def("approximate", &Approximate, py::arg("f"), py::arg("rect"), py::arg("tol"), py::kw_only(),
        py::arg("fx") = py::none(), py::arg("fy") = py::none(), py::arg("fxy") = py::none(),
        R"(Approximates f on rect = (xmin, xmax, ymin, ymax) to the tolerance tol.

f is an expression in x and y, as `compactfn approx --f` takes it, whose derivatives are derived
symbolically unless fx, fy and fxy give df/dx, df/dy and d2f/dxdy as expressions; or f is a callable
f(x, y) returning a float, and fx, fy and fxy are then required callables for the same derivatives.
An exception raised by a callable propagates unchanged; a result that is not finite raises ValueError
naming the point. Bad rectangles, tolerances and expressions raise ValueError.)");
  m.def("dump", &Dump, py::arg("fx"), py::arg("fy"), py::arg("fz"),
        R"(The dump text of three functions giving the X, Y and Z coordinates of a surface over one
parameter square, as `compactfn dump` prints it.)");
}
