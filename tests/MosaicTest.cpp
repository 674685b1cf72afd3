// Mosaics: the cut into tiles, the bound at the samples and across borders, the tile answering a
// point, the index reader's refusals and failing tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempPath.h"
#include "cf/Batch.h"
#include "cf/Mosaic.h"

namespace {

namespace fs = std::filesystem;

// Each test cuts one synthetic grid into overlapping tiles, fits and writes them into a scratch
// folder, and reads the resulting mosaic back through evaluation, its report or its index file.
// The fixture makes the grid and plan before a test starts, and a test builds the mosaic from
// them, so a test may damage the samples first. Expected values are recomputed from the grid
// itself, with this tolerance as the bound on the error at a sample. The index tests edit the text
// of a good index while its tile files stay in place, so that a refusal comes from the edit.
constexpr double kTolerance = 2.0;

// The value at column i and row j is z[j * xs.size() + i]. Both axes must ascend, since
// plan_mosaic refuses an axis that does not.
struct Grid {
  std::vector<double> xs, ys, z;  // z row-major, y ascending
};

// A rough surface with noise, uneven x axis.
Grid MakeGrid(std::size_t columns, std::size_t rows) {
  // The fixed seed makes the surface the same in each run, which the tests of exact report values
  // and identical files depend on.
  std::mt19937 noise(11);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  Grid g;
  // The x coordinates are 0.5 * i^1.3, so the steps widen from left to right. The first is exactly
  // 0, which the index test relies on when it looks for "x-borders 0 ".
  for (std::size_t i = 0; i < columns; ++i) g.xs.push_back(std::pow(static_cast<double>(i), 1.3) * 0.5);
  for (std::size_t j = 0; j < rows; ++j) g.ys.push_back(10.0 + 0.25 * static_cast<double>(j));
  // Rows are the outer loop, which gives z its row-major order. The noise is drawn in the same
  // order, so swapping the loops would change the surface as well as the layout.
  for (double y : g.ys)
    for (double x : g.xs)
      g.z.push_back(60.0 * std::sin(0.4 * x) * std::cos(0.9 * y) + 7.0 * std::sin(x * y) + jitter(noise));
  return g;
}

// The reader keeps a reference to the grid, not a copy: the grid must outlive it, and a sample
// changed before the build is seen by the build.
cf::WindowReader ReaderOf(const Grid& g) {
  return [&g](const cf::TileWindow& w) {
    std::vector<double> values;
    // The window is given in samples of the whole grid and its ends are exclusive. Neighbouring
    // windows overlap by one row or column, so a border sample is read once for each tile that
    // holds it.
    for (std::size_t j = w.first_row; j < w.first_row + w.rows; ++j)
      for (std::size_t i = w.first_column; i < w.first_column + w.columns; ++i)
        values.push_back(g.z[j * g.xs.size() + i]);
    return values;
  };
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Replaces the first occurrence only. A pattern that is absent fails the test, because otherwise a
// case would go on with the good index and its name would promise a damage that was never done.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The fixture gives a test an empty folder, a grid of 23 columns and 17 rows, and its plan.
// Nothing is built in SetUp, so that a test can change the grid, the options or the folder first.
class MosaicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempPathForCurrentTest("");
    // Files left by an interrupted run would spoil the checks that no index exists, so the folder
    // is emptied before it is made.
    fs::remove_all(folder);
    fs::create_directories(folder);
    grid = MakeGrid(23, 17);
    // A side counts samples and neighbours share one, so tiles advance by side - 1. Columns have
    // borders 0, 8, 16, 22 and rows 0, 6, 12, 16, which makes 3 x 3 tiles with the last of each
    // axis smaller. The index test spells these numbers out.
    plan = *cf::plan_mosaic(grid.xs, grid.ys, kTolerance, 7, 9);  // tiles of 7 rows, 9 columns
  }
  void TearDown() override { fs::remove_all(folder); }

