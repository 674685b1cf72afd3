#include "CompactDataFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <tuple>
#include <type_traits>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"

namespace cf {
namespace {

// A node of the dyadic grid: x index i at x level a, y index j at y level b. Level 0 has the indices 0
// and 1 (the rectangle's two ends); level l > 0 the odd indices below 2^l. Every position of the grid
// is the position of exactly one node, whose kind and parent follow from (a, b).
struct Key {
  int a, b;
  std::uint64_t i, j;
  bool operator<(const Key& o) const { return std::tie(a, b, i, j) < std::tie(o.a, o.b, o.i, o.j); }
  bool operator==(const Key& o) const { return a == o.a && b == o.b && i == o.i && j == o.j; }
};

struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    return std::hash<std::uint64_t>()((k.i * 0x9E3779B97F4A7C15ull) ^
                                      (k.j + (std::uint64_t(k.a) << 56) + (std::uint64_t(k.b) << 48)));
  }
};

using Coefficients = std::array<double, 4>;  // [0][0], [0][1], [1][0], [1][1]

enum class Kind { corner, u, v, uv };

Kind KindOf(int a, int b) {
  if (a == 0 && b == 0) return Kind::corner;
  if (a == b) return Kind::uv;
  return a > b ? Kind::u : Kind::v;
}

// The level and index of grid line `index` of level `level` (0 ... 2^level) in its own coarsest level.
std::pair<int, std::uint64_t> Coarsest(std::uint64_t index, int level) {
  const std::uint64_t last = std::uint64_t{1} << level;
  if (index == 0) return {0, 0};
  if (index == last) return {0, 1};
  int zeros = 0;
  while ((index & 1u) == 0) index >>= 1, ++zeros;
  return {level - zeros, index};
}

// The node basis functions, mirrored for negative t.
double B0(double t) {
  const double a = std::fabs(t);
  return (2.0 * a + 1.0) * (a - 1.0) * (a - 1.0);
}
double B1(double t) {
  const double a = std::fabs(t);
  return t * (a - 1.0) * (a - 1.0);
}

// 2^exponent for the levels of the grid (|exponent| <= 64), looked up: the fit asks for it at every
// sample it visits. Scaling by it is exact, as std::ldexp is.
double PowerOfTwo(int exponent) {
  static const std::array<double, 129> powers = [] {
    std::array<double, 129> p{};
    for (int e = -64; e <= 64; ++e) p[static_cast<std::size_t>(e + 64)] = std::ldexp(1.0, e);
    return p;
  }();
  return powers[static_cast<std::size_t>(exponent + 64)];
}

// One axis of the grid: its samples and its dyadic geometry.
struct Axis {
  const double* at;
  std::size_t count;
  double low, width;

  double Position(int level, std::uint64_t index) const {
    if (level == 0) return index == 0 ? low : at[count - 1];
    return low + width * (static_cast<double>(index) * PowerOfTwo(-level));
  }
  double HalfExtent(int level) const { return width * PowerOfTwo(-level); }
  // The samples in [from, to], as a range of indices.
  std::pair<std::size_t, std::size_t> Within(double from, double to) const {
    const std::size_t first = static_cast<std::size_t>(std::lower_bound(at, at + count, from) - at);
    const std::size_t end = static_cast<std::size_t>(std::upper_bound(at, at + count, to) - at);
    return {first, std::max(first, end)};
  }
  // The grid lines of `level` on either side of sample k.
  std::pair<std::uint64_t, std::uint64_t> Cell(int level, std::size_t k) const {
    const std::uint64_t cells = std::uint64_t{1} << level;
    double scaled = std::floor((at[k] - low) / width * static_cast<double>(cells));
    scaled = std::min(std::max(scaled, 0.0), static_cast<double>(cells - 1));
    const auto left = static_cast<std::uint64_t>(scaled);
    return {left, left + 1};
  }
  // The half-width of a window about position: two cells of level finest, or of a coarser level down
  // to coarsest, the finest that holds at least `samples` samples.
  double Window(double position, int coarsest, int finest, std::size_t samples) const {
    int level = std::max(coarsest, finest);
    for (;; --level) {
      const double half = 2.0 * HalfExtent(level);
      const auto [first, end] = Within(position - half, position + half);
      if (level <= coarsest || end - first >= samples) return half;
    }
  }
  // Where sample k lies in the cell of `level` whose left line is `left`, from 0 to 1.
  double Offset(int level, std::size_t k, std::uint64_t left) const {
    return (at[k] - low) / width * PowerOfTwo(level) - static_cast<double>(left);
  }
  // Steps until a cell is at most a fraction of the closest two samples' distance.
  int FinestLevel(int beyond) const {
    double closest = width;
    for (std::size_t k = 1; k < count; ++k) closest = std::min(closest, at[k] - at[k - 1]);
    int level = 0;
    while (std::ldexp(width, -level) > closest && level < 60) ++level;
    return level + beyond;
  }
};

