/*
 * Carries out approx with --tile: it opens the grid as two axes and a reader of sample windows,
 * plans the tiles, makes the folder, has the library build the tiles through that reader, and
 * reports the result as text or JSON. A raster is read window by window, while another grid is
 * held whole and its windows are cut from memory. The plan serves the build and afterwards turns
 * tile numbers back into rows and columns. A failed part ends in an exception, a missed tolerance
 * only in a warning and its own exit code.
 */
#include "MosaicApprox.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>

#include "GridReaders.h"
#include "Json.h"
#include "Numbers.h"
#include "UsageError.h"
#include "cf/Mosaic.h"
#include "cf/Raster.h"

namespace {

// The samples of a tile window from a grid held whole.
std::vector<double> WindowOf(const GridData& grid, const cf::TileWindow& w) {
  std::vector<double> values;
  values.reserve(w.rows * w.columns);
  const std::size_t width = grid.xs.size();
  for (std::size_t j = w.first_row; j < w.first_row + w.rows; ++j) {
    // The samples lie row after row, so in a grid 10 samples wide a window from row 2, column 3
    // starts at index 2 * 10 + 3 = 23.
    const double* row = grid.values.data() + j * width + w.first_column;
    values.insert(values.end(), row, row + w.columns);
  }
  return values;
}

// The grid's axes and a reader of its windows: a raster by windows read from the file, another grid
// read whole.
struct WindowedGrid {
  std::vector<double> xs, ys;
  double noData;
  std::optional<std::array<double, 6>> geotransform;
  cf::WindowReader read;
};

// The reader is called after this function has returned, so its lambda shares ownership of the
// raster or grid it reads. The try covers only the opening: what a later window read throws is not
// translated here.
WindowedGrid OpenWindowed(const MosaicRequest& request) {
  if (ReadByGdal(request.path)) {
    try {
      auto raster =
          std::make_shared<const cf::RasterGrid>(cf::RasterGrid::open(request.path, request.band, request.rectangle));
      return {raster->xs(), raster->ys(), raster->no_data(), raster->geotransform(), [raster](const cf::TileWindow& w) {
                return raster->read(w.first_column, w.first_row, w.columns, w.rows);
              }};
    } catch (const cf::RasterError& failure) {
      if (failure.cause() == cf::RasterError::Cause::unreadable) throw DataError(failure.what());
      throw UsageError(failure.what());
    }
  }
  auto grid = std::make_shared<const GridData>(ReadGrid(request.path, request.band, request.rectangle));
  return {grid->xs, grid->ys, grid->noData, std::nullopt,
          [grid](const cf::TileWindow& w) { return WindowOf(*grid, w); }};
}

void MakeFolder(const std::string& folder) {
  std::error_code failure;
  // A folder that already exists is no error, so a second run may write into it. Only the last
  // part of the path is made; a missing parent fails.
  std::filesystem::create_directory(folder, failure);
  if (failure) throw DataError("cannot make the folder " + folder + ": " + failure.message());
}

std::string FailedTiles(const cf::MosaicPlan& plan, const cf::MosaicReport& report) {
  std::string text;
  for (const auto& [k, message] : report.failed) {
    // A number at or past the tile count stands for the mosaic itself: with 6 tiles, 0 to 5 are
    // named by row and column, 6 is "the mosaic".
    const std::string name = k < plan.tile_count() ? "tile " + std::to_string(plan.window(k).row) + " " +
                                                         std::to_string(plan.window(k).column)
                                                   : std::string("the mosaic");
    text += "\n  " + name + ": " + message;
  }
  return text;
}

void PrintReport(const CommandStreams& io, const MosaicRequest& request, const cf::MosaicPlan& plan,
                 const cf::MosaicReport& r, double seconds) {
  const std::string index = (std::filesystem::path(request.folder) / cf::kMosaicIndexName).string();
  if (request.json) {
    nlohmann::ordered_json report;
    report["grid"] = request.path;
    report["columns"] = plan.xs.size();
    report["rows"] = plan.ys.size();
    report["tolerance"] = request.tolerance;
    report["tiles"] = {{"rows", plan.tile_rows()}, {"columns", plan.tile_columns()}, {"side", request.tile}};
    std::size_t nodes = 0;
    for (const cf::TileReport& t : r.tiles) nodes += t.nodes;
    report["nodes"] = nodes;
    report["stored_bytes"] = r.stored_bytes;
    report["max_error"] = r.max_error;
    report["border_jump"] = {{"at_samples", r.border_jump.at_samples},
                             {"between_samples", r.border_jump.between_samples}};
    report["within_tolerance"] = r.within_tolerance;
    report["build_seconds"] = seconds;
    report["output"] = {{"path", index}, {"format", "mosaic"}};
    io.out << JsonText(report, 2) << "\n";
    return;
  }
  io.out << "grid " << request.path << ": " << plan.xs.size() << " x " << plan.ys.size() << " samples in "
         << plan.tile_columns() << " x " << plan.tile_rows() << " tiles of at most " << request.tile << " x "
         << request.tile << "\n"
         << "max error at the samples, as stored " << ShortNumber(r.max_error) << "\n"
         << "largest jump between tiles at their shared samples " << ShortNumber(r.border_jump.at_samples)
         << ", halfway between them " << ShortNumber(r.border_jump.between_samples) << " (measured)\n"
         << r.stored_bytes << " bytes in the tiles' bit files\n"
         << "build " << ShortNumber(seconds) << " s\n"
         << "wrote " << index << " (mosaic)\n";
}

}  // namespace

