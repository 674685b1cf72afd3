/*
 * Fits one compact function to a grid of samples, or passes the work to the mosaic builder when a
 * tile size is set. For a single function the steps run in order: check the tolerance and
 * rectangle, read the grid, fit with a progress line, save, then report. The save precedes the
 * report, so a failed write throws before anything is printed as a result. A fit that misses the
 * tolerance is still saved and reported, and shows in a warning and the exit code.
 */
#include "GridApprox.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <ostream>

#include "ApproximationOptions.h"
#include "GridReaders.h"
#include "Json.h"
#include "MosaicApprox.h"
#include "Numbers.h"
#include "UsageError.h"
#include "cf/Grid.h"

GridApprox::GridApprox(CLI::App& command) {
  command.add_option("--grid", path_,
                     "fit samples from this file instead of f: .csv, .npy, .npz or any raster GDAL reads");
  command.add_option("--band", band_, "the raster band of --grid, from 1")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command.add_flag("--valid-only", validOnly_,
                   "hold the bound at the valid samples of --grid only, instead of refusing NaN and no-data samples");
  command.add_option("--no-data", noData_, "a value that marks a sample of --grid as missing, besides the file's own");
  // The range is checked on values from the command line only, which leaves the default 0 free to
  // mean "no tiles". The upper limit is 1 << 20 = 1048576 samples a side.
  command
      .add_option("--tile", tile_,
                  "cut --grid into tiles of at most N x N samples (neighbours share their border) and build "
                  "them on all cores into the folder -o DIR, a mosaic")
      ->check(CLI::Range(std::size_t{2}, std::size_t{1} << 20));
}

int GridApprox::Run(const CommandStreams& io, const ApproximationOptions& approximation, const std::string& output,
                    Format format, bool json) const {
  const double tolerance = approximation.CheckedTolerance();
  // Left empty when --rect is absent, because the reader must know the difference: some files need
  // a rectangle and others refuse one.
  std::optional<cf::Rect> rectangle;
  if (approximation.RectangleGiven()) rectangle = approximation.CheckedRectangle();
  if (tile_ != 0) {
    if (format != Format::bits) throw UsageError("--tile writes a mosaic of bit files: --format compact is not wanted");
    cf::GridOptions grid;
    grid.valid_points_only = validOnly_;
    grid.no_data = noData_;
    // Leaves before ReadGrid: the builder gets the path, not the samples, so the whole grid is not
    // loaded here.
    return BuildMosaic(io, {path_, band_, rectangle, tolerance, tile_, output, grid, json});
  }
  GridData grid = ReadGrid(path_, band_, rectangle);
  cf::GridOptions options;
  options.valid_points_only = validOnly_;
  options.no_data = noData_ == noData_ ? noData_ : grid.noData;
  bool progressShown = false;
  // Each call rewrites the same line through \r, so 0.42 shows as "fitting 42%". Nothing is
  // written when the error stream is not a terminal, which keeps control characters out of logs.
  options.progress = [&](double done) {
    if (!io.errIsTerminal) return;
    io.err << "\rfitting " << static_cast<int>(100 * done) << "%" << std::flush;
    progressShown = true;
  };
  // The time covers the fit alone, without reading or saving. The steady clock does not jump when
  // the system time is changed.
  const auto start = std::chrono::steady_clock::now();
  cf::Result<cf::GridApproximation> fitted = cf::approximate_grid(grid.xs, grid.ys, grid.values, tolerance, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Wipes the progress line before an error or the report is printed, or the new text would share
  // a line with its remains. Skipped when no progress was shown.
  if (progressShown) io.err << "\r\033[K" << std::flush;
  if (!fitted) {
    std::string cause = fitted.error().message();
    if (fitted.error() == cf::errc::missing_samples) {
      // The error code alone does not say where the gap is, so the samples are searched again with
      // the same no-data value the fit used. The column count turns the flat list into rows: with
      // 4 columns, index 6 is column 2 of row 1. Both numbers count from 0, as they index xs and
      // ys below.
      const cf::MissingSamples missing = cf::find_missing(grid.values, grid.xs.size(), options.no_data);
      cause = std::to_string(missing.count) + " missing samples (NaN or no-data), the first at column " +
              std::to_string(missing.first_column) + ", row " + std::to_string(missing.first_row) +
              " (x = " + ShortNumber(grid.xs[missing.first_column]) +
              ", y = " + ShortNumber(grid.ys[missing.first_row]) +
              "); --valid-only holds the bound at the other samples";
    }
    throw DataError(path_ + ": " + cause);
  }
  const cf::GridReport& r = fitted->report;
  if (!output.empty()) {
    const cf::Result<void> saved = fitted->function.save(output, format);
    if (!saved) throw DataError("cannot write " + output + ": " + saved.error().message());
  }
  // An output of "-" drops the report in both its forms; the warning below still goes to the error
  // stream.
  if (output != "-") {
    if (json) {
      nlohmann::ordered_json report;
      report["grid"] = path_;
      report["columns"] = grid.xs.size();
      report["rows"] = grid.ys.size();
      report["tolerance"] = tolerance;
      report["nodes"] = r.nodes;
      report["levels"] = r.levels;
      report["quantum"] = r.quantum;
      report["stored_bytes"] = r.stored_bytes;
      report["points_checked"] = r.points_checked;
      report["points_missing"] = r.points_missing;
      report["max_error"] = {{"error", r.max_error}, {"x", r.max_error_x}, {"y", r.max_error_y}};
      report["within_tolerance"] = r.within_tolerance;
      report["build_seconds"] = seconds;
      // The key is present only when something was written, so a reader of the JSON must not
      // expect it.
      if (!output.empty()) report["output"] = {{"path", output}, {"format", FormatName(format)}};
      io.out << JsonText(report, 2) << "\n";
    } else {
      io.out << "grid " << path_ << ": " << grid.xs.size() << " x " << grid.ys.size() << " samples, "
             << r.points_checked << " checked";
      if (r.points_missing != 0) io.out << ", " << r.points_missing << " missing";
      io.out << "\nnodes " << r.nodes << ", " << r.levels << " levels, quantum " << ShortNumber(r.quantum) << ", "
             << r.stored_bytes << " bytes in the bit format\n"
             << "max error at the samples, as stored " << ShortNumber(r.max_error) << " at ("
             << ShortNumber(r.max_error_x) << ", " << ShortNumber(r.max_error_y) << ")\n"
             << "build " << ShortNumber(seconds) << " s\n";
      if (!output.empty()) io.out << "wrote " << output << " (" << FormatName(format) << ")\n";
    }
  }
  if (r.within_tolerance) return kExitSuccess;
  // Flushed first so that the report stands before the warning when both streams end in the same
  // place.
  io.out.flush();
  io.err << "compactfn: warning: the stored function misses a sample by " << ShortNumber(r.max_error) << " at ("
         << ShortNumber(r.max_error_x) << ", " << ShortNumber(r.max_error_y) << "), above the tolerance "
         << ShortNumber(tolerance) << std::endl;
  return kExitAboveTolerance;
}
