/*
 * Reads a grid of samples from CSV, NumPy or raster files into one layout, x running fastest.
 * ReadGrid picks the reader by extension, and whatever it does not know goes to GDAL. In the CSV
 * and NumPy readers the rectangle is settled by the content: samples without axes need it, samples
 * with axes refuse it. The raster reader passes it on and translates the errors that come back.
 */
#include "GridReaders.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "NumpyArrays.h"
#include "UsageError.h"
#include "cf/Raster.h"

namespace {

// Only the end of the path is lowered, so tail must be in lower case: "DEM.NPY" matches ".npy",
// but a tail of ".NPY" would match nothing.
bool EndsWith(const std::string& path, const std::string& tail) {
  if (path.size() < tail.size()) return false;
  std::string end = path.substr(path.size() - tail.size());
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII letters.
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == tail;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError("cannot read " + path + ": " + std::strerror(errno));
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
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

// Rows belong to y and columns to x: 2 rows of 3 values give 3 xs and 2 ys, and row 0 gets the
// first y.
GridData FromMatrix(std::vector<double> values, std::size_t rows, std::size_t columns, const cf::Rect& r) {
  GridData grid;
  grid.xs = cf::even_axis(r.xmin, r.xmax, columns);
  grid.ys = cf::even_axis(r.ymin, r.ymax, rows);
  grid.values = std::move(values);
  return grid;
}

// One cell as a number: a decimal number, or nan (any case) for a missing sample.
double Cell(const std::string& text, std::size_t line, std::size_t column, const std::string& path) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  std::size_t end = text.find_last_not_of(" \t\r");
  // Trimming takes off the \r of a Windows line end: " 1.5\r" becomes "1.5", and a cell of blanks
  // becomes empty.
  const std::string cell = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  const char* start = cell.c_str();
  char* stop = nullptr;
  const double value = std::strtod(start, &stop);
  // The whole cell must be used up, so "1.5m" is refused at the m. An empty cell needs its own
  // test, as strtod stops at once on the final NUL there. An infinity spelled out, such as "inf",
  // is refused, while nan passes.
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
    // getline yields no field after a last comma: "1,2," gives two, and this adds the empty third
    // so that the row has its true width.
    if (!line.empty() && line.back() == ',') row.emplace_back();
    cells.push_back(std::move(row));
  }
  if (cells.empty()) throw DataError(path + " holds no samples");
  // Every row must match the first, which lets the loops below index cells[j][i] up to width
  // without further checks.
  const std::size_t width = cells[0].size();
  for (std::size_t j = 0; j < cells.size(); ++j)
    if (cells[j].size() != width)
      throw DataError(path + ":" + std::to_string(j + 1) + ": " + std::to_string(cells[j].size()) +
                      " cells where line 1 has " + std::to_string(width));
  // Axes in the first row and column: the corner cell is empty.
  const bool axes = cells[0][0].find_first_not_of(" \t\r") == std::string::npos;
  GridData grid;
  // Skips the axis row and column where they exist: 4 lines of 5 cells with axes hold 3 x 4
  // samples.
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
    // The first 2-D array serves until one named z turns up, which wins wherever it stands. The
    // pointer goes into arrays, so that list must not grow or shrink while it is used.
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
    // With 3 rows and 5 columns, a 1-D array of length 5 is taken as x and one of length 3 as y.
    // In a square grid the lengths tell nothing, so only the names count. A named array replaces
    // one found earlier by length, never the reverse.
    if (name == "x" || (x == nullptr && array.shape[0] == columns && array.shape[0] != rows)) x = &array;
    if (name == "y" || (y == nullptr && array.shape[0] == rows && array.shape[0] != columns)) y = &array;
  }
  // One axis alone is not enough: the rectangle then places both directions and the axis that was
  // found goes unused.
  if (x == nullptr || y == nullptr) return FromMatrix(std::move(z->values), rows, columns, Needed(rectangle, path));
  Refuse(rectangle, path);
  GridData grid;
  // The samples are moved to spare a copy of the largest array; x and y point to const, so the
  // axes are copied.
  grid.xs = x->values, grid.ys = y->values, grid.values = std::move(z->values);
  return grid;
}

GridData ReadRaster(const std::string& path, int band, const std::optional<cf::Rect>& rectangle) {
  try {
    const cf::RasterGrid raster = cf::RasterGrid::open(path, band, rectangle);
    GridData grid;
    grid.xs = raster.xs();
    grid.ys = raster.ys();
    grid.noData = raster.no_data();
    grid.values = raster.read_all();
    return grid;
  } catch (const cf::RasterError& failure) {
    // A file that cannot be read is the data's fault; the other causes are reported as a matter of
    // the options given.
    if (failure.cause() == cf::RasterError::Cause::unreadable) throw DataError(failure.what());
    throw UsageError(failure.what());
  }
}

}  // namespace

// Must name the same extensions as ReadGrid, or callers would be told the wrong reader. A path
// with no extension counts as GDAL's.
bool ReadByGdal(const std::string& path) {
  return !EndsWith(path, ".csv") && !EndsWith(path, ".npy") && !EndsWith(path, ".npz");
}

GridData ReadGrid(const std::string& path, int band, const std::optional<cf::Rect>& rectangle) {
  if (EndsWith(path, ".csv")) return ReadCsv(path, rectangle);
  if (EndsWith(path, ".npy") || EndsWith(path, ".npz")) return ReadNumpy(path, rectangle);
  // The band matters only here; the CSV and NumPy readers take no notice of it.
  return ReadRaster(path, band, rectangle);
}
