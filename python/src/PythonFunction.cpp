/*
 * Evaluates a function of two variables through Python callables: Call turns the first exception
 * into kept state and NaN, NotGiven keeps a message instead, and RaiseFailure throws whichever was
 * kept.
 */
#include "PythonFunction.h"

#include <limits>
#include <stdexcept>

namespace py = pybind11;

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

}  // namespace

PythonFunction::PythonFunction(py::object f, py::object fx, py::object fy, py::object fxy)
    : callables_{std::move(f), std::move(fx), std::move(fy), std::move(fxy)} {}

void PythonFunction::RaiseFailure() const {
  if (exception_) throw *exception_;
  if (!failure_.empty()) throw py::value_error(failure_);
}

double PythonFunction::Call(Output output, double x, double y) const {
  if (exception_ || !failure_.empty()) return failed;
  try {
    const py::object result = callables_[output](x, y);
    const double value = PyFloat_AsDouble(result.ptr());
    // -1.0 is also an ordinary result, so only a pending Python error tells a failed conversion
    // from a callable that returned -1.
    if (value == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    return value;
  } catch (py::error_already_set& error) {
    exception_ = std::move(error);
    return failed;
  }
}

double PythonFunction::NotGiven(cf::Derivative output) const {
  if (failure_.empty() && !exception_) {
    failure_ = std::string("the approximation asked for ") + cf::NameOf(output).notation +
               ", which a Python function does not give";
  }
  return failed;
}
