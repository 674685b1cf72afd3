#pragma once

#include <pybind11/pybind11.h>

// Adds save and to_bytes to the module's Function class, which must exist, and the functions load
// and from_bytes.
void bind_storage(pybind11::module_& m);