// The local model: 1, s, w, sw, s^2, w^2 and the four cubic terms. Its normal equations are solved
// by Cholesky, in place.
constexpr int kTerms = 10;
bool Solve(std::array<std::array<double, kTerms>, kTerms>& m, std::array<double, kTerms>& rhs) {
  for (int c = 0; c < kTerms; ++c) {
    double d = m[c][c];
    for (int k = 0; k < c; ++k) d -= m[c][k] * m[c][k];
    if (!(d > 0.0)) return false;
    m[c][c] = std::sqrt(d);
    for (int r = c + 1; r < kTerms; ++r) {
      double s = m[r][c];
      for (int k = 0; k < c; ++k) s -= m[r][k] * m[c][k];
      m[r][c] = s / m[c][c];
    }
  }
  for (int r = 0; r < kTerms; ++r) {
    double s = rhs[r];
    for (int k = 0; k < r; ++k) s -= m[r][k] * rhs[k];
    rhs[r] = s / m[r][r];
  }
  for (int r = kTerms - 1; r >= 0; --r) {
    double s = rhs[r];
    for (int k = r + 1; k < kTerms; ++k) s -= m[k][r] * rhs[k];
    rhs[r] = s / m[r][r];
  }
  return true;
}

// value as whole quanta of quantum, a power of two: the nearest, with 21 significant binary digits at
// most, which the formats store as they are. False when 2^31 quanta or more.
bool Quantise(double& value, double quantum) {
  const double q = std::floor(std::fabs(value) / quantum + 0.5);
  if (!(q < 2147483648.0)) return false;
  auto code = static_cast<std::uint64_t>(q);
  int digits = 0;
  for (std::uint64_t c = code; c != 0; c >>= 1) ++digits;
  if (digits > 21) code = (code >> (digits - 21)) << (digits - 21);
  value = std::copysign(static_cast<double>(code) * quantum, value);
  if (value == 0.0) value = 0.0;
  return true;
}

// The two chains of refinement nodes, mirror images of each other: U nodes halve their support in x
// (children West and East), V nodes in y (South and North).
struct ChainAlongX {
  using Node = LUMCompactFunctionImpNodeU;
  static constexpr Node* Node::*kLow = &Node::_West;
  static constexpr Node* Node::*kHigh = &Node::_East;
  static constexpr Node* LUMCompactFunctionImpNodeUV::*kLowInUV = &LUMCompactFunctionImpNodeUV::_West;
  static constexpr Node* LUMCompactFunctionImpNodeUV::*kHighInUV = &LUMCompactFunctionImpNodeUV::_East;
  // The root's U nodes lie on its South and North edges.
  static void SetRootSlot(LUMCompactFunctionImp& root, bool low, std::unique_ptr<Node> node) {
    low ? root.SetSouth(std::move(node)) : root.SetNorth(std::move(node));
  }
};
struct ChainAlongY {
  using Node = LUMCompactFunctionImpNodeV;
  static constexpr Node* Node::*kLow = &Node::_South;
  static constexpr Node* Node::*kHigh = &Node::_North;
  static constexpr Node* LUMCompactFunctionImpNodeUV::*kLowInUV = &LUMCompactFunctionImpNodeUV::_South;
  static constexpr Node* LUMCompactFunctionImpNodeUV::*kHighInUV = &LUMCompactFunctionImpNodeUV::_North;
  // The root's V nodes lie on its West and East edges.
  static void SetRootSlot(LUMCompactFunctionImp& root, bool low, std::unique_ptr<Node> node) {
    low ? root.SetWest(std::move(node)) : root.SetEast(std::move(node));
  }
};

class GridFitter {
 public:
  GridFitter(const DataGrid& grid, double bound, double quantum, int maxLevels, DataFitStyle style)
      : _Grid(grid),
        _Style(style),
        _X{grid.xs, grid.columns, grid.xs[0], grid.xs[grid.columns - 1] - grid.xs[0]},
        _Y{grid.ys, grid.rows, grid.ys[0], grid.ys[grid.rows - 1] - grid.ys[0]},
        _Quantum(quantum),
        _Residual(grid.values, grid.values + grid.columns * grid.rows) {
    double largest = 0.0;
    for (double& r : _Residual) {
      if (_Grid.is_missing(r))
        r = kMissing;
      else
        largest = std::max(largest, std::fabs(r));
    }
    // The tree's own sum rounds differently from the running residual: keep a margin for it.
    _Threshold = bound - (1e-12 * largest + 1e-300);
    _MaybeOff.assign((_Residual.size() + 63) / 64, 0);
    for (std::size_t k = 0; k < _Residual.size(); ++k) MarkIfOff(k);
    _SampleX = _X.FinestLevel(0), _SampleY = _Y.FinestLevel(0);
    // Measured data may need levels finer than the samples to reach a sample near a coarse node.
    const int beyond = style == DataFitStyle::measured ? kRepairLevels : 0;
    _LastX = std::min(maxLevels, _X.FinestLevel(beyond));
    _LastY = std::min(maxLevels, _Y.FinestLevel(beyond));
  }

  DataFit Run(const DataFitProgress& progress) {
    DataFit fit{nullptr, DataFitOutcome::fitted, 0.0, 0, 0};
    const int most = std::max(_LastX, _LastY);
    for (int step = 0; step <= most; ++step) {
      fit.levels = step;
      bool violated = false;
      for (int group = 0; group <= step; ++group) {
        const std::vector<Key> candidates = Candidates(step, group, violated);
        for (const Key& key : candidates) {
          if (!FitNode(step, key)) {
            fit.outcome = DataFitOutcome::coefficient_too_large;
            return fit;
          }
        }
        if (!violated) break;
      }
      if (progress) progress(step, most);
      if (!violated) break;
    }
    Prune();
    fit.largest_residual = LargestResidual();
    if (fit.largest_residual > _Threshold) fit.outcome = DataFitOutcome::bound_missed;
    ReleaseScratch();
    fit.root = BuildTree(fit.nodes);
    return fit;
  }

