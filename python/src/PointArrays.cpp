/*
 * Turns Python arguments into what a batch evaluation takes: two float64 arrays of one shape, a
 * thread count and an output index. The constructor checks and broadcasts the points, NewResult
 * allocates an array for each wanted output, and Returned hands it back once filled. Whether both
 * inputs were scalars is remembered in between, so that scalars in give a float out.
 */
#include "PointArrays.h"

#include <algorithm>
#include <string>

namespace py = pybind11;

namespace {

// More threads than any machine has cores would only cost their start.
constexpr long maximumThreads = 1024;

// The kind is checked before the conversion to float64, which is forced and would drop the
// imaginary part of complex numbers.
py::array RealArray(const py::handle& values, const char* name) {
  py::array array = py::module_::import("numpy").attr("asarray")(values);
  const char kind = array.dtype().kind();
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
    throw py::type_error(std::string(name) + " must hold real numbers, not " +
                         py::str(array.dtype()).cast<std::string>());
  }
  return array;
}

}  // namespace

PointArrays::PointArrays(const py::handle& x, const py::handle& y) {
  const py::array xs = RealArray(x, "x");
  const py::array ys = RealArray(y, "y");
  // A one-element list has one dimension, so it isn't a scalar and gives an array.
  scalar_ = xs.ndim() == 0 && ys.ndim() == 0;
  const py::tuple both = py::module_::import("numpy").attr("broadcast_arrays")(xs, ys);
  // Converted by the array's constructor, which keeps NumPy's error (a MemoryError for a broadcast
  // too large to copy); Array::ensure would clear it.
  x_ = Array(py::object(both[0]));
  y_ = Array(py::object(both[1]));
}

// The elements are uninitialised until the evaluation writes them.
PointArrays::Array PointArrays::NewResult() const {
  return Array(std::vector<py::ssize_t>(x_.shape(), x_.shape() + x_.ndim()));
}

py::object PointArrays::Returned(const Array& result) const {
  if (scalar_) return py::float_(*result.data());
  return result;
}

unsigned ThreadCount(std::optional<long> threads) {
  if (!threads) return 0;
  if (*threads < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(*threads));
  // Clamped as a long, before narrowing: 5000 becomes 1024.
  return static_cast<unsigned>(std::min<long>(*threads, maximumThreads));
}

std::size_t OutputIndex(const std::string& what) {
  for (std::size_t i = 0; i < outputNames.size(); ++i) {
    if (what == outputNames[i]) return i;
  }
  std::string known;
  for (const char* name : outputNames) known += std::string(known.empty() ? "" : ", ") + name;
  throw pybind11::value_error("what must be one of " + known + ", not \"" + what + "\"");
}
