#include "CompactFlatFunction.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "FlatTreeDescent.h"
#include "PointPairDescent.h"

namespace cf {

namespace {

// Points are put in tree order a block at a time: a block's coordinates and results stay in the cache
// while they are read and written in that order, and the working memory stays small (28 bytes a
// point and 8 an output). The larger the block, the closer its neighbours in tree order, and the
// longer the paths that the points of a pair share: 2^16 was the fastest on 10^6 points, larger
// blocks leave the cache.
constexpr std::size_t kBlockPoints = FlatFunction::kOrderedPoints;
// Each axis of the rectangle is cut into 2^12 cells, as fine as the trees' deepest levels; a point's
// key interleaves its two cell numbers (Morton order), which follows the quadrants of the centre tree
// and the halves of the edge trees.
constexpr int kCellBits = 12;
constexpr std::uint32_t kCells = 1u << kCellBits;
constexpr int kTile = 16;

Derivatives WhichOf(const OutputArrays& out) {
  Derivatives which = 0;
  for (int k = 0; k < kDerivativeCount; ++k) {
    if (out[k] != nullptr) which |= 1u << k;
  }
  return which;
}

// The cell of a root coordinate; coordinates outside [0, 1] and NaN go to the nearest end.
std::uint32_t Cell(double local) {
  const double scaled = local * kCells;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= kCells - 1) return kCells - 1;
  return static_cast<std::uint32_t>(scaled);
}

// The bits of a 16-bit number moved to the even places of a 32-bit one.
std::uint32_t Spread(std::uint32_t v) {
  v = (v | (v << 8)) & 0x00FF00FFu;
  v = (v | (v << 4)) & 0x0F0F0F0Fu;
  v = (v | (v << 2)) & 0x33333333u;
  v = (v | (v << 1)) & 0x55555555u;
  return v;
}

// Working memory of the ordering of one block, for a number of outputs.
struct BlockOrder {
  BlockOrder(std::size_t points, std::size_t outputs)
      : keys(points), scratch(points), order(points), x(points), y(points), results(points * outputs) {}

  // order[0..count) becomes the indices of the points sorted by key: two stable counting passes, on
  // the low and on the high kCellBits bits; x and y their coordinates in that order, gathered in one
  // loop of independent loads rather than one by one between descents.
  void Sort(const double* xs, const double* ys, std::size_t count, const lum_descent::Domain& domain) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t cx = Cell((xs[i] - domain.xMin) * domain.invDeltaX);
      const std::uint32_t cy = Cell((ys[i] - domain.yMin) * domain.invDeltaY);
      keys[i] = Spread(cx) | (Spread(cy) << 1);
    }
    Pass(count, 0, [](std::size_t i) { return static_cast<std::uint32_t>(i); }, scratch.data());
    Pass(count, kCellBits, [this](std::size_t i) { return scratch[i]; }, order.data());
    for (std::size_t i = 0; i < count; ++i) {
      x[i] = xs[order[i]];
      y[i] = ys[order[i]];
    }
  }

  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> scratch;
  std::vector<std::uint32_t> order;
  std::vector<double> x, y;

  // Arrays in results for the outputs that out asks for, which receive them in tree order: written one
  // after the other, then put at their points' places in one loop each.
  OutputArrays InTreeOrder(const OutputArrays& out) {
    OutputArrays sorted{};
    double* next = results.data();
    for (int k = 0; k < kDerivativeCount; ++k) {
      if (out[k] != nullptr) {
        sorted[k] = next;
        next += order.size();
      }
    }
    return sorted;
  }
  void Scatter(const OutputArrays& sorted, std::size_t count, const OutputArrays& out, std::size_t begin) const {
    for (int k = 0; k < kDerivativeCount; ++k) {
      if (out[k] == nullptr) continue;
      for (std::size_t i = 0; i < count; ++i) out[k][begin + order[i]] = sorted[k][i];
    }
  }

 private:
  std::vector<double> results;

  template <class Source>
  void Pass(std::size_t count, int shift, Source source, std::uint32_t* target) {
    std::uint32_t start[kCells] = {};
    for (std::size_t i = 0; i < count; ++i) ++start[(keys[i] >> shift) & (kCells - 1)];
    std::uint32_t total = 0;
    for (std::uint32_t& s : start) total += std::exchange(s, total);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t point = source(i);
      target[start[(keys[point] >> shift) & (kCells - 1)]++] = point;
    }
  }
};

