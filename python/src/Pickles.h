#pragma once

#include <pybind11/pybind11.h>

// Exact pickles and copies of compactfunction.Function, and a type that only the module's own
// functions can make: call once the class Function and FormatError are defined.
void bind_pickles(pybind11::module_& module);

// Makes every way to an empty object of the bound type raise TypeError, Type.__new__ with refusal.
void seal_construction(const pybind11::handle& type, const char* refusal);
