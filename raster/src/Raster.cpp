/*
 * Reads one band of a raster through GDAL as samples on ascending axes. open works out the axes,
 * the no-data value and whether the rows must be turned, then closes the file; the grid keeps only
 * the path and these facts. Each read opens the file again, checks that its size still matches and
 * copies the window, using the turned flag to map grid rows to file lines.
 */
#include "cf/Raster.h"

#include <gdal_priv.h>

#include <algorithm>
#include <memory>

namespace cf {

namespace {

struct GdalClose {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, GdalClose>;

// GDAL's own messages held back while a raster is read: the caller reports one line of its own.
struct QuietGdal {
  // Quiet messages are still recorded by GDAL, so CPLGetLastErrorMsg can supply the cause for the
  // errors thrown here.
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

[[noreturn]] void Unreadable(const std::string& message) { throw RasterError(RasterError::Cause::unreadable, message); }

Dataset Opened(const std::string& path) {
  GDALAllRegister();
  Dataset dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) {
    const std::string cause = CPLGetLastErrorMsg();
    Unreadable("cannot read " + path + " as a raster" + (cause.empty() ? std::string() : ": " + cause));
  }
  return dataset;
}

// The band belongs to the dataset and must not be used after the dataset is closed.
GDALRasterBand* BandOf(GDALDataset& dataset, int band, const std::string& path) {
  const int bands = dataset.GetRasterCount();
  if (band < 1 || band > bands)
    Unreadable(path + " has no band " + std::to_string(band) + " (it has " + std::to_string(bands) + ")");
  return dataset.GetRasterBand(band);
}

}  // namespace

std::vector<double> even_axis(double low, double high, std::size_t count) {
  std::vector<double> axis(count);
  // The last value is set to high itself, free of rounding, which also keeps a count of 1 from
  // dividing by zero: that axis holds just high. From 0 to 1 with count 5 the values are 0, 0.25,
  // 0.5, 0.75 and 1.
  for (std::size_t k = 0; k < count; ++k)
    axis[k] = k + 1 == count ? high : low + (high - low) * static_cast<double>(k) / static_cast<double>(count - 1);
  return axis;
}

RasterGrid RasterGrid::open(const std::string& path, int band, const std::optional<Rect>& rect) {
  // Declared before the dataset and so destroyed after it, which keeps GDAL quiet while the file
  // closes as well.
  const QuietGdal quiet;
  const Dataset dataset = Opened(path);
  GDALRasterBand* samples = BandOf(*dataset, band, path);
  RasterGrid grid;
  grid.path_ = path;
  grid.band_ = band;
  const std::size_t columns = static_cast<std::size_t>(dataset->GetRasterXSize());
  const std::size_t rows = static_cast<std::size_t>(dataset->GetRasterYSize());
  std::array<double, 6> t{};
  if (dataset->GetGeoTransform(t.data()) == CE_None) {
    if (rect)
      throw RasterError(RasterError::Cause::rectangle_not_wanted,
                        "--rect is not wanted: " + path + " places its samples itself");
    if (t[2] != 0.0 || t[4] != 0.0)
      Unreadable(path + ": its geotransform is rotated or sheared, which this tool does not read");
    grid.geotransform_ = t;
    grid.xs_.resize(columns);
    grid.ys_.resize(rows);
    // The half moves from a pixel's edge to its centre: with t[0] = 100 and t[1] = 10 the first
    // columns lie at 105 and 115.
    for (std::size_t i = 0; i < columns; ++i) grid.xs_[i] = t[0] + (static_cast<double>(i) + 0.5) * t[1];
    for (std::size_t j = 0; j < rows; ++j) grid.ys_[j] = t[3] + (static_cast<double>(j) + 0.5) * t[5];
  } else {
    if (!rect)
      throw RasterError(RasterError::Cause::rectangle_needed,
                        path + " gives the samples without their positions: give --rect XMIN,XMAX,YMIN,YMAX");
    grid.xs_ = even_axis(rect->xmin, rect->xmax, columns);
    grid.ys_ = even_axis(rect->ymax, rect->ymin, rows);  // a raster's first row is its top
  }
  int hasNoData = 0;
  const double noData = samples->GetNoDataValue(&hasNoData);
  if (hasNoData) grid.noData_ = noData;
  // Must be decided before the reversal, which removes the evidence. A single row has no direction
  // and counts as not turned.
  grid.turned_ = grid.ys_.size() > 1 && grid.ys_[0] > grid.ys_[1];
  if (grid.turned_) std::reverse(grid.ys_.begin(), grid.ys_.end());
  return grid;
}

std::vector<double> RasterGrid::read(std::size_t column, std::size_t row, std::size_t columns, std::size_t rows) const {
  // Compares by subtraction because column + columns could wrap around for huge arguments and pass
  // the test.
  if (column > xs_.size() || columns > xs_.size() - column || row > ys_.size() || rows > ys_.size() - row)
    Unreadable(path_ + ": the window is not within the raster");
  const QuietGdal quiet;
  const Dataset dataset = Opened(path_);
  GDALRasterBand* band = BandOf(*dataset, band_, path_);
  if (static_cast<std::size_t>(dataset->GetRasterXSize()) != xs_.size() ||
      static_cast<std::size_t>(dataset->GetRasterYSize()) != ys_.size())
    Unreadable(path_ + ": the raster changed size since it was opened");
  // The window's lines in the file: turned, grid row r is file line (height - 1 - r).
  const std::size_t firstLine = turned_ ? ys_.size() - row - rows : row;
  std::vector<double> values(columns * rows);
  int blockX = 0, blockY = 0;
  band->GetBlockSize(&blockX, &blockY);
  const std::size_t step = static_cast<std::size_t>(std::max(blockY, 1));
  // Block rows at a time, each sample written once into its place; turned, each block is read bottom
  // line first through a negative line spacing.
  for (std::size_t line = firstLine; line < firstLine + rows;) {
    const std::size_t next = std::min((line / step + 1) * step, firstLine + rows);
    const std::size_t count = next - line;
    const std::size_t target = turned_ ? firstLine + rows - next : line - firstLine;
    // With a negative spacing GDAL starts at the highest row of the chunk and steps back one row
    // per line, so the pointer must start there.
    double* first = &values[(turned_ ? target + count - 1 : target) * columns];
    const GSpacing spacing = static_cast<GSpacing>(sizeof(double) * columns) * (turned_ ? -1 : 1);
    if (band->RasterIO(GF_Read, static_cast<int>(column), static_cast<int>(line), static_cast<int>(columns),
                       static_cast<int>(count), first, static_cast<int>(columns), static_cast<int>(count), GDT_Float64,
                       sizeof(double), spacing, nullptr) != CE_None)
      Unreadable("cannot read " + path_ + ": " + CPLGetLastErrorMsg());
    line = next;
  }
  return values;
}

}  // namespace cf