 private:
  static constexpr int kRepairLevels = 6;
  // The least value shape B0(u)B0(v) of a node at a sample for which the node is placed for it.
  static constexpr double kLeastShape = 0.25;
  // Samples along each axis that a jet's window holds at least, where the step's level allows.
  static constexpr std::size_t kWindowSamples = 3;
  static constexpr double kMissing = std::numeric_limits<double>::infinity();
  // Pruning lowers the values of nodes whose support holds at most this many samples: the coarse
  // nodes' long scans gave no bytes back.
  static constexpr std::size_t kLowerValueSamples = 256;
  // Passes of pruning. Passes until nothing changed took another 1 to 3 % of the bytes off the
  // benchmarked rasters and 6 % at 4096 x 4096 and 5 units, for 60 % more build time there.
  static constexpr int kPrunePasses = 2;

  bool IsOff(double residual) const { return residual != kMissing && std::fabs(residual) > _Threshold; }
  void MarkIfOff(std::size_t sample) {
    if (!IsOff(_Residual[sample])) return;
    Mark(_MaybeOff, sample);
    if (!_Fresh.empty()) Mark(_Fresh, sample);
  }

  int LevelX(int step) const { return std::min(step, _LastX); }
  int LevelY(int step) const { return std::min(step, _LastY); }

