// compactfunction.approximate: expressions or Python callables through cf::approximate, its limits
// and report, a ToleranceWarning when the measured error exceeds the tolerance, and Ctrl-C.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "ExpressionError.h"
#include "ExpressionFunction.h"
#include "PythonFunction.h"
#include "SymbolicDerivatives.h"
#include "Warnings.h"
#include "cf/Approximation.h"

namespace py = pybind11;

namespace {

std::string Point(double x, double y) { return "(x, y) = (" + PythonNumber(x) + ", " + PythonNumber(y) + ")"; }

// The names of the sampled outputs in Python, in the order of cf::SampledOutput.
constexpr const char* sampledNames[] = {"f", "fx", "fy", "fxy"};

// The Python name of a derivative the check refused.
const char* PythonName(const std::string& output) {
  // Anything but the two first derivatives is taken to be the mixed one.
  if (output == "df/dx") return "fx";
  if (output == "df/dy") return "fy";
  return "fxy";
}

// Options checked as Python takes them.
struct PythonOptions {
  cf::ApproxOptions options;

  // Throws ValueError at the first bad option, so an object that exists holds checked options.
  // Approximate uses it as a temporary and copies options out.
  PythonOptions(long maxNodes, double maxSeconds, const std::string& quantum, int checkGrid, bool trust) {
    if (maxNodes < 1) throw py::value_error("max_nodes must be at least 1");
    // The negated comparison refuses NaN as well, which maxSeconds <= 0.0 would let through.
    if (!(maxSeconds > 0.0)) throw py::value_error("max_seconds must be above 0");
    if (quantum != "certified" && quantum != "half-tolerance") {
      throw py::value_error("quantum must be certified or half-tolerance, not \"" + quantum + "\"");
    }
    if (checkGrid < 2) throw py::value_error("check_grid must be at least 2");
    options.max_nodes = maxNodes;
    options.max_seconds = maxSeconds;
    options.quantum = quantum == "certified" ? cf::StoredQuantum::certified : cf::StoredQuantum::half_tolerance;
    options.check_grid = checkGrid;
    options.trust_derivatives = trust;
  }
};

// Checks Python's signals between samples, so that Ctrl-C stops a run promptly: the raised
// exception is kept and the run stopped, to be raised once the engine has returned. With the GIL
// released the check takes it for its moment.
class SignalWatch {
 public:
  // Installs the callback in options, so it must run before those options are handed to
  // cf::approximate. The callback holds this object's address: the watch must stay where it is and
  // outlive the run.
  SignalWatch(cf::ApproxOptions& options, bool gilReleased) {
    options.progress = [this, gilReleased](const cf::ApproxProgress&) {
      if (!gilReleased) return Check();
      // PyErr_CheckSignals needs the GIL, and keeping the exception touches Python objects, so the
      // lock is taken before Check and given back when the callback returns.
      py::gil_scoped_acquire acquired;
      return Check();
    };
  }
  // Raises the kept exception, if any.
  void Raise() {
    // Needs the GIL, and belongs after cf::approximate has returned, so that no Python exception
    // travels through the engine from here.
    if (raised_) throw *raised_;
  }

 private:
  // Returns whether the run may go on; false makes the engine stop.
  bool Check() {
    if (PyErr_CheckSignals() == 0) return true;
    // A non-zero result means that a signal handler has set a Python exception. Constructing
    // error_already_set takes it over and clears the interpreter's error indicator, so nothing is
    // left pending while the engine winds up.
    raised_.emplace();
    return false;
  }

