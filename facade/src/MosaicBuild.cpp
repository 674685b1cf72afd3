// Cutting a grid into tiles, building them, and the index that is written once they are in place.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "CompactFileIO.h"
#include "MosaicIndex.h"
#include "cf/Mosaic.h"

namespace cf {

namespace {

// An axis of fewer than two samples fails, and so does one holding a NaN, an infinity or a repeat:
// 0, 1, 1 is refused.
bool StrictlyAscending(const std::vector<double>& axis) {
  if (axis.size() < 2) return false;
  for (std::size_t k = 0; k < axis.size(); ++k) {
    if (!std::isfinite(axis[k])) return false;
    if (k > 0 && !(axis[k - 1] < axis[k])) return false;
  }
  return true;
}

// Borders every side - 1 samples, the last at the axis' end, so that neighbours share one sample.
std::vector<std::size_t> Borders(std::size_t samples, std::size_t side) {
  // With side 4, 10 samples give 0, 3, 6, 9 and 9 samples give 0, 3, 6, 8, whose last tile is
  // narrower. side must be at least 2: with 1 the same border would be pushed for ever.
  std::vector<std::size_t> borders{0};
  while (borders.back() + 1 < samples) borders.push_back(std::min(borders.back() + side - 1, samples - 1));
  return borders;
}

std::string Joined(const std::string& folder, const std::string& file) {
  if (folder.empty()) return file;
  return folder.back() == '/' ? folder + file : folder + "/" + file;
}

}  // namespace

// Tiles are numbered row by row, and both borders belong to the window, hence the + 1. With column
// borders 0, 3, 6, 8, tile 5 is row 1, column 2, and takes 3 samples from column sample 6 on. k is
// not checked here: it must name a tile, or the borders are read past their end.
TileWindow MosaicPlan::window(std::size_t k) const noexcept {
  TileWindow w;
  w.row = k / tile_columns();
  w.column = k % tile_columns();
  w.first_row = row_borders[w.row];
  w.first_column = column_borders[w.column];
  w.rows = row_borders[w.row + 1] - w.first_row + 1;
  w.columns = column_borders[w.column + 1] - w.first_column + 1;
  return w;
}

std::string MosaicPlan::tile_file(std::size_t k) const {
  return "tile-" + std::to_string(k / tile_columns()) + "-" + std::to_string(k % tile_columns()) + ".cfb";
}

Result<MosaicPlan> plan_mosaic(std::vector<double> xs, std::vector<double> ys, double tolerance, std::size_t tile_rows,
                               std::size_t tile_columns) {
  if (!StrictlyAscending(xs) || !StrictlyAscending(ys)) return errc::bad_grid;
  if (!(std::isfinite(tolerance) && tolerance > 0)) return errc::bad_tolerance;
  if (tile_rows < 2 || tile_columns < 2) return {errc::bad_mosaic, "a tile needs at least 2 x 2 samples"};
  MosaicPlan plan;
  plan.tolerance = tolerance;
  // The borders come from the axes' sizes, so they are cut before the axes are moved into the
  // plan. xs run along the columns, ys along the rows.
  plan.column_borders = Borders(xs.size(), tile_columns);
  plan.row_borders = Borders(ys.size(), tile_rows);
  plan.xs = std::move(xs);
  plan.ys = std::move(ys);
  return plan;
}

// Fits the window's samples and saves the function under the tile's name; the first failure is
// returned with its detail. A fit that comes back outside the tolerance is still saved, and only
// the report's within_tolerance tells of it.
Result<TileReport> build_tile(const MosaicPlan& plan, std::size_t k, Samples values, const std::string& folder,
                              const GridOptions& options) {
  if (k >= plan.tile_count()) return {errc::bad_mosaic, "no tile " + std::to_string(k)};
  const TileWindow w = plan.window(k);
  if (values.size != w.rows * w.columns) return errc::bad_grid;
  const Samples xs(plan.xs.data() + w.first_column, w.columns);
  const Samples ys(plan.ys.data() + w.first_row, w.rows);
  Result<GridApproximation> fitted = approximate_grid(xs, ys, values, plan.tolerance, options);
  if (!fitted) return {fitted.error(), fitted.detail()};
  const Result<void> saved = fitted->function.save(Joined(folder, plan.tile_file(k)), Format::bits);
  if (!saved) return {saved.error(), saved.detail()};
  const GridReport& r = fitted->report;
  return TileReport{r.max_error, r.max_error_x, r.max_error_y, r.within_tolerance, r.nodes, r.stored_bytes};
}

Result<void> write_mosaic_index(const MosaicPlan& plan, const std::vector<TileReport>& tiles,
                                const std::string& folder) {
  // MosaicIndexText writes one tile line per report, so a differing count would give an index that
  // does not match its own borders.
  if (tiles.size() != plan.tile_count())
    return {errc::bad_mosaic,
            std::to_string(tiles.size()) + " tile reports for " + std::to_string(plan.tile_count()) + " tiles"};
  const std::string text = MosaicIndexText(plan, tiles);
  const std::error_code failure = write_file_atomically(Joined(folder, kMosaicIndexName), text.data(), text.size());
  if (failure) return failure;
  return {};
}

namespace {

// The tiles' builds shared among threads, each taking the next tile not yet taken.
class TileBuilds {
 public:
  // The four arguments are held by reference and must outlive this object. outcomes_ gets an empty
  // place per tile at once, so the threads fill places and the vector never grows.
  TileBuilds(const MosaicPlan& plan, const WindowReader& read, const std::string& folder,
             const MosaicBuildOptions& options)
      : plan_(plan), read_(read), folder_(folder), options_(options), outcomes_(plan.tile_count()) {}

