// A mosaic read back from its index and tiles, and its evaluation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "CompactFileIO.h"
#include "MosaicIndex.h"
#include "cf/Batch.h"
#include "cf/Mosaic.h"

namespace cf {

namespace {

// The largest index read: far beyond the index of any raster's mosaic (a line per tile).
constexpr std::size_t kLargestIndexBytes = std::size_t{16} << 20;

// The tile of an axis holding c: the last one whose lower border is at most c, so that a shared
// border belongs to the tile above it. Outside the borders: the nearest tile when clamped, else none.
std::size_t TileAlong(const std::vector<double>& borders, double c, bool clamped, std::size_t none) {
  // Needs at least two borders: n borders bound n - 1 tiles.
  const std::size_t tiles = borders.size() - 1;
  // Written as a negated range test so that a NaN, which fails both comparisons, also enters this
  // branch; it then gets no tile even when clamped.
  if (!(borders.front() <= c && c <= borders.back())) {
    if (!clamped || std::isnan(c)) return none;
    return c < borders.front() ? 0 : tiles - 1;
  }
  // Only the inner borders are searched, which keeps the last border in the last tile. With
  // borders 0, 10, 20, c = 9 gives tile 0, while c = 10 and c = 20 both give tile 1.
  const auto above = std::upper_bound(borders.begin() + 1, borders.end() - 1, c);
  return static_cast<std::size_t>(above - (borders.begin() + 1));
}

// Maps the run-time choice of derivative to the matching template instantiation; a value that is
// no enumerator falls through to NaN.
double Evaluated(const Function& f, double x, double y, Derivative which) noexcept {
  switch (which) {
    case Derivative::value:
      return f.derivative<0, 0>(x, y);
    case Derivative::dx:
      return f.derivative<1, 0>(x, y);
    case Derivative::dy:
      return f.derivative<0, 1>(x, y);
    case Derivative::dxx:
      return f.derivative<2, 0>(x, y);
    case Derivative::dxy:
      return f.derivative<1, 1>(x, y);
    case Derivative::dyy:
      return f.derivative<0, 2>(x, y);
    case Derivative::dxxx:
      return f.derivative<3, 0>(x, y);
    case Derivative::dxxy:
      return f.derivative<2, 1>(x, y);
    case Derivative::dxyy:
      return f.derivative<1, 2>(x, y);
    case Derivative::dyyy:
      return f.derivative<0, 3>(x, y);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Keeps the slash, so a file name can simply be appended: "a/b/index" gives "a/b/". A path without
// a slash gives an empty folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

Rect Mosaic::rect() const noexcept {
  return {xBorders_.front(), xBorders_.back(), yBorders_.front(), yBorders_.back()};
}

Mosaic Mosaic::with_outside(Outside policy) const {
  Mosaic m = *this;
  m.outside_ = policy;
  // The tiles need the policy as well: the mosaic's own only picks the nearest tile, which would
  // still answer NaN outside its rectangle under the nan policy.
  for (Function& tile : m.tiles_) tile = tile.with_outside(policy);
  return m;
}

// Tiles are numbered row by row: with 3 columns, row 2 and column 1 give 7. The number of tiles
// stands for no tile, so callers must test for it before indexing.
std::size_t Mosaic::tile_of(double x, double y) const noexcept {
  const std::size_t none = tiles_.size();
  const bool clamped = outside_ == Outside::extrapolate;
  const std::size_t column = TileAlong(xBorders_, x, clamped, none);
  const std::size_t row = TileAlong(yBorders_, y, clamped, none);
  if (column == none || row == none) return none;
  return row * tile_columns() + column;
}

double Mosaic::evaluate(double x, double y, Derivative which) const noexcept {
  const std::size_t k = tile_of(x, y);
  if (k == tiles_.size()) return std::numeric_limits<double>::quiet_NaN();
  return Evaluated(tiles_[k], x, y, which);
}

// Loads the tiles in index order, row by row, and stops at the first that fails, naming its file
// in the error's detail.
Result<Mosaic> read_mosaic(const unsigned char* data, std::size_t size, const std::string& folder) {
  Result<MosaicIndex> index = ParseMosaicIndex(std::string(reinterpret_cast<const char*>(data), size));
  if (!index) return {index.error(), index.detail()};
  Mosaic m;
  m.tolerance_ = index->tolerance;
  m.maxError_ = index->max_error;
  m.geotransform_ = index->geotransform;
  m.xBorders_ = index->x_borders;
  m.yBorders_ = index->y_borders;
  for (std::size_t k = 0; k < index->files.size(); ++k) {
    const std::string& file = index->files[k];
    Result<Function> tile = load(folder + file);
    if (!tile) return {tile.error(), tile.detail().empty() ? file : file + ": " + tile.detail()};
    const std::size_t row = k / m.tile_columns(), column = k % m.tile_columns();
    const Rect r = tile->rect();
    // Compared exactly, without tolerance: tile_of looks only at the borders, so a tile with a
    // different rectangle could be handed points it does not cover.
    if (r.xmin != m.xBorders_[column] || r.xmax != m.xBorders_[column + 1] || r.ymin != m.yBorders_[row] ||
        r.ymax != m.yBorders_[row + 1])
      return {errc::bad_mosaic, file + ": its rectangle is not that of tile " + std::to_string(row) + " " +
                                    std::to_string(column) + " in the index"};
    m.tiles_.push_back(std::move(*tile));
  }
  return m;
}

Result<Mosaic> load_mosaic(const std::string& path) {
  std::vector<unsigned char> bytes;
  const std::error_code failure = read_file(path, kLargestIndexBytes, bytes);
  if (failure) return failure;
  return read_mosaic(bytes.data(), bytes.size(), FolderOf(path));
}

// Points keep their caller's order in the output, although they are evaluated grouped by tile.
void evaluate_points(const Mosaic& m, const double* xs, const double* ys, std::size_t count, const OutputArrays& out,
                     unsigned threads) {
  const std::size_t tiles = m.tile_rows() * m.tile_columns();
  // The points of each tile together (a counting sort by tile), evaluated as one batch per tile.
  std::vector<std::size_t> tileOf(count), starts(tiles + 3, 0);  // tile numbers 0..tiles (none)
  for (std::size_t i = 0; i < count; ++i) {
    tileOf[i] = m.tile_of(xs[i], ys[i]);
    // Counts are kept two places up so that, after the running sum, starts[k + 1] is where tile k
    // begins; placing its points then advances that entry to where tile k + 1 begins. For tiles 1,
    // 0, 1 the order becomes 1, 0, 2 and starts begins 0, 1, 3.
    ++starts[tileOf[i] + 2];
  }
  for (std::size_t k = 2; k < starts.size(); ++k) starts[k] += starts[k - 1];
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[starts[tileOf[i] + 1]++] = i;
  // starts[k] is now where tile k's points begin, starts[tiles] where the points of no tile do.
  std::vector<double> px(count), py(count);
  for (std::size_t n = 0; n < count; ++n) px[n] = xs[order[n]], py[n] = ys[order[n]];
  std::array<std::vector<double>, kDerivativeCount> results;
  OutputArrays sorted{};
  for (std::size_t d = 0; d < out.size(); ++d)
    if (out[d] != nullptr) {
      // The NaN fill is the answer for points of no tile, which the loop over tiles does not
      // reach.
      results[d].assign(count, std::numeric_limits<double>::quiet_NaN());
      sorted[d] = results[d].data();
    }
  for (std::size_t k = 0; k < tiles; ++k) {
    const std::size_t first = starts[k], n = starts[k + 1] - first;
    if (n == 0) continue;
    OutputArrays part{};
    for (std::size_t d = 0; d < out.size(); ++d)
      if (sorted[d] != nullptr) part[d] = sorted[d] + first;
    // Each batch sees only its tile's stretch of the sorted coordinates and writes to the same
    // stretch of the sorted results.
    evaluate_points(m.tile(k / m.tile_columns(), k % m.tile_columns()), px.data() + first, py.data() + first, n, part,
                    threads);
  }
  for (std::size_t d = 0; d < out.size(); ++d)
    if (out[d] != nullptr)
      for (std::size_t n = 0; n < count; ++n) out[d][order[n]] = results[d][n];
}

}  // namespace cf
