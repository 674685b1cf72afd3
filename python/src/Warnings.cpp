/*
 * Creates the ToleranceWarning class and issues it with a message built from a ToleranceMiss.
 * bind_warnings must have run first, since WarnToleranceMissed looks the class up in the imported
 * module at each call.
 */
#include "Warnings.h"

#include <charconv>
#include <cmath>

namespace py = pybind11;

void bind_warnings(py::module_& m) {
  // The call returns a new reference, which the steal takes over, or null with a Python error set.
  const py::object toleranceWarning = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "compactfunction.ToleranceWarning",
      "A result misses its tolerance: the error measured in memory, in its stored form or at the data exceeds it.",
      PyExc_UserWarning, nullptr));
  if (!toleranceWarning) throw py::error_already_set();
  m.attr("ToleranceWarning") = toleranceWarning;
}

std::string PythonNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  std::string written(text, end.ptr);
  // to_chars writes 3.0 as 3, which becomes 3.0 here; 0.5 and 1e+20 already read as floats and
  // stay.
  if (written.find_first_of(".en") == std::string::npos) written += ".0";
  return written;
}

void WarnToleranceMissed(const ToleranceMiss& miss, int stackLevel) {
  std::string message = miss.measured + ", " + PythonNumber(miss.error) + " at (" + miss.variables + ") = (" +
                        PythonNumber(miss.first) + ", " + PythonNumber(miss.second) + "), exceeds the tolerance " +
                        PythonNumber(miss.tolerance);
  if (!miss.cause.empty()) message += ": " + miss.cause;
  const py::object warning = py::module_::import("compactfunction").attr("ToleranceWarning");
  if (PyErr_WarnEx(warning.ptr(), message.c_str(), stackLevel) != 0) throw py::error_already_set();
}