template <unsigned Mask>
void Store(const lum_descent::Sums<Mask>& sums, const OutputArrays& out, std::size_t place) {
  lum_descent::ForEachBit<Mask>([&](auto i) {
    if (out[i] != nullptr) out[i][place] = sums.Get(i);
  });
}

// The points at places p and q evaluated together, their results stored at those places.
template <unsigned Mask, class Tree>
void EvaluateAndStorePair(const Tree& tree, const lum_descent::RootSlots<Tree>& slots,
                          const lum_descent::Domain& domain, const double (&x)[2], const double (&y)[2],
                          const OutputArrays& out, std::size_t p, std::size_t q) {
  lum_descent::Sums<Mask> sums[2];
  lum_descent::EvaluatePair<Mask>(tree, slots, domain, x, y, sums);
  Store(sums[0], out, p);
  Store(sums[1], out, q);
}

void StoreZeros(const OutputArrays& out, std::size_t place) {
  for (double* o : out) {
    if (o != nullptr) o[place] = 0.0;
  }
}

}  // namespace

void FlatFunction::evaluate_points(const double* xs, const double* ys, std::size_t count,
                                   const OutputArrays& out) const {
  const Derivatives which = WhichOf(out);
  if (which == 0 || count == 0) return;
  if (!_Valid) {
    for (std::size_t i = 0; i < count; ++i) StoreZeros(out, i);
    return;
  }
  const lum_descent::FlatTree tree = lum_descent::FlatAccess::Tree(*this);
  const auto slots = lum_descent::FlatAccess::Slots(*this);
  const lum_descent::Domain domain = lum_descent::FlatAccess::DomainOf(*this);
  BlockOrder block(std::min(count, kBlockPoints), static_cast<std::size_t>(lum_descent::Count(which)));
  const OutputArrays sorted = block.InTreeOrder(out);
  for (std::size_t begin = 0; begin < count; begin += kBlockPoints) {
    const std::size_t size = std::min(kBlockPoints, count - begin);
    block.Sort(xs + begin, ys + begin, size, domain);
    lum_descent::DispatchOutputs(which, [&](auto mask) {
      constexpr unsigned m = decltype(mask)::value;
      // Neighbours in tree order share the upper part of their paths: they go down in pairs.
      std::size_t i = 0;
      for (; i + 1 < size; i += 2) {
        EvaluateAndStorePair<m>(tree, slots, domain, {block.x[i], block.x[i + 1]}, {block.y[i], block.y[i + 1]},
                                sorted, i, i + 1);
      }
      if (i < size) Store(lum_descent::EvaluateInBestLayout<m>(tree, slots, domain, block.x[i], block.y[i]), sorted, i);
    });
    block.Scatter(sorted, size, out, begin);
  }
}

void FlatFunction::evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                                 const OutputArrays& out) const noexcept {
  const Derivatives which = WhichOf(out);
  if (which == 0) return;
  if (!_Valid) {
    for (std::size_t i = 0; i < columns * rows; ++i) StoreZeros(out, i);
    return;
  }
  const lum_descent::FlatTree tree = lum_descent::FlatAccess::Tree(*this);
  const auto slots = lum_descent::FlatAccess::Slots(*this);
  const lum_descent::Domain domain = lum_descent::FlatAccess::DomainOf(*this);
  lum_descent::DispatchOutputs(which, [&](auto mask) {
    constexpr unsigned m = decltype(mask)::value;
    for (std::size_t row0 = 0; row0 < rows; row0 += kTile) {
      for (std::size_t column0 = 0; column0 < columns; column0 += kTile) {
        const std::size_t columnEnd = std::min(columns, column0 + kTile);
        for (std::size_t j = row0; j < std::min(rows, row0 + kTile); ++j) {
          // Neighbouring columns of a row share y and lie close in x, so most of their paths: they go
          // down in pairs.
          std::size_t i = column0;
          for (; i + 1 < columnEnd; i += 2) {
            EvaluateAndStorePair<m>(tree, slots, domain, {xs[i], xs[i + 1]}, {ys[j], ys[j]}, out, j * columns + i,
                                    j * columns + i + 1);
          }
          if (i < columnEnd)
            Store(lum_descent::EvaluateInBestLayout<m>(tree, slots, domain, xs[i], ys[j]), out, j * columns + i);
        }
      }
    }
  });
}

}  // namespace cf
