#include "GridReaders.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "NumpyArrays.h"
#include "UsageError.h"

namespace {

bool EndsWith(const std::string& path, const std::string& tail) {
  if (path.size() < tail.size()) return false;
  std::string end = path.substr(path.size() - tail.size());
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == tail;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError("cannot read " + path + ": " + std::strerror(errno));
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DataError("cannot read " + path);
  return bytes;
}

cf::Rect Needed(const std::optional<cf::Rect>& rectangle, const std::string& path) {
  if (!rectangle)
    throw UsageError(path + " gives the samples without their positions: give --rect XMIN,XMAX,YMIN,YMAX");
  return *rectangle;
}

void Refuse(const std::optional<cf::Rect>& rectangle, const std::string& path) {
  if (rectangle) throw UsageError("--rect is not wanted: " + path + " places its samples itself");
}

GridData FromMatrix(std::vector<double> values, std::size_t rows, std::size_t columns, const cf::Rect& r) {
  GridData grid;
  grid.xs = EvenAxis(r.xmin, r.xmax, columns);
  grid.ys = EvenAxis(r.ymin, r.ymax, rows);
  grid.values = std::move(values);
  return grid;
}

// One cell as a number: a decimal number, or nan (any case) for a missing sample.
double Cell(const std::string& text, std::size_t line, std::size_t column, const std::string& path) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  std::size_t end = text.find_last_not_of(" \t\r");
  const std::string cell = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  const char* start = cell.c_str();
  char* stop = nullptr;
  const double value = std::strtod(start, &stop);
  if (cell.empty() || *stop != '\0' || (std::isinf(value) && cell.find_first_of("iI") != std::string::npos))
    throw DataError(path + ":" + std::to_string(line) + ": cell " + std::to_string(column) + " is not a number: \"" +
                    cell + "\"");
  return value;
}

GridData ReadCsv(const std::string& path, const std::optional<cf::Rect>& rectangle) {
  std::ifstream in(path);
  if (!in) throw DataError("cannot read " + path + ": " + std::strerror(errno));
  std::vector<std::vector<std::string>> cells;
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::vector<std::string> row;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) row.push_back(field);
    if (!line.empty() && line.back() == ',') row.emplace_back();
    cells.push_back(std::move(row));
  }
  if (cells.empty()) throw DataError(path + " holds no samples");
  const std::size_t width = cells[0].size();
  for (std::size_t j = 0; j < cells.size(); ++j)
    if (cells[j].size() != width)
      throw DataError(path + ":" + std::to_string(j + 1) + ": " + std::to_string(cells[j].size()) +
                      " cells where line 1 has " + std::to_string(width));
  // Axes in the first row and column: the corner cell is empty.
  const bool axes = cells[0][0].find_first_not_of(" \t\r") == std::string::npos;
  GridData grid;
  const std::size_t first = axes ? 1 : 0;
  if (axes) {
    Refuse(rectangle, path);
    for (std::size_t i = 1; i < width; ++i) grid.xs.push_back(Cell(cells[0][i], 1, i + 1, path));
    for (std::size_t j = 1; j < cells.size(); ++j) grid.ys.push_back(Cell(cells[j][0], j + 1, 1, path));
  }
  std::vector<double> values;
  values.reserve((cells.size() - first) * (width - first));
  for (std::size_t j = first; j < cells.size(); ++j)
    for (std::size_t i = first; i < width; ++i) values.push_back(Cell(cells[j][i], j + 1, i + 1, path));
  if (!axes) return FromMatrix(std::move(values), cells.size(), width, Needed(rectangle, path));
  grid.values = std::move(values);
  return grid;
}

GridData ReadNumpy(const std::string& path, const std::optional<cf::Rect>& rectangle) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  if (EndsWith(path, ".npy")) {
    NumpyArray z = ParseNpy(bytes.data(), bytes.size(), path);
    if (z.shape.size() != 2)
      throw DataError(path + ": the array has " + std::to_string(z.shape.size()) + " dimensions, not 2");
    return FromMatrix(std::move(z.values), z.shape[0], z.shape[1], Needed(rectangle, path));
  }
  std::vector<std::pair<std::string, NumpyArray>> arrays = ParseNpz(bytes, path);
  NumpyArray* z = nullptr;
  int planes = 0;
  for (auto& [name, array] : arrays) {
    if (array.shape.size() != 2) continue;
    ++planes;
    if (z == nullptr || name == "z") z = &array;
  }
  if (z == nullptr) throw DataError(path + " holds no 2-D array");
  if (planes > 1 && z != nullptr) {
    const auto named = std::find_if(arrays.begin(), arrays.end(), [](const auto& a) { return a.first == "z"; });
    if (named == arrays.end()) throw DataError(path + " holds several 2-D arrays and none is named z");
  }
  const std::size_t rows = z->shape[0], columns = z->shape[1];
  // The axes: arrays named x and y, or else the only 1-D arrays of the two lengths.
  const NumpyArray* x = nullptr;
  const NumpyArray* y = nullptr;
  for (const auto& [name, array] : arrays) {
    if (array.shape.size() != 1) continue;
    if (name == "x" || (x == nullptr && array.shape[0] == columns && array.shape[0] != rows)) x = &array;
    if (name == "y" || (y == nullptr && array.shape[0] == rows && array.shape[0] != columns)) y = &array;
  }
  if (x == nullptr || y == nullptr) return FromMatrix(std::move(z->values), rows, columns, Needed(rectangle, path));
  Refuse(rectangle, path);
  GridData grid;
  grid.xs = x->values, grid.ys = y->values, grid.values = std::move(z->values);
  return grid;
}