  // The tiles on up to options.threads threads, the caller's thread reporting progress meanwhile
  // (building itself when no thread can be started).
  void Run() {
    // hardware_concurrency may return 0 when the number of cores is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = options_.threads == 0 ? cores : options_.threads;
    const std::size_t count = std::min<std::size_t>(wanted, plan_.tile_count());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t) {
      try {
        threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the threads already started take the rest
      }
    }
    // With no thread started, all tiles are built here first; ShowProgress then finds the full
    // count and reports it once.
    if (threads.empty()) Work();
    ShowProgress();
    // ShowProgress returns once every outcome is stored, and after the joins Report can read them
    // without the lock.
    for (std::thread& t : threads) t.join();
  }

  // Takes every outcome as present, so it may be called only after Run. Failed tiles are left out
  // of report.tiles, so a position there equals the tile's number only when none failed.
  MosaicReport Report() const {
    MosaicReport report;
    for (std::size_t k = 0; k < outcomes_.size(); ++k) {
      const Result<TileReport>& outcome = *outcomes_[k];
      if (outcome)
        report.tiles.push_back(*outcome);
      else
        report.failed.emplace_back(k, outcome.message());
    }
    summarise_tiles(report);
    // summarise_tiles sees only the tiles that were built, and would call an empty list within
    // tolerance.
    if (!report.failed.empty()) report.within_tolerance = false;
    return report;
  }

 private:
  void Work() {
    // The atomic increment hands each number to one thread, and a number past the last tile ends
    // that thread's loop. Build runs outside the lock, so that tiles are built side by side.
    for (std::size_t k = next_++; k < outcomes_.size(); k = next_++) {
      Result<TileReport> outcome = Build(k);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        outcomes_[k] = std::move(outcome);
        ++done_;
      }
      // ShowProgress is the only waiter, so waking one is enough.
      changed_.notify_one();
    }
  }

  // Turns standard exceptions into the tile's outcome, since one that left a thread's function
  // would end the program.
  Result<TileReport> Build(std::size_t k) const {
    try {
      // Several threads may be in read_ at the same time, so the reader must allow concurrent
      // calls.
      const std::vector<double> values = read_(plan_.window(k));
      GridOptions grid = options_.grid;
      // The threads are already spread over the tiles, and a grid's own progress could be called
      // from several of them at once.
      grid.threads = 1;
      grid.progress = nullptr;
      return build_tile(plan_, k, values, folder_, grid);
    } catch (const std::bad_alloc&) {
      return errc::out_of_memory;
    } catch (const std::exception& failure) {
      return {errc::bad_mosaic, failure.what()};
    }
  }

  void ShowProgress() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t shown = 0;;) {
      changed_.wait(lock, [&] { return done_ != shown; });
      shown = done_;
      if (options_.progress) {
        // Unlocked during the callback, so that the threads can store outcomes meanwhile. Counts
        // may therefore be skipped: 2 is followed by 5 when three tiles finish during the call.
        lock.unlock();
        options_.progress(shown, outcomes_.size());
        lock.lock();
      }
      if (shown == outcomes_.size()) return;
    }
  }

  const MosaicPlan& plan_;
  const WindowReader& read_;
  const std::string& folder_;
  const MosaicBuildOptions& options_;
  std::vector<std::optional<Result<TileReport>>> outcomes_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;
};

}  // namespace

