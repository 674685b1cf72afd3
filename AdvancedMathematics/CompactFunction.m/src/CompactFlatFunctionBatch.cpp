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

// Two stable counting passes over keys, on the bits from `shift` on: source(i) is the i-th index of
// the input order, target receives the indices sorted on those bits.
template <class Source>
void Pass(const std::vector<std::uint32_t>& keys, std::size_t count, int shift, Source source, std::uint32_t* target) {
  std::uint32_t start[kCells] = {};
  for (std::size_t i = 0; i < count; ++i) ++start[(keys[i] >> shift) & (kCells - 1)];
  std::uint32_t total = 0;
  for (std::uint32_t& s : start) total += std::exchange(s, total);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t point = source(i);
    target[start[(keys[point] >> shift) & (kCells - 1)]++] = point;
  }
}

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

OrderedBlock::OrderedBlock(const FlatFunction& f, const OutputArrays& out, std::size_t capacity)
    : _F(f),
      _Out(out),
      _Keys(capacity),
      _Scratch(capacity),
      _Order(capacity),
      _X(capacity),
      _Y(capacity),
      _Results(capacity * static_cast<std::size_t>(lum_descent::Count(WhichOf(out)))) {
  // Each output's results in tree order: written one after the other, then put at their points'
  // places in one loop each.
  double* next = _Results.data();
  for (int k = 0; k < kDerivativeCount; ++k) {
    if (out[k] != nullptr) {
      _Sorted[k] = next;
      next += capacity;
    }
  }
}

// _Order becomes the indices of the points sorted by key: two stable counting passes, on the low and
// on the high kCellBits bits; _X and _Y their coordinates in that order, gathered in one loop of
// independent loads rather than one by one between descents.
void OrderedBlock::order(const double* xs, const double* ys, std::size_t first, std::size_t count) noexcept {
  _First = first;
  _Count = count;
  xs += first;
  ys += first;
  const lum_descent::Domain domain = lum_descent::FlatAccess::DomainOf(_F);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t cx = Cell((xs[i] - domain.xMin) * domain.invDeltaX);
    const std::uint32_t cy = Cell((ys[i] - domain.yMin) * domain.invDeltaY);
    _Keys[i] = Spread(cx) | (Spread(cy) << 1);
  }
  Pass(
      _Keys, count, 0, [](std::size_t i) { return static_cast<std::uint32_t>(i); }, _Scratch.data());
  Pass(
      _Keys, count, kCellBits, [this](std::size_t i) { return _Scratch[i]; }, _Order.data());
  for (std::size_t i = 0; i < count; ++i) {
    _X[i] = xs[_Order[i]];
    _Y[i] = ys[_Order[i]];
  }
}

void OrderedBlock::evaluate(std::size_t begin, std::size_t end) noexcept {
  const Derivatives which = WhichOf(_Out);
  if (which == 0) return;
  if (!_F.valid()) {
    for (std::size_t i = begin; i < end; ++i) StoreZeros(_Out, _First + _Order[i]);
    return;
  }
  const lum_descent::FlatTree tree = lum_descent::FlatAccess::Tree(_F);
  const auto slots = lum_descent::FlatAccess::Slots(_F);
  const lum_descent::Domain domain = lum_descent::FlatAccess::DomainOf(_F);
  lum_descent::DispatchOutputs(which, [&](auto mask) {
    constexpr unsigned m = decltype(mask)::value;
    // Neighbours in tree order share the upper part of their paths: they go down in pairs.
    std::size_t i = begin;
    for (; i + 1 < end; i += 2) {
      EvaluateAndStorePair<m>(tree, slots, domain, {_X[i], _X[i + 1]}, {_Y[i], _Y[i + 1]}, _Sorted, i, i + 1);
    }
    if (i < end) Store(lum_descent::EvaluateInBestLayout<m>(tree, slots, domain, _X[i], _Y[i]), _Sorted, i);
  });
  for (int k = 0; k < kDerivativeCount; ++k) {
    if (_Out[k] == nullptr) continue;
    double* const out = _Out[k] + _First;
    for (std::size_t i = begin; i < end; ++i) out[_Order[i]] = _Sorted[k][i];
  }
}

void FlatFunction::evaluate_points(const double* xs, const double* ys, std::size_t count,
                                   const OutputArrays& out) const {
  if (WhichOf(out) == 0 || count == 0) return;
  if (!_Valid) {
    for (std::size_t i = 0; i < count; ++i) StoreZeros(out, i);
    return;
  }
  OrderedBlock block(*this, out, std::min(count, kBlockPoints));
  for (std::size_t begin = 0; begin < count; begin += kBlockPoints) {
    const std::size_t size = std::min(kBlockPoints, count - begin);
    block.order(xs, ys, begin, size);
    block.evaluate(0, size);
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