  // Empty until a signal handler raises.
  std::optional<py::error_already_set> raised_;
};

// Turns the engine's error code into a Python exception, with the figures for the message taken
// from the report and the limits from options. Codes without a case of their own end in ValueError
// with the library's message. An interrupted run should not get here: both callers raise the kept
// signal exception before they call Finished.
[[noreturn]] void RaiseFailure(const cf::Approximation& a, const cf::ApproxOptions& options) {
  const std::error_code error = a.function.error();
  const cf::ApproximationReport& r = a.report;
  if (error == cf::errc::out_of_memory) throw std::bad_alloc();
  if (error == cf::errc::non_finite_sample) {
    // The enumerator's value is the index into sampledNames, so a change to cf::SampledOutput must
    // be matched there.
    throw py::value_error(std::string(sampledNames[static_cast<int>(r.engine.output)]) + " returned " +
                          PythonNumber(r.engine.number) + " at " + Point(r.engine.x, r.engine.y) +
                          ": the function must be finite wherever it is sampled");
  }
  if (error == cf::errc::derivative_mismatch) {
    throw py::value_error(std::string("the given ") + PythonName(r.mismatch.output) + " does not match f at " +
                          Point(r.mismatch.x, r.mismatch.y) + ": it is " + PythonNumber(r.mismatch.given) +
                          " where the differences of f give " + PythonNumber(r.mismatch.estimated) +
                          "; correct fx, fy and fxy, or pass trust_derivatives=True");
  }
  if (error == cf::errc::node_limit) {
    throw py::value_error("the approximation examined more than " + std::to_string(options.max_nodes) +
                          " refinement nodes (max_nodes)");
  }
  if (error == cf::errc::time_limit) {
    throw py::value_error("the approximation took more than " + PythonNumber(options.max_seconds) + " s (max_seconds)");
  }
  throw py::value_error(error.message());
}

py::dict LargestErrorDict(const cf::LargestError& e) {
  py::dict d;
  d["max_error"] = e.error;
  d["x"] = e.x;
  d["y"] = e.y;
  return d;
}

// ReportDict calls this for the in-memory and the stored check alike and then adds the keys
// particular to each, so a key added here appears in both.
py::dict ErrorsDict(const cf::ErrorCheck& check) {
  py::dict d;
  d["value"] = LargestErrorDict(check.value);
  d["dx"] = LargestErrorDict(check.dx);
  d["dy"] = LargestErrorDict(check.dy);
  return d;
}

// The report with the keys of `compactfn approx --json` where they mean the same.
py::dict ReportDict(const cf::ApproximationReport& r) {
  py::dict d;
  d["tolerance"] = r.tolerance;
  d["quantum"] = r.quantum;
  d["nodes"] = r.nodes;
  d["examined"] = r.examined;
  d["host_evaluations"] = r.host_evaluations;
  d["build_seconds"] = r.seconds;
  py::dict check = ErrorsDict(r.in_memory);
  check["grid"] = r.in_memory.grid;
  check["points"] = r.in_memory.points;
  check["within_tolerance"] = r.within_tolerance();
  d["check"] = check;
  py::dict stored = ErrorsDict(r.stored);
  stored["quantum"] = r.quantum;
  stored["quantisation_bound"] = r.quantisation_bound;
  stored["certified"] = r.certified_within_tolerance();
  d["stored"] = stored;
  py::dict depth;
  depth["nodes"] = r.engine.depthLimitedNodes;
  depth["x"] = r.engine.depthLimitX;
  depth["y"] = r.engine.depthLimitY;
  d["depth_limit"] = depth;
  return d;
}

// Gives at most one warning. A miss in memory takes precedence; otherwise the miss is put down to
// the stored form. With a tolerance of 1e-3, an error of 8e-4 in memory and 1.2e-3 stored, the
// warning quotes 1.2e-3 and speaks of the stored form.
void WarnAboveTolerance(const cf::ApproximationReport& r) {
  if (r.within_tolerance()) return;
  // Written as a negation so that a NaN error counts as a miss in memory.
  const bool inMemory = !(r.in_memory.value.error <= r.tolerance);
  const cf::LargestError& e = inMemory ? r.in_memory.value : r.stored.value;
  const std::string measured =
      std::string("the error of the value") + (inMemory ? "" : " of the stored form") + " measured on the check grid";
  // The depth limit is offered as a cause only for a miss in memory; for the stored form the cause
  // stays empty.
  const std::string cause = inMemory && r.depth_limited() ? "refinement stopped at the depth limit of 12 levels near " +
                                                                Point(r.engine.depthLimitX, r.engine.depthLimitY)
                                                          : "";
  WarnToleranceMissed({measured, e.error, "x, y", e.x, e.y, r.tolerance, cause});
}

// The common end of both routes: a failure becomes an exception, a missed tolerance a warning, and
// the function goes to Python alone or with its report. It creates Python objects, so the GIL must
// be held.
py::object Finished(cf::Approximation a, const cf::ApproxOptions& options, bool withReport) {
  // RaiseFailure does not return, so the function is known to exist when it is dereferenced below.
  if (!a.function) RaiseFailure(a, options);
  WarnAboveTolerance(a.report);
  // Moves only the function out of a; the report is a separate member and can still be read
  // afterwards.
  py::object function = py::cast(std::move(*a.function));
  if (!withReport) return function;
  return py::make_tuple(function, ReportDict(a.report));
}

// Builds the function and its derivatives from text, then runs the engine without the GIL so that
// other Python threads can proceed. options is taken by value because the signal callback and the
// trust flag are set for this call alone.
py::object ApproximateExpression(const std::string& f, const std::optional<std::string>& fx,
                                 const std::optional<std::string>& fy, const std::optional<std::string>& fxy,
                                 const cf::Rect& rect, double tolerance, cf::ApproxOptions options, bool withReport) {
  // Counts the derivatives present: fx and fy without fxy give 2 and are refused, since only 0 and
  // 3 are accepted.
  const int given = fx.has_value() + fy.has_value() + fxy.has_value();
  if (given != 0 && given != 3) throw py::value_error("fx, fy and fxy go together: give all three or none");
  try {
    // The symbolic library is not thread-safe: derivation keeps the GIL, the approximation does not.
    const cf::ExpressionFunction function(given == 3 ? cf::DeriveFromGiven(f, *fx, *fy, *fxy) : cf::DeriveAll(f));
    // Derived derivatives are exact; only given ones are checked.
    options.trust_derivatives = options.trust_derivatives || given == 0;
    // The second argument is true because the GIL is released around the run, so the callback has
    // to take it back for each check.
    SignalWatch signals(options, true);
    cf::Approximation result = [&] {
      // Ends with the lambda, so the GIL is held again before signals.Raise and Finished touch
      // Python.
      py::gil_scoped_release released;
      return cf::approximate(function, rect, tolerance, options);
    }();
    // Comes before Finished, which would report the interrupted run as an ordinary failure instead
    // of KeyboardInterrupt.
    signals.Raise();
    return Finished(std::move(result), options, withReport);
  } catch (const cf::ExpressionError& error) {
    // Covers the whole block, so a parsing or derivation failure reaches Python as ValueError.
    // Exceptions of other types, such as the one from signals.Raise, pass through unchanged.
    throw py::value_error(error.what());
  }
}

// Unlike ApproximateExpression, keeps the GIL for the whole run, because the samples call back
// into Python.
py::object ApproximateCallables(const py::object& f, const py::object& fx, const py::object& fy, const py::object& fxy,
                                const cf::Rect& rect, double tolerance, cf::ApproxOptions options, bool withReport) {
  for (const py::object* given : {&fx, &fy, &fxy}) {
    // A derivative that was left out arrives as None, which is not callable, so this check also
    // catches missing arguments.
    if (!PyCallable_Check(given->ptr())) {
      throw py::type_error("a callable f needs callables fx, fy and fxy for df/dx, df/dy and d2f/dxdy");
    }
  }
  const PythonFunction function(f, fx, fy, fxy);
  // False because this thread already holds the GIL when the callback runs.
  SignalWatch signals(options, false);
  cf::Approximation result = cf::approximate(function, rect, tolerance, options);
  // A callable's exception explains whatever else went wrong.
  function.RaiseFailure();
  // Reached only when no callable has failed; an exception from a callable takes precedence over a
  // signal kept by the watch.
  signals.Raise();
  return Finished(std::move(result), options, withReport);
}

// Checks the options first, then chooses the route by the type of f: a str is an expression, and
// anything else must be callable. The derivatives must be of the same kind as f; the two kinds
// cannot be mixed.
py::object Approximate(const py::object& f, const std::array<double, 4>& rect, double tolerance, const py::object& fx,
                       const py::object& fy, const py::object& fxy, long maxNodes, double maxSeconds,
                       const std::string& quantum, int checkGrid, bool trustDerivatives, bool withReport) {
  const cf::Rect r{rect[0], rect[1], rect[2], rect[3]};
  const cf::ApproxOptions options = PythonOptions(maxNodes, maxSeconds, quantum, checkGrid, trustDerivatives).options;
  if (py::isinstance<py::str>(f)) {
    // None becomes nullopt, which ApproximateExpression counts as not given; a str is copied out,
    // and any other type raises TypeError.
    auto text = [](const py::object& e) {
      if (!e.is_none() && !py::isinstance<py::str>(e)) {
        throw py::type_error("an expression f takes expressions (str) for fx, fy and fxy");
      }
      return e.is_none() ? std::nullopt : std::optional<std::string>(e.cast<std::string>());
    };
    return ApproximateExpression(f.cast<std::string>(), text(fx), text(fy), text(fxy), r, tolerance, options,
                                 withReport);
  }
  if (!PyCallable_Check(f.ptr())) throw py::type_error("f must be an expression (str) or a callable f(x, y)");
  return ApproximateCallables(f, fx, fy, fxy, r, tolerance, options, withReport);
}

}  // namespace