int BuildMosaic(const CommandStreams& io, const MosaicRequest& request) {
  if (request.folder.empty() || request.folder == "-") throw UsageError("--tile needs -o DIR, the mosaic's folder");
  WindowedGrid source = OpenWindowed(request);
  cf::Result<cf::MosaicPlan> plan =
      cf::plan_mosaic(source.xs, source.ys, request.tolerance, request.tile, request.tile);
  // The plan is made before the folder, so a grid the planner refuses leaves no empty folder
  // behind.
  if (!plan) throw DataError(request.path + ": " + plan.message());
  plan->geotransform = source.geotransform;
  MakeFolder(request.folder);
  cf::MosaicBuildOptions options;
  options.grid = request.grid;
  // Only NaN differs from itself, so this takes the file's no-data value just when the request
  // gave none.
  if (options.grid.no_data != options.grid.no_data) options.grid.no_data = source.noData;
  bool progressShown = false;
  options.progress = [&](std::size_t done, std::size_t count) {
    // The counter rewrites one line with a carriage return, which would only clutter a log, so it
    // is kept to terminals. progressShown then tells whether there is a line to erase.
    if (!io.errIsTerminal) return;
    io.err << "\rtiles " << done << " of " << count << std::flush;
    progressShown = true;
  };
  const auto start = std::chrono::steady_clock::now();
  const cf::MosaicBuild build = cf::build_mosaic(*plan, source.read, request.folder, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progressShown) io.err << "\r\033[K" << std::flush;
  const cf::MosaicReport& r = build.report;
  if (!r.failed.empty())
    throw DataError(request.path + ": " + std::to_string(r.failed.size()) +
                    " of the mosaic's parts failed, no index "
                    "written:" +
                    FailedTiles(*plan, r));
  PrintReport(io, request, *plan, r, seconds);
  if (r.within_tolerance) return kExitSuccess;
  // The report goes out before the warning, so the two keep their order when both streams end in
  // the same place. The mosaic stays on disk although a tile misses the tolerance.
  io.out.flush();
  const cf::TileWindow worst = plan->window(r.worst_tile);
  io.err << "compactfn: warning: the mosaic misses a sample by " << ShortNumber(r.max_error) << " at ("
         << ShortNumber(r.max_error_x) << ", " << ShortNumber(r.max_error_y) << ") in tile " << worst.row << " "
         << worst.column << ", above the tolerance " << ShortNumber(request.tolerance) << " (" << r.tiles_missed
         << " of " << plan->tile_count() << " tiles miss it)" << std::endl;
  return kExitAboveTolerance;
}
