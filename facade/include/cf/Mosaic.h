#pragma once

// A mosaic: a grid of samples cut into tiles, each tile one compact function fitted by the data
// engine (cf::approximate_grid) over its own rectangle, read back from an index file and the tiles'
// bit files beside it.
//
//   cf::MosaicPlan plan = cf::plan_mosaic(xs, ys, 5.0, 1024, 1024);
//   cf::Result<cf::MosaicBuild> built = cf::build_mosaic(plan, window_reader, "dem.mosaic");
//   cf::Result<cf::Mosaic> m = cf::load_mosaic("dem.mosaic/index.cfm");
//   double z = (*m)(x, y);
//
// The bound. Neighbouring tiles share the samples of their common border, and every tile is checked
// at all its samples as stored: the mosaic is within the tolerance at every sample, and at a sample
// of a border the two tiles differ by at most twice the tolerance. Between the samples of a border
// the two tiles' pieces are not tied together: their jump there is measured (BorderJump), not
// certified, and on measured data it can exceed twice the tolerance.
//
// Threads: a cf::Mosaic is an immutable value, as cf::Function.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CompactFlatFunction.h"
#include "cf/Export.h"
#include "cf/Function.h"
#include "cf/Grid.h"
#include "cf/Result.h"

namespace cf {

// The name of the index in a mosaic's folder; the tiles are tile-ROW-COLUMN.cfb beside it.
inline constexpr const char* kMosaicIndexName = "index.cfm";

// One tile's samples: columns [first_column, first_column + columns) and rows [first_row,
// first_row + rows) of the grid, y ascending; tile (row, column) of the mosaic.
struct TileWindow {
  std::size_t row = 0, column = 0;
  std::size_t first_row = 0, first_column = 0;
  std::size_t rows = 0, columns = 0;
};

// How a grid of samples is cut. Tile borders are sample columns and rows shared by the tiles on
// either side: tile k of an axis spans samples [border[k], border[k + 1]].
struct CF_EXPORT MosaicPlan {
  double tolerance = 0;
  std::vector<double> xs, ys;  // the grid's axes, ascending
  std::vector<std::size_t> column_borders, row_borders;
  // The raster's geotransform when the samples came from one (GDAL's six numbers), for the index.
  std::optional<std::array<double, 6>> geotransform;

  std::size_t tile_rows() const noexcept { return row_borders.size() - 1; }
  std::size_t tile_columns() const noexcept { return column_borders.size() - 1; }
  std::size_t tile_count() const noexcept { return tile_rows() * tile_columns(); }
  // Tile number k, row by row.
  TileWindow window(std::size_t k) const noexcept;
  // The tile's bit file, relative to the mosaic's folder.
  std::string tile_file(std::size_t k) const;
};

// Cuts the grid of axes xs and ys (strictly ascending, at least 2 samples each) into tiles of at most
// tile_rows x tile_columns samples (at least 2 each), neighbours sharing a border. Refused: bad_grid,
// bad_tolerance, and bad_mosaic for a tile side below 2.
CF_EXPORT Result<MosaicPlan> plan_mosaic(std::vector<double> xs, std::vector<double> ys, double tolerance,
                                         std::size_t tile_rows, std::size_t tile_columns);

// What building one tile gave.
struct TileReport {
  double max_error = 0;                     // the largest |stored tile - sample| over its samples
  double max_error_x = 0, max_error_y = 0;  // the first sample where it is reached
  bool within_tolerance = false;
  std::size_t nodes = 0;
  std::size_t stored_bytes = 0;
};

// Fits the window's samples (row-major, y ascending, window.rows x window.columns of them) with
// cf::approximate_grid and writes the tile's bit file into folder, replacing any earlier one whole.
// The same samples give the same bytes wherever and on however many threads this runs.
CF_EXPORT Result<TileReport> build_tile(const MosaicPlan& plan, std::size_t k, Samples values,
                                        const std::string& folder, const GridOptions& options = {});

// Writes the index of the mosaic whose tiles were built with these reports (one per tile, in order)
// into folder, replacing any earlier index whole: written last, so that an index names only tiles
// already in place.
CF_EXPORT Result<void> write_mosaic_index(const MosaicPlan& plan, const std::vector<TileReport>& tiles,
                                          const std::string& folder);

class CF_EXPORT Mosaic {
 public:
  // The value or derivative at (x, y) from the tile holding the point: at a shared border the tile
  // above or to the right (the last tile at the outer borders). Outside the rectangle of all tiles:
  // NaN under Outside::nan; under Outside::extrapolate the nearest tile's continued terms.
  double operator()(double x, double y) const noexcept { return evaluate(x, y, Derivative::value); }
  double evaluate(double x, double y, Derivative which) const noexcept;

  Rect rect() const noexcept;
  Outside outside() const noexcept { return outside_; }
  Mosaic with_outside(Outside policy) const;