// Failures are returned in report.failed, and mosaic is set only when every step succeeded. The
// index comes last and only if no tile failed, so a new index never names a tile that this build
// could not save.
MosaicBuild build_mosaic(const MosaicPlan& plan, const WindowReader& read, const std::string& folder,
                         const MosaicBuildOptions& options) {
  TileBuilds builds(plan, read, folder, options);
  builds.Run();
  MosaicBuild build;
  build.report = builds.Report();
  if (!build.report.failed.empty()) return build;
  const Result<void> indexed = write_mosaic_index(plan, build.report.tiles, folder);
  if (!indexed) {
    // The tile count, one past the last tile's number, stands for the index in the failed list.
    build.report.failed.emplace_back(plan.tile_count(), "the index: " + indexed.message());
    return build;
  }
  // Loading what was just written makes border_jump measure the stored tiles, not the fitted ones
  // in memory.
  Result<Mosaic> loaded = load_mosaic(Joined(folder, kMosaicIndexName));
  if (!loaded) {
    build.report.failed.emplace_back(plan.tile_count(), "the index read back: " + loaded.message());
    return build;
  }
  build.report.border_jump = border_jump(*loaded, plan);
  build.mosaic = std::move(*loaded);
  return build;
}

void summarise_tiles(MosaicReport& report) noexcept {
  report.max_error = 0;
  report.worst_tile = 0;
  report.tiles_missed = 0;
  report.stored_bytes = 0;
  for (std::size_t k = 0; k < report.tiles.size(); ++k) {
    const TileReport& tile = report.tiles[k];
    // The first tile is taken even with an error of 0, so that the place of the maximum is set; on
    // a tie the earlier tile stays.
    if (tile.max_error > report.max_error || k == 0) {
      report.max_error = tile.max_error;
      report.max_error_x = tile.max_error_x, report.max_error_y = tile.max_error_y;
      report.worst_tile = k;
    }
    if (!tile.within_tolerance) ++report.tiles_missed;
    report.stored_bytes += tile.stored_bytes;
  }
  report.within_tolerance = report.tiles_missed == 0;
}

// Neighbours are fitted separately and may disagree on the border they share. m must have the
// plan's tiles, since the plan's borders say where to compare. A border over samples 0 to 3 is
// compared at 4 samples and 3 midpoints.
BorderJump border_jump(const Mosaic& m, const MosaicPlan& plan) {
  BorderJump jump;
  // Tiles a and b at the samples k of an axis (the border's own), point(k) and point(k + 0.5) of it.
  auto along = [&jump](const Function& a, const Function& b, std::size_t first, std::size_t last, auto point) {
    for (std::size_t k = first; k <= last; ++k) {
      const auto [x, y] = point(k, false);
      jump.at_samples = std::max(jump.at_samples, std::fabs(a(x, y) - b(x, y)));
      // The midpoint after the last sample lies beyond this border, and at the axis' end axis[k +
      // 1] would not exist.
      if (k == last) break;
      const auto [hx, hy] = point(k, true);
      jump.between_samples = std::max(jump.between_samples, std::fabs(a(hx, hy) - b(hx, hy)));
    }
  };
  auto halfway = [](const std::vector<double>& axis, std::size_t k, bool half) {
    return half ? 0.5 * (axis[k] + axis[k + 1]) : axis[k];
  };
  for (std::size_t row = 0; row < m.tile_rows(); ++row)
    for (std::size_t column = 1; column < m.tile_columns(); ++column) {
      const double x = plan.xs[plan.column_borders[column]];
      along(m.tile(row, column - 1), m.tile(row, column), plan.row_borders[row], plan.row_borders[row + 1],
            [&](std::size_t j, bool half) { return std::pair<double, double>(x, halfway(plan.ys, j, half)); });
    }
  for (std::size_t row = 1; row < m.tile_rows(); ++row)
    for (std::size_t column = 0; column < m.tile_columns(); ++column) {
      const double y = plan.ys[plan.row_borders[row]];
      along(m.tile(row - 1, column), m.tile(row, column), plan.column_borders[column], plan.column_borders[column + 1],
            [&](std::size_t i, bool half) { return std::pair<double, double>(halfway(plan.xs, i, half), y); });
    }
  return jump;
}

}  // namespace cf
