#pragma once

#include <pybind11/pybind11.h>

// Exact pickles and copies of compactfunction.Function, and a type that only the module's own
// functions can make: call once the class Function and FormatError are defined.
void bind_pickles(pybind11::module_& module);
