#pragma once

// NumPy's array files: .npy, and .npz archives of them (stored or deflated).

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct NumpyArray {
  std::vector<std::size_t> shape;
  std::vector<double> values;  // in C order, widened to double
};

// Throws DataError naming `what` when the data is not an array of numbers this tool reads.
NumpyArray ParseNpy(const unsigned char* data, std::size_t size, const std::string& what);
// The arrays of an archive with their names (without ".npy"), in the archive's order.
std::vector<std::pair<std::string, NumpyArray>> ParseNpz(const std::vector<unsigned char>& file,
                                                         const std::string& what);
