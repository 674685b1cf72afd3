#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CompactEvaluation.h"
#include "CompactFlatFunction.h"

// The points of one evaluation: x and y broadcast against each other as NumPy does and converted to
// float64, both in C order and of one shape.
class PointArrays {
 public:
  using Array = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

  // Throws TypeError when x or y holds anything but real numbers (booleans, integers, floats), and
  // NumPy's ValueError when their shapes do not broadcast.
  PointArrays(const pybind11::handle& x, const pybind11::handle& y);

  std::size_t Size() const { return static_cast<std::size_t>(x_.size()); }
  const double* X() const { return x_.data(); }
  const double* Y() const { return y_.data(); }

  // A new float64 array of the points' shape.
  Array NewResult() const;
  // The result as the caller gets it: a Python float when x and y were both scalars, else the array.
  pybind11::object Returned(const Array& result) const;

 private:
  Array x_;
  Array y_;
  bool scalar_;
};

// The number of threads a threads= argument asks for, as the facade's batch takes it: 0 (one per
// core) for None, else the count. Throws ValueError for a count below 1.
unsigned ThreadCount(std::optional<long> threads);

// The ten outputs of a point evaluation, by the names Python uses, in the order of cf::Derivative.
inline constexpr std::array<const char*, cf::kDerivativeCount> outputNames = [] {
  std::array<const char*, cf::kDerivativeCount> names{};
  for (int k = 0; k < cf::kDerivativeCount; ++k) names[k] = cf::kDerivativeNames[k].name;
  return names;
}();

// The index of the output named what. Throws ValueError for another name.
std::size_t OutputIndex(const std::string& what);

// The outputs selected by `wanted` at the points, by F's parallel batch (cf::evaluate_points for a
// cf::Function or a cf::CompiledFunction) with the GIL released: a dict of arrays (or floats for
// scalar points) keyed by output name.
template <class F>
pybind11::dict EvaluateOutputs(const F& f, const PointArrays& points, const std::vector<std::size_t>& wanted,
                               std::optional<long> threads) {
  const unsigned threadCount = ThreadCount(threads);
  std::vector<PointArrays::Array> results;
  cf::OutputArrays out{};
  for (std::size_t k : wanted) {
    results.push_back(points.NewResult());
    out[k] = results.back().mutable_data();
  }
  {
    pybind11::gil_scoped_release released;
    evaluate_points(f, points.X(), points.Y(), points.Size(), out, threadCount);
  }
  pybind11::dict evaluated;
  for (std::size_t i = 0; i < wanted.size(); ++i) evaluated[outputNames[wanted[i]]] = points.Returned(results[i]);
  return evaluated;
}

// The output named what at the points.
template <class F>
pybind11::object Evaluate(const F& f, const pybind11::handle& x, const pybind11::handle& y, const std::string& what,
                          std::optional<long> threads) {
  const std::size_t output = OutputIndex(what);
  return EvaluateOutputs(f, PointArrays(x, y), {output}, threads)[outputNames[output]];
}

// Every output at the points.
template <class F>
pybind11::dict EvaluateAll(const F& f, const pybind11::handle& x, const pybind11::handle& y,
                           std::optional<long> threads) {
  std::vector<std::size_t> all(outputNames.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
  return EvaluateOutputs(f, PointArrays(x, y), all, threads);
}
