#pragma once

#include <pybind11/pybind11.h>

#include <string>

// compactfunction.ToleranceWarning: what a result that misses its tolerance says.

// Adds ToleranceWarning, a UserWarning, to the module.
void bind_warnings(pybind11::module_& m);

// The shortest text that reads back to the same double, as Python's repr writes it.
std::string PythonNumber(double value);

// A measured error above the tolerance: the largest error, where it was found and, when known, why.
struct ToleranceMiss {
  std::string measured;   // what was measured and where, as "the error of the value measured on the check grid"
  double error;           // the largest error found
  const char* variables;  // the names of the point's coordinates, "x, y" or "u, v"
  double first, second;   // the point where it was found
  double tolerance;
  std::string cause;  // why, or empty
};

// Warns "MEASURED, ERROR at (x, y) = (X, Y), exceeds the tolerance T[: CAUSE]" as a ToleranceWarning
// attributed to the caller's line (stackLevel 1: the Python line that called into the module; 2 when
// the module's own Python code called in for the user); raises what a filter turning the warning into
// an error raises.
void WarnToleranceMissed(const ToleranceMiss& miss, int stackLevel = 1);
