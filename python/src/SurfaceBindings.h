#pragma once

#include <pybind11/pybind11.h>

// Adds the class Surface to the module, whose Function class and FormatError must exist.
void bind_surface(pybind11::module_& m);
