#pragma once

#include <pybind11/pybind11.h>

// Adds Function.plot and Function._repr_png_ to the module's Function class, which must exist.
void bind_plot(pybind11::module_& m);