  // An empty second argument stands for the fixture's folder. The result carries the report even
  // when there is no mosaic, so callers test the mosaic before they dereference it.
  cf::MosaicBuild Build(unsigned threads = 2, const std::string& into = {}) const {
    cf::MosaicBuildOptions options;
    options.threads = threads;
    return cf::build_mosaic(plan, ReaderOf(grid), into.empty() ? folder : into, options);
  }

  std::string folder;
  Grid grid;
  cf::MosaicPlan plan;
};

// Borders are indices into the axis and include both ends.
TEST(MosaicPlanTest, NeighboursShareTheirBorderSamples) {
  struct Case {
    std::size_t samples, side;
    std::vector<std::size_t> borders;
  };
  // With side 3 the step is 2: five samples give 0, 2, 4, while six leave a last tile of just the
  // samples 4 and 5. A side longer than the axis gives one tile, and side 2 makes a tile of each
  // pair of neighbours.
  const Case cases[] = {
      {5, 3, {0, 2, 4}}, {6, 3, {0, 2, 4, 5}}, {4, 9, {0, 3}}, {4, 2, {0, 1, 2, 3}}, {2, 2, {0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<double> axis(c.samples);
    for (std::size_t k = 0; k < axis.size(); ++k) axis[k] = static_cast<double>(k);
    // The y axis has two samples and side 2, so there is one row of tiles and the cases vary the
    // columns alone.
    const cf::Result<cf::MosaicPlan> plan = cf::plan_mosaic(axis, {0.0, 1.0}, 1.0, 2, c.side);
    ASSERT_TRUE(plan) << plan.message();
    EXPECT_EQ(plan->column_borders, c.borders) << c.samples << " samples, side " << c.side;
    EXPECT_EQ(plan->row_borders, (std::vector<std::size_t>{0, 1}));
  }
  // A side of 1 would advance by 0 samples. The next two lines have one fault each, an axis out of
  // order and a NaN tolerance, so that each error code has a single cause.
  EXPECT_EQ(cf::plan_mosaic({0, 1, 2}, {0, 1}, 1.0, 2, 1).error(), cf::errc::bad_mosaic);
  EXPECT_EQ(cf::plan_mosaic({0, 2, 1}, {0, 1}, 1.0, 2, 2).error(), cf::errc::bad_grid);
  EXPECT_EQ(cf::plan_mosaic({0, 1}, {0, 1}, NAN, 2, 2).error(), cf::errc::bad_tolerance);
}

TEST_F(MosaicTest, EverySampleWithinTheBoundAndSharedSamplesWithinTwice) {
  const cf::MosaicBuild build = Build();
  ASSERT_TRUE(build.mosaic) << (build.report.failed.empty() ? "" : build.report.failed[0].second);
  const cf::Mosaic& m = *build.mosaic;
  EXPECT_EQ(m.tile_rows(), 3u);
  EXPECT_EQ(m.tile_columns(), 3u);
  // The differences are taken in long double and rounded to double once, after the maximum is
  // known. The report's max_error is then compared for equality, not within a margin.
  long double largest = 0;
  for (std::size_t j = 0; j < grid.ys.size(); ++j)
    for (std::size_t i = 0; i < grid.xs.size(); ++i)
      largest = std::max(largest, std::fabs(static_cast<long double>(m(grid.xs[i], grid.ys[j])) -
                                            static_cast<long double>(grid.z[j * grid.xs.size() + i])));
  EXPECT_LE(largest, kTolerance);
  EXPECT_EQ(static_cast<double>(largest), build.report.max_error);
  EXPECT_TRUE(build.report.within_tolerance);
  // The two tiles at every sample of a vertical border.
  double jump = 0;
  // Column 0 has no left neighbour, so the loop starts at 1. The row range includes both ends
  // because the samples on a horizontal border belong to the tiles on either side of it.
  for (std::size_t row = 0; row < m.tile_rows(); ++row)
    for (std::size_t column = 1; column < m.tile_columns(); ++column)
      for (std::size_t j = plan.row_borders[row]; j <= plan.row_borders[row + 1]; ++j) {
        const double x = grid.xs[plan.column_borders[column]], y = grid.ys[j];
        jump = std::max(jump, std::fabs(m.tile(row, column - 1)(x, y) - m.tile(row, column)(x, y)));
      }
  // Both tiles lie within 2 of the same sample, so they differ by at most 4 there. The report may
  // give a larger jump than this loop, which looks at vertical borders only.
  EXPECT_LE(jump, 2 * kTolerance);
  EXPECT_LE(jump, build.report.border_jump.at_samples);
  EXPECT_LE(build.report.border_jump.at_samples, 2 * kTolerance);
}

// Tiles are numbered row by row from the lowest y, so tile (2, 1) of this 3 x 3 mosaic is 2 * 3 +
// 1 = 7.
TEST_F(MosaicTest, ThePointsOfABorderBelongToTheTileAboveOrRight) {
  const cf::Mosaic m = *Build().mosaic;
  // These are inner borders: bx lies between columns 0 and 1, by between rows 1 and 2.
  const double bx = m.x_borders()[1], by = m.y_borders()[2];
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, y;
    std::size_t tile;  // row * 3 + column
  };
  // One step of nextafter below a border must already choose the other tile. The far corner has no
  // tile beyond it and stays with the last one, number 8.
  const Case cases[] = {
      {bx, by, 2 * 3 + 1},
      {std::nextafter(bx, -inf), by, 2 * 3 + 0},
      {bx, std::nextafter(by, -inf), 1 * 3 + 1},
      {m.x_borders().back(), m.y_borders().back(), 2 * 3 + 2},
      {m.x_borders().front(), m.y_borders().front(), 0},
      {m.x_borders()[2], m.y_borders()[1], 1 * 3 + 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.tile_of(c.x, c.y), c.tile) << c.x << ", " << c.y;
    const cf::Function& tile = m.tile(c.tile / 3, c.tile % 3);
    EXPECT_EQ(m(c.x, c.y), tile(c.x, c.y));
    // The extra parentheses keep the macro from splitting its argument at the comma of
    // derivative<1, 1>.
    EXPECT_EQ(m.evaluate(c.x, c.y, cf::Derivative::dxy), (tile.derivative<1, 1>(c.x, c.y)));
  }
  const double outsideX = m.x_borders().back() + 1.0, belowY = m.y_borders().front() - 1.0;
  // Nine is the number of tiles, one past the last valid index, and it means that no tile answers
  // the point.
  EXPECT_EQ(m.tile_of(outsideX, 11.0), 9u);
  EXPECT_EQ(m.tile_of(NAN, 11.0), 9u);
  EXPECT_TRUE(std::isnan(m(outsideX, 11.0)));
  const cf::Mosaic extrapolating = m.with_outside(cf::Outside::extrapolate);
  // When extrapolating, a point outside goes to the nearest tile: right of the grid and below it
  // is tile (0, 2), number 2. A NaN coordinate is nearest to none and still gives NaN.
  EXPECT_EQ(extrapolating.tile_of(outsideX, belowY), 2u);
  EXPECT_EQ(extrapolating(outsideX, belowY), m.tile(0, 2).with_outside(cf::Outside::extrapolate)(outsideX, belowY));
  EXPECT_TRUE(std::isnan(extrapolating(NAN, 11.0)));
}

TEST_F(MosaicTest, BatchesGiveThePointsOwnBits) {
  const cf::Mosaic nan = *Build().mosaic;
  std::vector<double> xs, ys;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(-3.0, 70.0), y(9.0, 15.0);
  // The ranges reach past the grid on all sides (x from 0 to about 28, y from 10 to 14), so inside
  // and outside points are mixed within a batch.
  for (int k = 0; k < 3000; ++k) xs.push_back(x(random)), ys.push_back(y(random));
  // Random points hardly ever hit a border exactly, so the borders are added by hand, and after
  // them a NaN coordinate.
  for (double b : nan.x_borders()) xs.push_back(b), ys.push_back(12.0);
  xs.push_back(NAN), ys.push_back(12.0);
  for (const cf::Mosaic& m : {nan, nan.with_outside(cf::Outside::extrapolate)})
    for (unsigned threads : {1u, 4u}) {
      std::vector<std::vector<double>> results(cf::kDerivativeCount, std::vector<double>(xs.size()));
      cf::OutputArrays out{};
      for (int d = 0; d < cf::kDerivativeCount; ++d) out[d] = results[d].data();
      cf::evaluate_points(m, xs.data(), ys.data(), xs.size(), out, threads);
      for (int d = 0; d < cf::kDerivativeCount; ++d)
        for (std::size_t i = 0; i < xs.size(); ++i) {
          const double expected = m.evaluate(xs[i], ys[i], static_cast<cf::Derivative>(d));
          // NaN compares unequal to itself and needs its own branch. All other results must be
          // equal without a margin, for one thread and for four.
          ASSERT_TRUE(std::isnan(expected) ? std::isnan(results[d][i]) : results[d][i] == expected)
              << "output " << d << " at (" << xs[i] << ", " << ys[i] << ")";
        }
    }
}

TEST_F(MosaicTest, TheSameBytesForAnyNumberOfThreads) {
  ASSERT_TRUE(Build(1).mosaic);
  // The second folder lies inside the fixture's, so TearDown removes both.
  const std::string other = folder + "/three";
  fs::create_directories(other);
  ASSERT_TRUE(Build(3, other).mosaic);
  for (std::size_t k = 0; k < plan.tile_count(); ++k)
    EXPECT_EQ(ReadText(fs::path(folder) / plan.tile_file(k)), ReadText(fs::path(other) / plan.tile_file(k)));
  EXPECT_EQ(ReadText(fs::path(folder) / cf::kMosaicIndexName), ReadText(fs::path(other) / cf::kMosaicIndexName));
}

TEST_F(MosaicTest, AFailingTileIsNamedAndNoIndexWritten) {
  // Row 8 lies strictly between the borders 6 and 12, column 10 between 8 and 16, so no neighbour
  // reads this sample. The report must name tile 1 * 3 + 1 = 4 and no other.
  grid.z[8 * grid.xs.size() + 10] = NAN;  // tile (1, 1) only
  cf::MosaicBuildOptions options;
  const cf::MosaicBuild missing = cf::build_mosaic(plan, ReaderOf(grid), folder, options);
  ASSERT_EQ(missing.report.failed.size(), 1u);
  EXPECT_EQ(missing.report.failed[0].first, 4u);
  EXPECT_FALSE(missing.mosaic);
  EXPECT_FALSE(fs::exists(fs::path(folder) / cf::kMosaicIndexName));

  // An exception from the reader must end up as that tile's failure, its text kept in the message,
  // and not leave build_mosaic. Tile (2, 0) is number 6.
  const cf::WindowReader throwing = [](const cf::TileWindow& w) -> std::vector<double> {
    if (w.row == 2 && w.column == 0) throw std::runtime_error("the disk is gone");
    return std::vector<double>(w.rows * w.columns, 1.0);
  };
  const cf::MosaicBuild failed = cf::build_mosaic(plan, throwing, folder, options);
  ASSERT_EQ(failed.report.failed.size(), 1u);
  EXPECT_EQ(failed.report.failed[0].first, 6u);
  EXPECT_NE(failed.report.failed[0].second.find("the disk is gone"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(folder) / cf::kMosaicIndexName));
}

// The fit misses where its depth limit stops it: samples closer together than the limit's finest
// step (an x of 1e-13 in a tile of width 1, 40 levels), or no refinement allowed at all. The mosaic
// is still written, with the misses in its report and its index.
TEST_F(MosaicTest, ATileMissingItsBoundIsReportedAndRecordedInTheIndex) {
  Grid tight;
  tight.xs = {0.0, 1e-13, 1.0, 2.0, 3.0};
  tight.ys = {0.0, 1.0, 2.0, 3.0, 4.0};
  tight.z.assign(25, 0.0);
  // With side 3 the borders are 0, 2, 4. Rows 3 and 4 lie above border row 2, so tile (0, 0) reads
  // zeros only. In tile (1, 0) the value jumps by 1000 over 1e-13, while 40 halvings of width 1
  // reach no finer than about 9e-13.
  for (std::size_t j = 3; j < 5; ++j) tight.z[j * 5 + 1] = 1000.0;  // in tile (1, 0) only
  cf::GridOptions shallow;
  shallow.max_levels = 0;
  struct Case {
    const char* name;
    // A reference, so both grids must outlive the cases.
    const Grid& samples;
    std::size_t tile_side;
    cf::GridOptions options;
  };
  const Case cases[] = {{"samples closer than the depth limit resolves", tight, 3, {}},
                        {"no refinement allowed", grid, 9, shallow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cf::MosaicPlan p = *cf::plan_mosaic(c.samples.xs, c.samples.ys, kTolerance, c.tile_side, c.tile_side);
    cf::MosaicBuildOptions options;
    options.grid = c.options;
    const cf::MosaicBuild build = cf::build_mosaic(p, ReaderOf(c.samples), folder, options);
    ASSERT_TRUE(build.mosaic) << (build.report.failed.empty() ? "" : build.report.failed[0].second);
    const cf::MosaicReport& r = build.report;
    EXPECT_FALSE(r.within_tolerance);
    std::size_t missed = 0;
    for (const cf::TileReport& tile : r.tiles) missed += tile.max_error > kTolerance ? 1 : 0;
    EXPECT_GT(missed, 0u);
    EXPECT_EQ(r.tiles_missed, missed);
    // The worst tile is the first that reaches the largest error, and the place is a sample of it.
    const cf::TileReport& worst = r.tiles[r.worst_tile];
    EXPECT_EQ(worst.max_error, r.max_error);
    EXPECT_FALSE(worst.within_tolerance);
    for (std::size_t k = 0; k < r.worst_tile; ++k) EXPECT_LT(r.tiles[k].max_error, r.max_error) << k;
    const cf::Mosaic& m = *build.mosaic;
    const cf::TileWindow w = p.window(r.worst_tile);
    const cf::Function& tile = m.tile(w.row, w.column);
    // An exact search is right here: the report must give the coordinates of a sample itself, not
    // of a point near it.
    const auto column = std::find(c.samples.xs.begin(), c.samples.xs.end(), r.max_error_x);
    const auto row = std::find(c.samples.ys.begin(), c.samples.ys.end(), r.max_error_y);
    ASSERT_TRUE(column != c.samples.xs.end() && row != c.samples.ys.end());
    const std::size_t i = column - c.samples.xs.begin(), j = row - c.samples.ys.begin();
    EXPECT_EQ(std::fabs(tile(r.max_error_x, r.max_error_y) - c.samples.z[j * c.samples.xs.size() + i]), r.max_error);
    // What a reader of the index learns: the error above the tolerance, tile by tile.
    const cf::Mosaic loaded = *cf::load_mosaic((fs::path(folder) / cf::kMosaicIndexName).string());
    EXPECT_EQ(loaded.max_error(), r.max_error);
    EXPECT_GT(loaded.max_error(), loaded.tolerance());
    const std::string index = ReadText(fs::path(folder) / cf::kMosaicIndexName);
    // The leading newline ties the match to the start of a line, and the trailing space leaves the
    // position at the error field, which stod then reads. Equality below means the index writes
    // enough digits to restore the double.
    const std::string line =
        "\ntile " + std::to_string(w.row) + " " + std::to_string(w.column) + " " + p.tile_file(r.worst_tile) + " ";
    const std::size_t at = index.find(line);
    ASSERT_NE(at, std::string::npos) << index;
    EXPECT_EQ(std::stod(index.substr(at + line.size())), r.max_error) << index;
  }
  // The loop's last build overwrote the folder with another mosaic, so the tight grid is built
  // again to check its exact place: x of 1e-13 and y of 3, the first row that holds 1000.
  const cf::MosaicBuild tightBuild =
      cf::build_mosaic(*cf::plan_mosaic(tight.xs, tight.ys, kTolerance, 3, 3), ReaderOf(tight), folder);
  EXPECT_EQ(tightBuild.report.worst_tile, 2u);  // tile (1, 0) of 2 x 2
  EXPECT_EQ(tightBuild.report.tiles_missed, 1u);
  EXPECT_EQ(tightBuild.report.max_error_x, 1e-13);
  EXPECT_EQ(tightBuild.report.max_error_y, 3.0);
}

TEST_F(MosaicTest, BadIndexesGetOneErrorEach) {
  ASSERT_TRUE(Build().mosaic);
  const fs::path index = fs::path(folder) / cf::kMosaicIndexName;
  const std::string good = ReadText(index);
  ASSERT_TRUE(cf::load_mosaic(index.string()));
  struct Case {
    const char* name;
    std::string text;
    std::error_code expected;
  };
  const std::error_code notMosaic = cf::errc::not_a_mosaic, bad = cf::errc::bad_mosaic;
  // Each case makes one change to a good index, so the error has one cause. Text that does not
  // begin as a mosaic gives not_a_mosaic, a damaged one bad_mosaic, and a fault in a named tile
  // file gives that file's own error. In "tiles swapped" both files exist and load, but each
  // covers the other's rectangle.
  const Case cases[] = {
      {"empty", "", notMosaic},
      {"another file", "CFBS\n", notMosaic},
      {"another version", Replaced(good, "CFMOSAIC 1", "CFMOSAIC 2"), bad},
      {"no newline at the end", good.substr(0, good.size() - 1), bad},
      {"trailing data", good + "tile 9 9 x.cfb 0\n", bad},
      {"tolerance not a number", Replaced(good, "tolerance 2", "tolerance nan"), bad},
      {"negative tolerance", Replaced(good, "tolerance 2", "tolerance -2"), bad},
      {"tolerance with a tail", Replaced(good, "tolerance 2", "tolerance 2x"), bad},
      {"two spaces", Replaced(good, "tolerance 2", "tolerance  2"), bad},
      {"borders past the samples", Replaced(good, "column-borders 0 8 16 22", "column-borders 0 8 16 23"), bad},
      {"borders out of order", Replaced(good, "row-borders 0 6 12 16", "row-borders 0 12 6 16"), bad},
      {"a border missing its coordinate", Replaced(good, "x-borders 0 ", "x-borders "), bad},
      {"a tile out of order", Replaced(good, "tile 0 1 ", "tile 0 2 "), bad},
      {"a tile in another folder", Replaced(good, "tile 0 0 tile-0-0.cfb", "tile 0 0 ../tile-0-0.cfb"), bad},
      {"a hidden tile", Replaced(good, "tile 0 0 tile-0-0.cfb", "tile 0 0 .tile-0-0.cfb"), bad},
      {"tiles swapped",
       Replaced(Replaced(good, "tile 0 0 tile-0-0.cfb", "tile 0 0 tile-0-1.cfb"), "tile 0 1 tile-0-1.cfb",
                "tile 0 1 tile-0-0.cfb"),
       bad},
      {"a tile that is not there", Replaced(good, "tile 0 0 tile-0-0.cfb", "tile 0 0 tile-9-9.cfb"),
       std::error_code(ENOENT, std::system_category())},
      {"a tile that is not a function", Replaced(good, "tile 0 0 tile-0-0.cfb", "tile 0 0 index.cfm"),
       cf::errc::unknown_format},
  };
  for (const Case& c : cases) {
    WriteText(index, c.text);
    const cf::Result<cf::Mosaic> read = cf::load_mosaic(index.string());
    EXPECT_EQ(read.error(), c.expected) << c.name << ": " << read.message();
  }
  // Every shorter index is refused, none read past its end.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const cf::Result<cf::Mosaic> read =
        cf::read_mosaic(reinterpret_cast<const unsigned char*>(good.data()), size, folder + "/");
    EXPECT_FALSE(read) << size;
  }
}

}  // namespace
