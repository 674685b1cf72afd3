#pragma once

// The Outside policy as Python spells it: "nan" or "extrapolate".

#include <pybind11/pybind11.h>

#include <string>

#include "cf/Function.h"

inline const char* OutsidePolicyName(cf::Outside policy) { return policy == cf::Outside::nan ? "nan" : "extrapolate"; }

// Throws ValueError for any other name.
inline cf::Outside OutsidePolicyNamed(const std::string& name) {
  if (name == "nan") return cf::Outside::nan;
  if (name == "extrapolate") return cf::Outside::extrapolate;
  throw pybind11::value_error("the outside policy must be nan or extrapolate, not \"" + name + "\"");
}
