#pragma once

#include <pybind11/pybind11.h>

// Adds info and nodes to the module's Function class, which must exist, and the function dump.
void bind_tree(pybind11::module_& m);
