#pragma once

#include <pybind11/pybind11.h>

// Adds the class Function, its evaluation, bounds and description, to the module.
void bind_function(pybind11::module_& m);