void bind_approximate(py::module_& m) {
  // The defaults shown in Python are read from a default-constructed ApproxOptions, so the limits
  // and the grid follow the library when its values change.
  const cf::ApproxOptions defaults;
  m.def("approximate", &Approximate, py::arg("f"), py::arg("rect"), py::arg("tol"), py::kw_only(),
        py::arg("fx") = py::none(), py::arg("fy") = py::none(), py::arg("fxy") = py::none(),
        py::arg("max_nodes") = defaults.max_nodes, py::arg("max_seconds") = defaults.max_seconds,
        py::arg("quantum") = "certified", py::arg("check_grid") = defaults.check_grid,
        py::arg("trust_derivatives") = false, py::arg("with_report") = false,
        R"(Approximates f on rect = (xmin, xmax, ymin, ymax) to the tolerance tol.

f is an expression in x and y, as `compactfn approx --f` takes it, whose derivatives are derived
symbolically unless fx, fy and fxy give df/dx, df/dy and d2f/dxdy as expressions; or f is a callable
f(x, y) returning a float, and fx, fy and fxy are then required callables for those derivatives.
Given derivatives are compared with differences of f at the corners and a few inner points, and a
mismatch raises ValueError naming the output and the point, unless trust_derivatives is true.

The run stops with ValueError after examining max_nodes refinement nodes or after max_seconds
seconds; Ctrl-C raises KeyboardInterrupt promptly. The error is measured on a check_grid x
check_grid grid and at the nodes; the function is stored (save, to_bytes, pickle) with the coarsest
quantum for which that error plus a certified bound of the truncation stays within tol, or with
half of tol for quantum="half-tolerance". A ToleranceWarning (a UserWarning) says when the error
measured in memory or in the stored form exceeds tol, and names the depth limit when refinement
stopped there. with_report=True returns (function, report), the report a dict with the keys of
`compactfn approx --json` (tolerance, quantum, nodes, examined, host_evaluations, build_seconds,
check, stored, depth_limit).

An exception raised by a callable propagates unchanged; a sample that is not finite raises
ValueError naming the output and the point. Bad rectangles, tolerances and expressions, and
functions too large for the tolerance to store, raise ValueError.)");
}
