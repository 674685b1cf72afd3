#pragma once

// A band of a raster that GDAL reads, as a grid of samples: each sample at its pixel's centre, both
// axes ascending (a raster's rows, top first, turned when its y descends), read whole or by windows
// through GDAL's block access.
//
//   cf::RasterGrid dem = cf::RasterGrid::open("dem.tif", 1);
//   std::vector<double> part = dem.read(0, 0, 512, 256);  // 256 rows of 512, y ascending

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cf/Function.h"

namespace cf {

// A raster that cannot be read as a grid: the one line to report, and whether the caller's
// rectangle was at fault (needed for a raster without a geotransform, refused for one with it).
class RasterError : public std::runtime_error {
 public:
  enum class Cause { unreadable, rectangle_needed, rectangle_not_wanted };
  RasterError(Cause cause, const std::string& message) : std::runtime_error(message), cause_(cause) {}
  Cause cause() const noexcept { return cause_; }

 private:
  Cause cause_;
};

class RasterGrid {
 public:
  // Opens band `band` (from 1) of the raster at path. Its geotransform places the samples; a raster
  // without one needs rect (the centres of its corner pixels), which is refused for one with it.
  // Throws RasterError: a file GDAL cannot open, a band it does not have, a rotated or sheared
  // geotransform.
  static RasterGrid open(const std::string& path, int band, const std::optional<Rect>& rect = std::nullopt);

  const std::vector<double>& xs() const noexcept { return xs_; }
  const std::vector<double>& ys() const noexcept { return ys_; }
  // The band's no-data value; NaN when it has none.
  double no_data() const noexcept { return noData_; }
  const std::optional<std::array<double, 6>>& geotransform() const noexcept { return geotransform_; }

  // The samples of columns [column, column + columns) and rows [row, row + rows) of the grid (y
  // ascending), row-major, read from the file block rows at a time: the window only, never the whole
  // raster. Throws RasterError when GDAL fails or the window is not within the grid.
  std::vector<double> read(std::size_t column, std::size_t row, std::size_t columns, std::size_t rows) const;
  std::vector<double> read_all() const { return read(0, 0, xs_.size(), ys_.size()); }

 private:
  std::string path_;
  int band_ = 1;
  bool turned_ = false;  // the raster's rows run down y
  std::vector<double> xs_, ys_;
  double noData_ = std::numeric_limits<double>::quiet_NaN();
  std::optional<std::array<double, 6>> geotransform_;
};

// count values spread evenly from low to high, both included.
std::vector<double> even_axis(double low, double high, std::size_t count);

}  // namespace cf
