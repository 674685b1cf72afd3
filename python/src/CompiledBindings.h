#pragma once

#include <pybind11/pybind11.h>

// compactfunction.CompiledFunction and Function.compile().
void bind_compiled(pybind11::module_& m);