  double tolerance() const noexcept { return tolerance_; }
  // The largest error at the samples over all tiles, as the index records it.
  double max_error() const noexcept { return maxError_; }
  const std::optional<std::array<double, 6>>& geotransform() const noexcept { return geotransform_; }
  std::size_t tile_rows() const noexcept { return yBorders_.size() - 1; }
  std::size_t tile_columns() const noexcept { return xBorders_.size() - 1; }
  // Tile (row, column), whose rectangle is [x_borders[column], x_borders[column + 1]] x [y_borders[row], ...].
  const Function& tile(std::size_t row, std::size_t column) const noexcept {
    return tiles_[row * tile_columns() + column];
  }
  const std::vector<double>& x_borders() const noexcept { return xBorders_; }
  const std::vector<double>& y_borders() const noexcept { return yBorders_; }
  // Tile number (row * tile_columns() + column) answering (x, y) under the Outside policy, or
  // tile_rows() * tile_columns() for a point no tile answers.
  std::size_t tile_of(double x, double y) const noexcept;

 private:
  // Made by read_mosaic only, so that a mosaic always has its tiles.
  Mosaic() = default;
  friend Result<Mosaic> read_mosaic(const unsigned char* data, std::size_t size, const std::string& folder);
  std::vector<Function> tiles_;
  std::vector<double> xBorders_, yBorders_;
  double tolerance_ = 0, maxError_ = 0;
  std::optional<std::array<double, 6>> geotransform_;
  Outside outside_ = Outside::nan;
};

// Reads the mosaic whose index is at path, its tiles from the index's folder. Refused: the file
// system's errors, not_a_mosaic, bad_mosaic (with the line at fault), and a tile's own failure or
// one whose rectangle is not the index's (bad_mosaic, naming the tile).
CF_EXPORT Result<Mosaic> load_mosaic(const std::string& path);
// The same from the index's size bytes at data, the tiles read from folder.
CF_EXPORT Result<Mosaic> read_mosaic(const unsigned char* data, std::size_t size, const std::string& folder);

// The outputs of the mosaic at the points (xs[i], ys[i]), as cf::evaluate_points of cf/Batch.h:
// each point gives bit for bit what Mosaic::evaluate gives, the points of each tile evaluated as one
// batch on up to `threads` threads (0: one per core).
CF_EXPORT void evaluate_points(const Mosaic& m, const double* xs, const double* ys, std::size_t count,
                               const OutputArrays& out, unsigned threads = 0);

// A source of tile windows' samples (row-major, y ascending): a raster read by windows, an array.
using WindowReader = std::function<std::vector<double>(const TileWindow&)>;

struct MosaicBuildOptions {
  unsigned threads = 0;  // tiles built at once (0: one per core); each tile's fit is single-threaded
  GridOptions grid;      // for every tile (its threads and progress are set by the build)
  // Called with the tiles done and their count, on the caller's thread.
  std::function<void(std::size_t, std::size_t)> progress;
};

// The largest difference between neighbouring tiles along their shared borders: at the border's
// samples, where both tiles are within the tolerance of the sample and so within twice the tolerance
// of each other, and halfway between the samples, where nothing ties them and the jump is measured.
struct BorderJump {
  double at_samples = 0;
  double between_samples = 0;
};

struct MosaicReport {
  std::vector<TileReport> tiles;
  double max_error = 0;
  double max_error_x = 0, max_error_y = 0;  // where, in the first tile (row by row) that reaches it
  std::size_t worst_tile = 0;               // that tile's row-major number
  bool within_tolerance = false;            // every tile within the tolerance at all its samples
  std::size_t tiles_missed = 0;             // tiles above the tolerance at some sample
  std::size_t stored_bytes = 0;             // the tiles' bit files
  BorderJump border_jump;
  // Tiles that could not be built (row-major numbers) with their failure's line; no index then.
  std::vector<std::pair<std::size_t, std::string>> failed;
};

// Sets the report's max_error, its place and tile, within_tolerance, tiles_missed and stored_bytes
// from its tiles.
CF_EXPORT void summarise_tiles(MosaicReport& report) noexcept;

struct MosaicBuild {
  std::optional<Mosaic> mosaic;  // absent when a tile failed
  MosaicReport report;
};

// Builds every tile of the plan into folder (which must exist) on up to options.threads threads,
// reading each tile's samples through read (called on the building threads), then writes the index
// and reads the mosaic back. A tile whose samples cannot be read or fitted is listed in
// report.failed and no index is written; the tiles built stay in the folder.
CF_EXPORT MosaicBuild build_mosaic(const MosaicPlan& plan, const WindowReader& read, const std::string& folder,
                                   const MosaicBuildOptions& options = {});

// The jumps between neighbouring tiles of m along their shared borders, at the border samples of plan
// and halfway between them.
CF_EXPORT BorderJump border_jump(const Mosaic& m, const MosaicPlan& plan);

}  // namespace cf
