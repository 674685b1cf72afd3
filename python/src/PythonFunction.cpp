#include "PythonFunction.h"

#include <limits>
#include <stdexcept>

namespace py = pybind11;

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

}  // namespace

PythonFunction::PythonFunction(py::object f, py::object fx, py::object fy, py::object fxy)
    : _Callables{std::move(f), std::move(fx), std::move(fy), std::move(fxy)} {}

void PythonFunction::RaiseFailure() const {
  if (_Exception) throw *_Exception;
  if (!_Failure.empty()) throw py::value_error(_Failure);
}

double PythonFunction::Call(Output output, double x, double y) const {
  if (_Exception || !_Failure.empty()) return failed;
  try {
    const py::object result = _Callables[output](x, y);
    const double value = PyFloat_AsDouble(result.ptr());
    if (value == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    return value;
  } catch (py::error_already_set& error) {
    _Exception = std::move(error);
    return failed;
  }
}

double PythonFunction::NotGiven(cf::Derivative output) const {
  if (_Failure.empty() && !_Exception) {
    _Failure = std::string("the approximation asked for ") + cf::NameOf(output).notation + ", which a Python function does not give";
  }
  return failed;
}
