#pragma once

// Samples on a grid read from a file: CSV, NumPy .npy/.npz, or any raster GDAL reads.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cf/Function.h"

// values[j * xs.size() + i] at (xs[i], ys[j]), both axes increasing.
struct GridData {
  std::vector<double> xs, ys, values;
  double noData = std::numeric_limits<double>::quiet_NaN();  // NaN: none besides NaN
};

// Reads the grid at path, by its extension: .csv (a plain matrix, row j at y_j ascending, needing the
// rectangle; or with the x axis in the first row and the y axis in the first column, the corner cell
// empty), .npy (a 2-D array, needing the rectangle), .npz (the 2-D array z, or its only 2-D array, with
// optional 1-D arrays x and y, else the rectangle); anything else through GDAL (band `band`, the
// geotransform placing each sample at its pixel's centre, rows turned so that y ascends). Throws
// DataError with one line for a file that cannot be read or is not a usable grid, UsageError when the
// rectangle is missing or given where the file places the samples itself.
GridData ReadGrid(const std::string& path, int band, const std::optional<cf::Rect>& rectangle);

// True for the files ReadGrid reads through GDAL (any but .csv, .npy and .npz).
bool ReadByGdal(const std::string& path);