  // The new positions of `step` in `group` (the coarser of their two levels) whose window holds a
  // sample off by more than the bound, in a fixed order. Nodes of a coarser group change the residual
  // at the positions of a finer one, and not the other way round, so groups go coarse to fine.
  // violated: whether any sample is off.
  std::vector<Key> Candidates(int step, int group, bool& violated) {
    const auto groupOf = [&](std::size_t sample, int& of) {
      Key key{};
      if (!NewPositionFor(step, sample, key)) return false;
      of = std::min(key.a, key.b);
      return true;
    };
    int of = 0;
    if (group == 0) {
      _CellsX = CellsOf(_X, LevelX(step));
      _CellsY = CellsOf(_Y, LevelY(step));
      // The position a sample would have a node placed at depends on the step alone: the samples off
      // now are sorted by its group once a step.
      _ByGroup.assign(static_cast<std::size_t>(step) + 1, Marks(_MaybeOff.size(), 0));
      _Fresh.assign(_MaybeOff.size(), 0);
      ForEachMarked(_MaybeOff, [&](std::size_t sample) {
        if (!IsOff(_Residual[sample])) return false;
        if (groupOf(sample, of)) Mark(_ByGroup[static_cast<std::size_t>(of)], sample);
        return true;
      });
    } else {
      // Samples that the nodes of the groups before put off join their group if it is still to come.
      ForEachMarked(_Fresh, [&](std::size_t sample) {
        if (IsOff(_Residual[sample]) && groupOf(sample, of) && of >= group)
          Mark(_ByGroup[static_cast<std::size_t>(of)], sample);
        return false;
      });
    }
    std::vector<Key> keys;
    ForEachMarked(_ByGroup[static_cast<std::size_t>(group)], [&](std::size_t sample) {
      Key key{};
      // Neighbouring samples mostly share their position: the sort below gets each run once.
      if (IsOff(_Residual[sample]) && NewPositionFor(step, sample, key) && (keys.empty() || !(keys.back() == key)))
        keys.push_back(key);
      return false;
    });
    violated = AnyOff();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end(), [](const Key& p, const Key& q) { return !(p < q) && !(q < p); }),
               keys.end());
    return keys;
  }

  // For each sample along one axis at one step: the two grid lines of its cell at the step's level,
  // each as its coarsest level and index, and the value shape B0 of a node on each line at the sample.
  struct CellLines {
    std::array<std::pair<int, std::uint64_t>, 2> lines;
    std::array<double, 2> shapes;
  };
  static std::vector<CellLines> CellsOf(const Axis& axis, int level) {
    std::vector<CellLines> cells(axis.count);
    for (std::size_t k = 0; k < axis.count; ++k) {
      const auto [low, high] = axis.Cell(level, k);
      const double offset = axis.Offset(level, k, low);
      cells[k] = {{Coarsest(low, level), Coarsest(high, level)}, {B0(offset), B0(1.0 - offset)}};
    }
    return cells;
  }

  // The new position of `step` nearest the sample, if its term reaches the sample well enough for the
  // value to meet it; else a finer step places one. One node per sample: placing every new position
  // around it took 15 to 35 % more bytes. _CellsX and _CellsY hold the step's cells.
  bool NewPositionFor(int step, std::size_t sample, Key& chosen) const {
    const bool newX = step <= _LastX, newY = step <= _LastY;
    const CellLines& x = _CellsX[sample % _X.count];
    const CellLines& y = _CellsY[sample / _X.count];
    double best = kLeastShape;
    bool found = false;
    for (std::size_t p = 0; p < 2; ++p) {
      for (std::size_t q = 0; q < 2; ++q) {
        const auto [a, i] = x.lines[p];
        const auto [b, j] = y.lines[q];
        const bool isNew = (newX && a == step) || (newY && b == step);
        const double shape = x.shapes[p] * y.shapes[q];
        if (isNew && shape >= best) best = shape, chosen = {a, b, i, j}, found = true;
      }
    }
    return found;
  }

  // Whether any sample is off; the marks of samples found within on the way are cleared.
  bool AnyOff() {
    for (std::size_t word = 0; word < _MaybeOff.size(); ++word) {
      for (std::uint64_t bits = _MaybeOff[word]; bits != 0; bits &= bits - 1) {
        const unsigned bit = LowestBit(bits);
        if (IsOff(_Residual[word * 64 + bit])) return true;
        _MaybeOff[word] &= ~(std::uint64_t{1} << bit);
      }
    }
    return false;
  }

  // One bit per sample.
  using Marks = std::vector<std::uint64_t>;
  static void Mark(Marks& marks, std::size_t sample) { marks[sample / 64] |= std::uint64_t{1} << (sample % 64); }
  // The index of the lowest set bit of bits (not zero).
  static unsigned LowestBit(std::uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }
  // Calls keep(sample) for each marked sample in row order, clearing the mark where it returns false.
  template <class Keep>
  static void ForEachMarked(Marks& marks, Keep&& keep) {
    for (std::size_t word = 0; word < marks.size(); ++word) {
      for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1) {
        const unsigned bit = LowestBit(bits);
        if (!keep(word * 64 + bit)) marks[word] &= ~(std::uint64_t{1} << bit);
      }
    }
  }

  // Fits the node at key to the residual in its window (one cell of the step's grid each way),
  // quantises it and takes its term off the residual over its support. False when a coefficient
  // has no stored form.
  bool FitNode(int step, const Key& key) {
    const double xc = _X.Position(key.a, key.i), yc = _Y.Position(key.b, key.j);
    const double hx = _X.HalfExtent(key.a), hy = _Y.HalfExtent(key.b);
    // The jet is fitted in a window of two cells each way of the samples' own level (one level coarser
    // for smooth data), or of the step's level where that is finer, widened where the samples lie
    // further apart until it holds enough of them; the weights fall to zero at its border.
    const int coarser = _Style == DataFitStyle::smooth ? 1 : 0;
    const double cx = _X.Window(xc, LevelX(step), _SampleX - coarser, kWindowSamples + 2 * coarser);
    const double cy = _Y.Window(yc, LevelY(step), _SampleY - coarser, kWindowSamples + 2 * coarser);
    std::array<std::array<double, kTerms>, kTerms> normal{};
    std::array<double, kTerms> rhs{};
    double weights = 0.0, nearest = kMissing, nearestResidual = 0.0, nearestU = 0.0, nearestV = 0.0;
    const auto [c0, c1] = _X.Within(xc - cx, xc + cx);
    const auto [r0, r1] = _Y.Within(yc - cy, yc + cy);
    // The window's columns: s and its weight B0(s), once for all rows.
    windowColumns_.resize(2 * (c1 - c0));
    for (std::size_t column = c0; column < c1; ++column) {
      const double s = (_X.at[column] - xc) / cx;
      windowColumns_[2 * (column - c0)] = s;
      windowColumns_[2 * (column - c0) + 1] = B0(s);
    }
    for (std::size_t row = r0; row < r1; ++row) {
      const double w = (_Y.at[row] - yc) / cy, bw = B0(w);
      for (std::size_t column = c0; column < c1; ++column) {
        const double r = _Residual[row * _X.count + column];
        if (r == kMissing) continue;
        const double s = windowColumns_[2 * (column - c0)];
        const double weight = windowColumns_[2 * (column - c0) + 1] * bw;
        const std::array<double, kTerms> phi{1.0,   s,         w,         s * w,     s * s,
                                             w * w, s * s * s, s * s * w, s * w * w, w * w * w};
        for (int p = 0; p < kTerms; ++p) {
          const double weighted = weight * phi[p];
          rhs[p] += weighted * r;
          for (int q = 0; q <= p; ++q) normal[p][q] += weighted * phi[q];
        }
        weights += weight;
        const double distance = s * s + w * w;
        if (distance < nearest) {
          nearest = distance, nearestResidual = r;
          nearestU = (_X.at[column] - xc) / hx, nearestV = (_Y.at[row] - yc) / hy;
        }
      }
    }
    if (!(weights > 0.0)) return true;
    // A light ridge keeps the terms that the window's samples do not determine at zero; a heavy one
    // leaves measured data a quadratic model, whose slopes follow the noise less.
    const bool cubic = _Style == DataFitStyle::smooth;
    for (int p = 1; p < kTerms; ++p) normal[p][p] += (p >= 6 && !cubic ? 1e6 : 1e-6) * weights;
    for (int p = 0; p < kTerms; ++p)
      for (int q = p + 1; q < kTerms; ++q) normal[p][q] = normal[q][p];
    if (!Solve(normal, rhs)) return true;
    // Measured data takes the value alone: slopes fitted to noise cost more bits than they save (and
    // along a long support they spread far). Smooth data needs every slope.
    const bool slopes = _Style == DataFitStyle::smooth;
    Coefficients c{rhs[0], slopes ? rhs[1] * hx / cx : 0.0, slopes ? rhs[2] * hy / cy : 0.0,
                   slopes ? rhs[3] * hx * hy / (cx * cy) : 0.0};
    // The sample nearest the node decides its value where the smooth fit leaves it off.
    const double miss = nearestResidual - Term(c, nearestU, nearestV);
    const double shape = B0(nearestU) * B0(nearestV);
    if (std::fabs(miss) > 0.5 * _Threshold && shape >= 0.25) c[0] += miss / shape;
    for (double& value : c)
      if (!Quantise(value, _Quantum)) return false;
    if (c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0 && c[3] == 0.0) return true;
    Subtract(c, xc, yc, hx, hy);
    _Nodes.emplace_back(key, c);
    return true;
  }

  void Shapes(std::size_t c0, std::size_t c1, double xc, double hx) {
    _ShapeU.resize(2 * (c1 - c0));
    for (std::size_t column = c0; column < c1; ++column) {
      const double u = (_X.at[column] - xc) / hx;
      _ShapeU[2 * (column - c0)] = B0(u);
      _ShapeU[2 * (column - c0) + 1] = B1(u);
    }
  }

  static double Term(const Coefficients& c, double u, double v) {
    return (B0(u) * c[0] + B1(u) * c[1]) * B0(v) + (B0(u) * c[2] + B1(u) * c[3]) * B1(v);
  }

  void Subtract(const Coefficients& c, double xc, double yc, double hx, double hy) {
    const auto [c0, c1] = _X.Within(xc - hx, xc + hx);
    const auto [r0, r1] = _Y.Within(yc - hy, yc + hy);
    Shapes(c0, c1, xc, hx);
    for (std::size_t row = r0; row < r1; ++row) {
      const double v = (_Y.at[row] - yc) / hy;
      const double bv0 = B0(v), bv1 = B1(v);
      double* r = &_Residual[row * _X.count];
      // A missing sample's infinity stays what it is: the term is finite.
      for (std::size_t column = c0; column < c1; ++column) {
        const double bu0 = _ShapeU[2 * (column - c0)], bu1 = _ShapeU[2 * (column - c0) + 1];
        r[column] -= (bu0 * c[0] + bu1 * c[1]) * bv0 + (bu0 * c[2] + bu1 * c[3]) * bv1;
      }
      for (std::size_t column = c0; column < c1; ++column) MarkIfOff(row * _X.count + column);
    }
  }

  // The key of the node's parent; false for a node in a root slot.
  static bool ParentOf(const Key& k, Key& parent) {
    switch (KindOf(k.a, k.b)) {
      case Kind::corner:
        return false;
      case Kind::u:
        parent = {k.a - 1, k.b, ParentIndex(k.i), k.j};
        return !(k.b == 0 && k.a == 1);
      case Kind::v:
        parent = {k.a, k.b - 1, k.i, ParentIndex(k.j)};
        return !(k.a == 0 && k.b == 1);
      case Kind::uv:
        parent = {k.a - 1, k.b - 1, ParentIndex(k.i), ParentIndex(k.j)};
        return k.a != 1;
    }
    return false;
  }

  // The fitted nodes by key, for their parents: an open-addressing table of their places in the list
  // (4 bytes each, at most two thirds full), where a map of keys took ten times the memory.
  class FittedIndex {
   public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit FittedIndex(const std::deque<std::pair<Key, Coefficients>>& nodes) : nodes_(nodes) {
      // The table holds place + 1, 0 marking a free entry.
      if (nodes.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
      int bits = 1;
      while ((std::size_t{1} << bits) < nodes.size() + nodes.size() / 2) ++bits;
      shift_ = 64 - bits;
      places_.assign(std::size_t{1} << bits, 0);
      for (std::size_t k = 0; k < nodes.size(); ++k) {
        std::size_t entry = Home(nodes[k].first);
        while (places_[entry] != 0) entry = (entry + 1) & (places_.size() - 1);
        places_[entry] = static_cast<std::uint32_t>(k + 1);
      }
    }

    // The place in the list of the fitted parent of the node at key; kNone for a node in a root slot
    // or whose parent was not fitted.
    std::size_t ParentOf(const Key& key) const {
      Key parent{};
      if (!GridFitter::ParentOf(key, parent)) return kNone;
      for (std::size_t entry = Home(parent); places_[entry] != 0; entry = (entry + 1) & (places_.size() - 1))
        if (nodes_[places_[entry] - 1].first == parent) return places_[entry] - 1;
      return kNone;
    }

   private:
    // The key's hash spread over the table's bits (Fibonacci hashing: the high bits of the product).
    std::size_t Home(const Key& key) const {
      return static_cast<std::size_t>((KeyHash()(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    const std::deque<std::pair<Key, Coefficients>>& nodes_;
    std::vector<std::uint32_t> places_;
    int shift_ = 63;
  };

  // Takes out, finest first, each leaf whose term the samples of its support can do without (a node
  // placed for one sample is often made redundant by the nodes placed after it), and lowers the values
  // of the others where their samples allow. A second pass does the same for the nodes whose support
  // the first changed or that became leaves: a node taken out or lowered leaves room for the nodes
  // visited before it.
  void Prune() {
    const FittedIndex fitted(_Nodes);
    // How many fitted nodes hang directly below each fitted node (eight at most).
    std::vector<std::uint8_t> children(_Nodes.size(), 0);
    for (const auto& entry : _Nodes) {
      const std::size_t parent = fitted.ParentOf(entry.first);
      if (parent != FittedIndex::kNone) ++children[parent];
    }
    const std::vector<std::uint32_t> order = FinestFirst();
    std::vector<bool> removed(_Nodes.size(), false), leafBefore, leafNow(_Nodes.size(), false);
    Marks changedBefore, changed(_MaybeOff.size(), 0);
    for (int pass = 0; pass < kPrunePasses; ++pass) {
      for (std::size_t k : order) {
        const Key& key = _Nodes[k].first;
        if (removed[k] || (pass > 0 && !leafBefore[k] && !SupportMarked(key, changedBefore))) continue;
        const PruneStep step = PruneNode(k, children[k] == 0);
        if (step == PruneStep::kept) continue;
        MarkSupport(key, changed);
        if (step == PruneStep::lowered) continue;
        removed[k] = true;
        const std::size_t parent = fitted.ParentOf(key);
        if (parent != FittedIndex::kNone && --children[parent] == 0) leafNow[parent] = true;
      }
      changedBefore.swap(changed);
      changed.assign(_MaybeOff.size(), 0);
      leafBefore.swap(leafNow);
      leafNow.assign(_Nodes.size(), false);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < _Nodes.size(); ++k)
      if (!removed[k]) _Nodes[kept++] = _Nodes[k];
    _Nodes.resize(kept);
  }

  enum class PruneStep { kept, lowered, removed };

  // Takes node k out where it is a leaf the samples can do without; else sets its value to the
  // smallest its samples allow (taking it out where that is a zero leaf).
  PruneStep PruneNode(std::size_t k, bool leaf) {
    auto& [key, c] = _Nodes[k];
    const double xc = _X.Position(key.a, key.i), yc = _Y.Position(key.b, key.j);
    const double hx = _X.HalfExtent(key.a), hy = _Y.HalfExtent(key.b);
    if (leaf && WithinWithout(key, c)) {
      Subtract({-c[0], -c[1], -c[2], -c[3]}, xc, yc, hx, hy);
      return PruneStep::removed;
    }
    if (SupportSamples(key) > kLowerValueSamples) return PruneStep::kept;
    const double value = SmallestValue(key, c);
    if (value == c[0] || !WithinWithout(key, {c[0] - value, 0.0, 0.0, 0.0})) return PruneStep::kept;
    Subtract({value - c[0], 0.0, 0.0, 0.0}, xc, yc, hx, hy);
    c[0] = value;
    const bool zero = c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0 && c[3] == 0.0;
    return leaf && zero ? PruneStep::removed : PruneStep::lowered;
  }

  // The samples of the node's support, as ranges of bits of marks (one bit per sample).
  template <class Visit>
  void ForSupportWords(const Key& key, Visit&& visit) const {
    const double xc = _X.Position(key.a, key.i), yc = _Y.Position(key.b, key.j);
    const double hx = _X.HalfExtent(key.a), hy = _Y.HalfExtent(key.b);
    const auto [c0, c1] = _X.Within(xc - hx, xc + hx);
    const auto [r0, r1] = _Y.Within(yc - hy, yc + hy);
    if (c0 == c1) return;
    for (std::size_t row = r0; row < r1; ++row) {
      const std::size_t first = row * _X.count + c0, last = row * _X.count + c1 - 1;
      for (std::size_t word = first / 64; word <= last / 64; ++word) {
        const std::uint64_t low = word == first / 64 ? ~std::uint64_t{0} << (first % 64) : ~std::uint64_t{0};
        const std::uint64_t high = word == last / 64 ? ~std::uint64_t{0} >> (63 - last % 64) : ~std::uint64_t{0};
        if (visit(word, low & high)) return;
      }
    }
  }
  void MarkSupport(const Key& key, Marks& marks) const {
    ForSupportWords(key, [&](std::size_t word, std::uint64_t bits) {
      marks[word] |= bits;
      return false;
    });
  }
  bool SupportMarked(const Key& key, const Marks& marks) const {
    bool marked = false;
    ForSupportWords(key, [&](std::size_t word, std::uint64_t bits) { return marked = (marks[word] & bits) != 0; });
    return marked;
  }

  // How many samples the node's support holds.
  std::size_t SupportSamples(const Key& key) const {
    const double xc = _X.Position(key.a, key.i), yc = _Y.Position(key.b, key.j);
    const double hx = _X.HalfExtent(key.a), hy = _Y.HalfExtent(key.b);
    const auto [c0, c1] = _X.Within(xc - hx, xc + hx);
    const auto [r0, r1] = _Y.Within(yc - hy, yc + hy);
    return (c1 - c0) * (r1 - r0);
  }

  // The indices of _Nodes, finest first (the larger a + b), in the order fitted within a level.
  std::vector<std::uint32_t> FinestFirst() const {
    int finest = 0;
    for (const auto& entry : _Nodes) finest = std::max(finest, entry.first.a + entry.first.b);
    std::vector<std::size_t> start(static_cast<std::size_t>(finest) + 2, 0);
    const auto rank = [&](const Key& k) { return static_cast<std::size_t>(finest - (k.a + k.b)); };
    for (const auto& entry : _Nodes) ++start[rank(entry.first) + 1];
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<std::uint32_t> order(_Nodes.size());
    for (std::size_t k = 0; k < _Nodes.size(); ++k)
      order[start[rank(_Nodes[k].first)]++] = static_cast<std::uint32_t>(k);
    return order;
  }

  // The value, in whole quanta, of the smallest magnitude that keeps every sample of the node's support
  // within the bound, its slopes as they are; its present value when none is smaller.
  double SmallestValue(const Key& key, const Coefficients& c) {
    const double xc = _X.Position(key.a, key.i), yc = _Y.Position(key.b, key.j);
    const double hx = _X.HalfExtent(key.a), hy = _Y.HalfExtent(key.b);
    const auto [c0, c1] = _X.Within(xc - hx, xc + hx);
    const auto [r0, r1] = _Y.Within(yc - hy, yc + hy);
    Shapes(c0, c1, xc, hx);
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    for (std::size_t row = r0; row < r1; ++row) {
      const double bv0 = B0((_Y.at[row] - yc) / hy);
      const double* r = &_Residual[row * _X.count];
      for (std::size_t column = c0; column < c1; ++column) {
        const double shape = _ShapeU[2 * (column - c0)] * bv0;
        if (r[column] == kMissing || !(shape > 0.0)) continue;
        // The residual with value x instead of c[0] is r + (c[0] - x) * shape.
        low = std::max(low, c[0] + (r[column] - _Threshold) / shape);
        high = std::min(high, c[0] + (r[column] + _Threshold) / shape);
      }
    }
    if (!(low <= high)) return c[0];
    if (low <= 0.0 && 0.0 <= high) return 0.0;
    const double nearest = low > 0.0 ? std::ceil(low / _Quantum) * _Quantum : std::floor(high / _Quantum) * _Quantum;
    if (!(low <= nearest && nearest <= high) || !(std::fabs(nearest) < std::fabs(c[0]))) return c[0];
    return nearest;
  }

  // True when every sample of the node's support stays within the bound once the term c is taken off.
  bool WithinWithout(const Key& key, const Coefficients& c) {
    const double xc = _X.Position(key.a, key.i), yc = _Y.Position(key.b, key.j);
    const double hx = _X.HalfExtent(key.a), hy = _Y.HalfExtent(key.b);
    const auto [c0, c1] = _X.Within(xc - hx, xc + hx);
    const auto [r0, r1] = _Y.Within(yc - hy, yc + hy);
    Shapes(c0, c1, xc, hx);
    for (std::size_t row = r0; row < r1; ++row) {
      const double v = (_Y.at[row] - yc) / hy;
      const double bv0 = B0(v), bv1 = B1(v);
      const double* r = &_Residual[row * _X.count];
      for (std::size_t column = c0; column < c1; ++column) {
        if (r[column] == kMissing) continue;
        const double bu0 = _ShapeU[2 * (column - c0)], bu1 = _ShapeU[2 * (column - c0) + 1];
        const double without = r[column] + ((bu0 * c[0] + bu1 * c[1]) * bv0 + (bu0 * c[2] + bu1 * c[3]) * bv1);
        if (!(std::fabs(without) <= _Threshold)) return false;
      }
    }
    return true;
  }

  // Frees the residual and the marks once the fit is done: the tree is built in their place.
  void ReleaseScratch() {
    std::vector<double>().swap(_Residual);
    Marks().swap(_MaybeOff);
    std::vector<Marks>().swap(_ByGroup);
    Marks().swap(_Fresh);
    std::vector<CellLines>().swap(_CellsX);
    std::vector<CellLines>().swap(_CellsY);
  }

  double LargestResidual() const {
    double largest = 0.0;
    for (double r : _Residual)
      if (r != kMissing) largest = std::max(largest, std::fabs(r));
    return largest;
  }

  // The tree of the fitted nodes, with zero nodes where a fitted node needs an ancestor.
  std::unique_ptr<LUMCompactFunctionImp> BuildTree(std::size_t& nodes) {
    auto root =
        std::make_unique<LUMCompactFunctionImp>(_X.low, _X.at[_X.count - 1], _Y.low, _Y.at[_Y.count - 1], _Quantum);
    // Coarse first, so that a fitted parent is built before its children; a parent that was never
    // fitted is built with zero coefficients when a child first needs it. Each fitted node leaves the
    // list as it enters the tree, so the two together never hold much more than the tree.
    std::sort(_Nodes.begin(), _Nodes.end(), [](const auto& p, const auto& q) { return CoarseFirst(p.first, q.first); });
    Built built{};
    for (; !_Nodes.empty(); _Nodes.pop_front()) Make(*root, built, _Nodes.front().first, _Nodes.front().second);
    nodes = built.count;
    return root;
  }

  static bool CoarseFirst(const Key& p, const Key& q) {
    return std::make_pair(p.a + p.b, p) < std::make_pair(q.a + q.b, q);
  }

  // The nodes of the root's nine slots, numbered as RootSlot numbers them, and how many were built.
  struct Built {
    std::array<LUMCompactFunctionImpNode*, 9> roots{};
    std::size_t count = 0;
  };

  // The slot of a node without a parent: 0 to 3 the corners (SW, SE, NW, NE), 4 and 5 the U nodes
  // (South, North), 6 and 7 the V nodes (West, East), 8 the centre.
  static std::size_t RootSlot(const Key& key) {
    switch (KindOf(key.a, key.b)) {
      case Kind::corner:
        return static_cast<std::size_t>(key.i + 2 * key.j);
      case Kind::u:
        return 4 + static_cast<std::size_t>(key.j);
      case Kind::v:
        return 6 + static_cast<std::size_t>(key.i);
      case Kind::uv:
        return 8;
    }
    return 8;
  }

  // The node built at key, or null: found from the root down through its ancestors.
  static LUMCompactFunctionImpNode* Find(const Built& built, const Key& key) {
    Key parentKey{};
    if (!ParentOf(key, parentKey)) return built.roots[RootSlot(key)];
    LUMCompactFunctionImpNode* parent = Find(built, parentKey);
    LUMCompactFunctionImpNode* node = nullptr;
    if (parent != nullptr) WithChildSlot(*parent, parentKey, key, [&](auto*& slot) { node = slot; });
    return node;
  }

  // A new node at key with coefficients c, hung below its parent (found, or built with zero
  // coefficients first).
  LUMCompactFunctionImpNode* Make(LUMCompactFunctionImp& root, Built& built, const Key& key,
                                  const Coefficients& values) {
    const double c[2][2] = {{values[0], values[1]}, {values[2], values[3]}};
    Key parentKey{};
    if (!ParentOf(key, parentKey)) return MakeInRootSlot(root, built, key, c);
    LUMCompactFunctionImpNode* parent = Find(built, parentKey);
    if (parent == nullptr) parent = Make(root, built, parentKey, Coefficients{});
    LUMCompactFunctionImpNode* node = nullptr;
    WithChildSlot(*parent, parentKey, key, [&](auto*& slot) {
      using Node = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
      node = slot = std::make_unique<Node>(c).release();
    });
    ++built.count;
    return node;
  }

  LUMCompactFunctionImpNode* MakeInRootSlot(LUMCompactFunctionImp& root, Built& built, const Key& key,
                                            const double (&c)[2][2]) {
    LUMCompactFunctionImpNode* node = nullptr;
    switch (KindOf(key.a, key.b)) {
      case Kind::corner: {
        auto corner = std::make_unique<LUMCompactFunctionImpNode>(c);
        node = corner.get();
        if (key.j == 0)
          key.i == 0 ? root.SetSouthWest(std::move(corner)) : root.SetSouthEast(std::move(corner));
        else
          key.i == 0 ? root.SetNorthWest(std::move(corner)) : root.SetNorthEast(std::move(corner));
        break;
      }
      case Kind::u:
        node = MakeChainRoot<ChainAlongX>(root, key.j == 0, c);
        break;
      case Kind::v:
        node = MakeChainRoot<ChainAlongY>(root, key.i == 0, c);
        break;
      case Kind::uv: {
        auto center = std::make_unique<LUMCompactFunctionImpNodeUV>(c);
        node = center.get();
        root.SetCenter(std::move(center));
        break;
      }
    }
    built.roots[RootSlot(key)] = node;
    ++built.count;
    return node;
  }

  template <class Chain>
  static LUMCompactFunctionImpNode* MakeChainRoot(LUMCompactFunctionImp& root, bool low, const double (&c)[2][2]) {
    auto owned = std::make_unique<typename Chain::Node>(c);
    LUMCompactFunctionImpNode* node = owned.get();
    Chain::SetRootSlot(root, low, std::move(owned));
    return node;
  }

  // The index at level - 1 of the coarser of the two grid lines beside odd index i of level.
  static std::uint64_t ParentIndex(std::uint64_t i) { return ((i - 1) / 2) % 2 == 1 ? (i - 1) / 2 : (i + 1) / 2; }
  // True when index i of level lies below the parent's index p of level - 1.
  static bool Below(std::uint64_t i, std::uint64_t p) { return i < 2 * p; }

  // Calls visit(slot) with the child pointer of parent (the node at parentKey) that the node at key
  // hangs in, typed by the child's kind. U nodes (refining in x) and V nodes (refining in y) hang in
  // chains, mirror images of each other, Chain saying which axis.
  template <class Visit>
  static void WithChildSlot(LUMCompactFunctionImpNode& parent, const Key& parentKey, const Key& key, Visit&& visit) {
    switch (KindOf(key.a, key.b)) {
      case Kind::corner:
        break;
      case Kind::u:
        WithChainSlot<ChainAlongX>(parent, parentKey, Below(key.i, parentKey.i), visit);
        break;
      case Kind::v:
        WithChainSlot<ChainAlongY>(parent, parentKey, Below(key.j, parentKey.j), visit);
        break;
      case Kind::uv: {
        auto& p = static_cast<LUMCompactFunctionImpNodeUV&>(parent);
        const bool west = Below(key.i, parentKey.i), south = Below(key.j, parentKey.j);
        visit(south ? (west ? p._SouthWest : p._SouthEast) : (west ? p._NorthWest : p._NorthEast));
        break;
      }
    }
  }

  template <class Chain, class Visit>
  static void WithChainSlot(LUMCompactFunctionImpNode& parent, const Key& parentKey, bool low, Visit&& visit) {
    if (KindOf(parentKey.a, parentKey.b) == Kind::uv)
      visit(static_cast<LUMCompactFunctionImpNodeUV&>(parent).*(low ? Chain::kLowInUV : Chain::kHighInUV));
    else
      visit(static_cast<typename Chain::Node&>(parent).*(low ? Chain::kLow : Chain::kHigh));
  }

  const DataGrid& _Grid;
  DataFitStyle _Style;
  Axis _X, _Y;
  double _Quantum;
  double _Threshold = 0.0;
  int _LastX = 0, _LastY = 0;
  int _SampleX = 0, _SampleY = 0;
  std::vector<double> _Residual;
  // One bit per sample, set for every sample off by more than the bound (and for some that were off
  // once): the scans for new nodes visit only these.
  std::vector<std::uint64_t> _MaybeOff;
  // During a step: the off samples by the group of the node they would have placed, and the samples
  // put off since the step began.
  std::vector<Marks> _ByGroup;
  Marks _Fresh;
  std::vector<CellLines> _CellsX, _CellsY;
  std::vector<double> _ShapeU;
  std::vector<double> windowColumns_;  // FitNode's columns: s and B0(s)
  // In the order fitted. Held in blocks: it grows without copying, and BuildTree frees it block by block.
  std::deque<std::pair<Key, Coefficients>> _Nodes;
};

}  // namespace

double data_fit_quantum(double bound, double quantum_share) {
  int exponent = 0;
  std::frexp(bound * quantum_share, &exponent);
  return std::ldexp(1.0, exponent - 1);
}

DataFit fit_grid(const DataGrid& grid, double bound, double quantum, int max_levels, DataFitStyle style,
                 const DataFitProgress& progress) {
  GridFitter fitter(grid, bound, quantum, max_levels, style);
  return fitter.Run(progress);
}

}  // namespace cf