struct GdalClose {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

// GDAL's own messages held back while a raster is read: the tool reports one line of its own.
struct QuietGdal {
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

GridData ReadRaster(const std::string& path, int bandNumber, const std::optional<cf::Rect>& rectangle) {
  GDALAllRegister();
  const QuietGdal quiet;
  std::unique_ptr<GDALDataset, GdalClose> dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) {
    const std::string cause = CPLGetLastErrorMsg();
    throw DataError("cannot read " + path + " as a raster" + (cause.empty() ? std::string() : ": " + cause));
  }
  const int bands = dataset->GetRasterCount();
  if (bandNumber < 1 || bandNumber > bands)
    throw DataError(path + " has no band " + std::to_string(bandNumber) + " (it has " + std::to_string(bands) + ")");
  double t[6];
  const bool placed = dataset->GetGeoTransform(t) == CE_None;
  const std::size_t columns = static_cast<std::size_t>(dataset->GetRasterXSize());
  const std::size_t rows = static_cast<std::size_t>(dataset->GetRasterYSize());
  GridData grid;
  if (placed) {
    Refuse(rectangle, path);
    if (t[2] != 0.0 || t[4] != 0.0)
      throw DataError(path + ": its geotransform is rotated or sheared, which this tool does not read");
    grid.xs.resize(columns);
    grid.ys.resize(rows);
    for (std::size_t i = 0; i < columns; ++i) grid.xs[i] = t[0] + (static_cast<double>(i) + 0.5) * t[1];
    for (std::size_t j = 0; j < rows; ++j) grid.ys[j] = t[3] + (static_cast<double>(j) + 0.5) * t[5];
  } else {
    const cf::Rect r = Needed(rectangle, path);
    grid.xs = EvenAxis(r.xmin, r.xmax, columns);
    grid.ys = EvenAxis(r.ymax, r.ymin, rows);  // a raster's first row is its top
  }
  GDALRasterBand* band = dataset->GetRasterBand(bandNumber);
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  if (hasNoData) grid.noData = noData;
  // Block rows at a time, each sample written once into its place: rows turned so that y ascends.
  const bool flip = grid.ys.size() > 1 && grid.ys[0] > grid.ys[1];
  grid.values.resize(columns * rows);
  int blockX = 0, blockY = 0;
  band->GetBlockSize(&blockX, &blockY);
  const std::size_t step = static_cast<std::size_t>(std::max(blockY, 1));
  for (std::size_t j = 0; j < rows; j += step) {
    const std::size_t count = std::min(step, rows - j);
    const std::size_t target = flip ? rows - j - count : j;
    // With the rows turned, the block is read bottom row first through a negative line spacing.
    double* first = &grid.values[(flip ? target + count - 1 : target) * columns];
    const GSpacing line = static_cast<GSpacing>(sizeof(double) * columns) * (flip ? -1 : 1);
    if (band->RasterIO(GF_Read, 0, static_cast<int>(j), static_cast<int>(columns), static_cast<int>(count), first,
                       static_cast<int>(columns), static_cast<int>(count), GDT_Float64, sizeof(double), line,
                       nullptr) != CE_None)
      throw DataError("cannot read " + path + ": " + CPLGetLastErrorMsg());
  }
  if (flip) std::reverse(grid.ys.begin(), grid.ys.end());
  return grid;
}

}  // namespace

std::vector<double> EvenAxis(double low, double high, std::size_t count) {
  std::vector<double> axis(count);
  for (std::size_t k = 0; k < count; ++k)
    axis[k] = k + 1 == count ? high : low + (high - low) * static_cast<double>(k) / static_cast<double>(count - 1);
  return axis;
}

GridData ReadGrid(const std::string& path, int band, const std::optional<cf::Rect>& rectangle) {
  if (EndsWith(path, ".csv")) return ReadCsv(path, rectangle);
  if (EndsWith(path, ".npy") || EndsWith(path, ".npz")) return ReadNumpy(path, rectangle);
  return ReadRaster(path, band, rectangle);
}
