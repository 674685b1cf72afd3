#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CompactEvaluation.h"

// The points of one evaluation: x and y broadcast against each other as NumPy does and converted to
// float64, both in C order and of one shape.
class PointArrays {
 public:
  using Array = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

  // Throws TypeError when x or y holds anything but real numbers (booleans, integers, floats), and
  // NumPy's ValueError when their shapes do not broadcast.
  PointArrays(const pybind11::handle& x, const pybind11::handle& y);

  std::size_t Size() const { return static_cast<std::size_t>(_X.size()); }
  const double* X() const { return _X.data(); }
  const double* Y() const { return _Y.data(); }

  // A new float64 array of the points' shape.
  Array NewResult() const;
  // The result as the caller gets it: a Python float when x and y were both scalars, else the array.
  pybind11::object Returned(const Array& result) const;

 private:
  Array _X;
  Array _Y;
  bool _Scalar;
};

// The number of threads a threads= argument asks for, as the facade's batch takes it: 0 (one per
// core) for None, else the count. Throws ValueError for a count below 1.
unsigned ThreadCount(std::optional<long> threads);

// The ten outputs of a point evaluation, by the names Python uses, in the order of cf::Derivative.
inline constexpr std::array<const char*, cf::kDerivativeCount> outputNames = {"value", "dx",   "dy",   "dxx",  "dxy",
                                                                              "dyy",   "dxxx", "dxxy", "dxyy", "dyyy"};

// The index of the output named what. Throws ValueError for another name.
std::size_t OutputIndex(const std::string& what);
