// Building the cell partition of a compiled form, and point evaluation on it.
#include "CompactCompiled.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "CompiledPolynomials.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"
#include "SlotTable.h"

namespace cf {

namespace {

using lum_compiled::Bicubic;
using lum_compiled::Cubic;
using lum_compiled::kPowersOfTwo;

// Integer coordinates: X in [0, 1) as floor(X 2^kFixedBits), so that the cell of every level up to
// kFixedBits is read off its bits.
constexpr int kFixedBits = 62;
constexpr double kFixedScale = 4611686018427387904.0;  // 2^62

// A node of the tree with its place in root coordinates: centre (xc, yc), half-extents (hx, hy).
struct Placed {
  const LUMCompactFunctionImpNode* node;
  enum Kind { base, u, v, uv } kind;
  double xc, yc, hx, hy;
};

// A region while the partition is built: [x0, x0 + 2^-lx) x [y0, y0 + 2^-ly).
struct Square {
  double x0, y0;
  int lx, ly;
  double Width() const { return 1.0 / kPowersOfTwo.value[lx]; }
  double Height() const { return 1.0 / kPowersOfTwo.value[ly]; }
};

bool Meets(const Placed& p, const Square& r) {
  return p.xc - p.hx < r.x0 + r.Width() && p.xc + p.hx > r.x0 && p.yc - p.hy < r.y0 + r.Height() && p.yc + p.hy > r.y0;
}

// True when one of the lines a node's pieces change at (its centre line and its support's borders)
// crosses the open interval (low, high).
bool Crosses(double centre, double half, double low, double high) {
  for (double line : {centre - half, centre, centre + half}) {
    if (low < line && line < high) return true;
  }
  return false;
}

// The cubics of the two basis factors B0, B1 along one direction.
template <class T>
using FactorPair = std::array<std::array<T, 4>, 2>;

// The two basis factors of a node along one direction on [low, low + width), as cubics of the
// square's own coordinate s: the Taylor coefficients at a = (low - centre) / half of the piece of B
// on that side of the centre (B, b B', b^2 B'' / 2 and b^3 B''' / 6), with b = width / half.
// The upper pieces are B0 = 1 - 3a^2 + 2a^3 and B1 = a - 2a^2 + a^3; the lower ones turn the sign of
// the odd powers' terms of B0 and of the even powers' terms of B1 (B0 is even, B1 odd).
template <class T>
FactorPair<T> FactorsIn(T a, T b, T m) {
  const T b2 = b * b, b3 = b2 * b;
  return {{{1 - 3 * a * a + m * 2 * a * a * a, b * (-6 * a + m * 6 * a * a), b2 * (-3 + m * 6 * a), b3 * (m * 2)},
           {a - m * 2 * a * a + a * a * a, b * (1 - m * 4 * a + 3 * a * a), b2 * (-m * 2 + 3 * a), b3}}};
}

template <class T>
FactorPair<T> Factors(double centre, double half, double low, double width) {
  return FactorsIn<T>((low - centre) / half, width / half, low >= centre ? 1.0 : -1.0);
}

// Places are multiples of 2^-kDeepestLevel, so a = (low - centre) / half and b are exact doubles;
// when a is a multiple of 2^-16 as well (a region at most 16 levels below the node) every
// coefficient of the factors is too, and doubles hold them.
bool ExactInDoubles(double centre, double half, double low) {
  const double scaled = (low - centre) / half * 65536.0;
  return scaled == std::floor(scaled);
}

// A node's term on a region: its coefficients and its factors in x and y.
template <class T>
struct Term {
  double c[2][2];
  FactorPair<T> x, y;
};

// Adds the terms to sum one coefficient at a time, each term after the other, all in long double:
// (c00 X0 + c01 X1) Y0 + (c10 X0 + c11 X1) Y1 for the coefficient's powers.
template <class T>
void AddTerms(const std::vector<Term<T>>& terms, Bicubic& sum) {
  for (int n = 0; n < 4; ++n) {
    for (int m = 0; m < 4; ++m) {
      long double coefficient = sum[4 * n + m];
      for (const Term<T>& t : terms) {
        const long double x0 = t.x[0][m], x1 = t.x[1][m];
        const long double row0 = t.c[0][0] * x0 + t.c[0][1] * x1, row1 = t.c[1][0] * x0 + t.c[1][1] * x1;
        coefficient += row0 * t.y[0][n] + row1 * t.y[1][n];
      }
      sum[4 * n + m] = coefficient;
    }
  }
}

// The terms settling in a region: those whose factors doubles hold exactly, added at double's cost,
// and the others in long double.
struct SettledTerms {
  std::vector<Term<double>> exact;
  std::vector<Term<long double>> extended;

  void Clear() {
    exact.clear();
    extended.clear();
  }
  void Add(const Placed& p, const Square& r) {
    if (ExactInDoubles(p.xc, p.hx, r.x0) && ExactInDoubles(p.yc, p.hy, r.y0)) {
      exact.push_back(Make<double>(p, r));
    } else {
      extended.push_back(Make<long double>(p, r));
    }
  }
  void AddTo(Bicubic& sum) const {
    AddTerms(exact, sum);
    AddTerms(extended, sum);
  }

  template <class T>
  static Term<T> Make(const Placed& p, const Square& r) {
    const double(&c)[2][2] = p.node->_Coefficients;
    return {{{c[0][0], c[0][1]}, {c[1][0], c[1][1]}},
            Factors<T>(p.xc, p.hx, r.x0, r.Width()),
            Factors<T>(p.yc, p.hy, r.y0, r.Height())};
  }
};

// Places are exact doubles down to half-extents of 2^-kDeepestLevel, which keeps every line of a
// node and every border of a region exact.
// The kind of a node class.
constexpr Placed::Kind KindOf(const LUMCompactFunctionImpNode*) { return Placed::base; }
constexpr Placed::Kind KindOf(const LUMCompactFunctionImpNodeU*) { return Placed::u; }
constexpr Placed::Kind KindOf(const LUMCompactFunctionImpNodeV*) { return Placed::v; }
constexpr Placed::Kind KindOf(const LUMCompactFunctionImpNodeUV*) { return Placed::uv; }

template <class Child>
void Push(std::vector<Placed>& list, const Child* child, double xc, double yc, double hx, double hy) {
  if (child == nullptr) return;
  constexpr double finest = 1.0 / kPowersOfTwo.value[CompiledCells::kDeepestLevel];
  if (hx < finest || hy < finest) {
    throw std::length_error("the compact function's trees are deeper than the compiled form resolves");
  }
  list.push_back({child, KindOf(child), xc, yc, hx, hy});
}

// The children of node, placed at p, by the slots of its kind in slot order: each halved and moved by
// the half along every axis it moves.
template <class Node>
void PushChildrenOf(const Node& node, const Placed& p, std::vector<Placed>& list) {
  const double ox = p.hx * 0.5, oy = p.hy * 0.5;
  lum_slots::ForEachPlacedChild(node, [&](const auto* child, const lum_slots::ChildPlace& place) {
    Push(list, child, place.east == 0 ? p.xc : p.xc + place.east * ox,
         place.north == 0 ? p.yc : p.yc + place.north * oy, place.east == 0 ? p.hx : ox, place.north == 0 ? p.hy : oy);
  });
}

void PushChildren(const Placed& p, std::vector<Placed>& list) {
  if (p.kind == Placed::u) PushChildrenOf(*static_cast<const LUMCompactFunctionImpNodeU*>(p.node), p, list);
  if (p.kind == Placed::v) PushChildrenOf(*static_cast<const LUMCompactFunctionImpNodeV*>(p.node), p, list);
  if (p.kind == Placed::uv) PushChildrenOf(*static_cast<const LUMCompactFunctionImpNodeUV*>(p.node), p, list);
}

}  // namespace

// q(s / 2) (lower half) or q((1 + s) / 2) (upper half) on the half's own coordinate.
// The upper half's are the Taylor coefficients at 1/2 scaled by powers of 1/2.
Cubic OnHalf(const Cubic& q, int upper) {
  if (upper) {
    return {q[0] + 0.5L * q[1] + 0.25L * q[2] + 0.125L * q[3], 0.5L * (q[1] + q[2] + 0.75L * q[3]),
            0.25L * (q[2] + 1.5L * q[3]), 0.125L * q[3]};
  }
  return {q[0], q[1] * 0.5L, q[2] * 0.25L, q[3] * 0.125L};
}

// sum on the lower (i = 0) or upper half of its square in x.
Bicubic OnHalfInX(const Bicubic& sum, int i) {
  Bicubic half;
  for (int n = 0; n < 4; ++n) {
    const Cubic row = OnHalf({sum[4 * n], sum[4 * n + 1], sum[4 * n + 2], sum[4 * n + 3]}, i);
    for (int m = 0; m < 4; ++m) half[4 * n + m] = row[m];
  }
  return half;
}

// sum on the lower (j = 0) or upper half of its square in y.
Bicubic OnHalfInY(const Bicubic& sum, int j) {
  Bicubic half;
  for (int m = 0; m < 4; ++m) {
    const Cubic column = OnHalf({sum[m], sum[4 + m], sum[8 + m], sum[12 + m]}, j);
    for (int n = 0; n < 4; ++n) half[4 * n + m] = column[n];
  }
  return half;
}

// Builds the partition depth first. A region receives the polynomial of the terms already settled
// above it and the nodes still pending (those whose pieces change inside the parent); a node whose
// pieces do not change inside the region is settled there (its term added) and its children become
// pending in turn. A region with nothing pending is a cell; otherwise it is split in each direction
// in which a pending node's lines cross it. Each term is so added once per region where it settles,
// and the sums move down by re-expansion on the halves, all in long double.
struct CompiledBuilder {
  CompiledCells& f;
  std::vector<std::array<double, 16>>& cells;
  std::vector<CompiledCells::Region>& regions;

  // The nodes to look at and the nodes pending, each region's on top of its parent's, so that the
  // depth-first walk allocates only when a stack grows.
  std::vector<Placed> work;
  std::vector<Placed> pending;
  // The terms settling in the region at hand.
  SettledTerms settled;

  // The region receives the nodes pending[begin, end) of its parent.
  void Build(std::uint32_t index, const Square& r, Bicubic sum, std::size_t begin, std::size_t end) {
    const std::size_t workBase = work.size(), pendingBase = pending.size();
    work.insert(work.end(), pending.begin() + static_cast<std::ptrdiff_t>(begin),
                pending.begin() + static_cast<std::ptrdiff_t>(end));
    settled.Clear();
    for (std::size_t k = workBase; k < work.size(); ++k) {
      const Placed p = work[k];
      if (!Meets(p, r)) continue;
      if (Crosses(p.xc, p.hx, r.x0, r.x0 + r.Width()) || Crosses(p.yc, p.hy, r.y0, r.y0 + r.Height())) {
        pending.push_back(p);
      } else {
        settled.Add(p, r);
        PushChildren(p, work);
      }
    }
    work.resize(workBase);
    settled.AddTo(sum);
    const std::size_t pendingEnd = pending.size();
    if (pendingEnd == pendingBase) {
      MakeCell(index, r, sum);
      return;
    }
    bool splitX = false, splitY = false;
    for (std::size_t k = pendingBase; k < pendingEnd; ++k) {
      const Placed& p = pending[k];
      splitX = splitX || Crosses(p.xc, p.hx, r.x0, r.x0 + r.Width());
      splitY = splitY || Crosses(p.yc, p.hy, r.y0, r.y0 + r.Height());
    }
    const int columns = splitX ? 2 : 1, rows = splitY ? 2 : 1;
    const auto first = static_cast<std::uint32_t>(regions.size());
    regions[index].kind =
        static_cast<std::uint8_t>((splitX ? CompiledCells::kSplitX : 0) | (splitY ? CompiledCells::kSplitY : 0));
    regions[index].link = first;
    const Square child0{r.x0, r.y0, r.lx + (splitX ? 1 : 0), r.ly + (splitY ? 1 : 0)};
    for (int k = 0; k < columns * rows; ++k) {
      regions.push_back(
          {0, CompiledCells::kCell, static_cast<std::uint8_t>(child0.lx), static_cast<std::uint8_t>(child0.ly)});
    }
    // The halves in x once for both rows, then in y.
    const Bicubic inX[2] = {splitX ? OnHalfInX(sum, 0) : sum, splitX ? OnHalfInX(sum, 1) : Bicubic{}};
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        const Square child{r.x0 + i * child0.Width(), r.y0 + j * child0.Height(), child0.lx, child0.ly};
        Build(first + static_cast<std::uint32_t>(j * columns + i), child, splitY ? OnHalfInY(inX[i], j) : inX[i],
              pendingBase, pendingEnd);
      }
    }
    pending.resize(pendingBase);
  }

  void MakeCell(std::uint32_t index, const Square&, const Bicubic& sum) {
    if (cells.size() >= CompiledCells::kLargestCells) {
      throw std::length_error("the compact function needs more cells than a compiled form holds");
    }
    std::array<double, 16> rounded;
    for (int n = 0; n < 4; ++n) {
      for (int m = 0; m < 4; ++m) rounded[4 * m + n] = static_cast<double>(sum[4 * n + m]);
    }
    f._Magnitude = std::max(f._Magnitude, static_cast<double>(lum_compiled::SumOfMagnitudes(sum)));
    regions[index].link = static_cast<std::uint32_t>(cells.size());
    cells.push_back(rounded);
  }
};

CompiledCells::CompiledCells(const LUMCompactFunctionImp& root, bool nanOutside) : CompiledCells(root) {
  nanOutside_ = nanOutside;
}

CompiledCells::CompiledCells(const LUMCompactFunctionImp& root) : _Exact(root) {
  double quantum = 0.0;
  root.GetXYMinMaxQuantum(_Rect.xmin, _Rect.xmax, _Rect.ymin, _Rect.ymax, quantum);
  if (!root.IsValid()) return;
  _XMin = _Rect.xmin;
  _YMin = _Rect.ymin;
  _InvDeltaX = 1.0 / (_Rect.xmax - _Rect.xmin);
  _InvDeltaY = 1.0 / (_Rect.ymax - _Rect.ymin);
  double rounding[kDerivativeCount];
  cf::enclose_rounding(root, {_Rect.xmin, _Rect.xmax}, {_Rect.ymin, _Rect.ymax}, rounding);
  std::copy(rounding, rounding + 3, _EvaluatorRounding);

  std::vector<Placed> slots;
  lum_slots::ForEachPlacedRootSlot(root, [&](const auto* node, const lum_slots::RootSlotPlace& at) {
    constexpr lum_slots::SlotAxis unit = lum_slots::kUnitAxis;
    Push(slots, node, unit.Position(at.x), unit.Position(at.y), unit.HalfExtent(at.x), unit.HalfExtent(at.y));
  });
  _Regions.push_back({0, kCell, 0, 0});
  CompiledBuilder builder{*this, _Cells, _Regions, {}, std::move(slots), {}};
  builder.Build(0, {0.0, 0.0, 0, 0}, Bicubic{}, 0, builder.pending.size());
  _Cells.shrink_to_fit();
  _Regions.shrink_to_fit();
  BuildTable();
}

CompiledCells::~CompiledCells() = default;

// The table's squares are about as many as the cells, at most as fine as the finest cells; each holds
// the smallest region that contains it, so that a descent from there is short.
void CompiledCells::BuildTable() {
  int finestX = 0, finestY = 0;
  for (const Region& region : _Regions) {
    finestX = std::max<int>(finestX, region.lx);
    finestY = std::max<int>(finestY, region.ly);
  }
  int level = 0;
  while (level < 12 && (std::size_t{1} << (2 * level)) < _Cells.size()) ++level;
  _TableLx = std::min(level, finestX);
  _TableLy = std::min(level, finestY);
  _Table.assign(std::size_t{1} << (_TableLx + _TableLy), 0);
  FillTable(0, 0, 0);
}

void CompiledCells::FillTable(std::uint32_t index, std::size_t column, std::size_t row) {
  const Region& region = _Regions[index];
  const bool splitsX = (region.kind & kSplitX) != 0, splitsY = (region.kind & kSplitY) != 0;
  const bool descends =
      region.kind != kCell && (!splitsX || region.lx < _TableLx) && (!splitsY || region.ly < _TableLy);
  if (descends) {
    const int columns = splitsX ? 2 : 1, rows = splitsY ? 2 : 1;
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        FillTable(region.link + static_cast<std::uint32_t>(j * columns + i), column * columns + i, row * rows + j);
      }
    }
    return;
  }
  // The region's squares at the table's level: column and row count it at its own level.
  const int spanX = _TableLx - region.lx, spanY = _TableLy - region.ly;
  for (std::size_t j = row << spanY; j < (row + 1) << spanY; ++j) {
    for (std::size_t i = column << spanX; i < (column + 1) << spanX; ++i) _Table[(j << _TableLx) + i] = index;
  }
}

std::size_t CompiledCells::bytes() const noexcept {
  return sizeof(*this) + _Cells.capacity() * sizeof(_Cells[0]) + _Regions.capacity() * sizeof(Region) +
         _Table.capacity() * sizeof(std::uint32_t) +
         _Exact.node_count() * 64;  // a node of the flat copy is one cache line
}

bool CompiledCells::Refuses(double x, double y) const noexcept {
  return nanOutside_ && !(_Rect.xmin <= x && x <= _Rect.xmax && _Rect.ymin <= y && y <= _Rect.ymax);
}

bool CompiledCells::Refuses(const Rect& box) const noexcept {
  return nanOutside_ && !(box.xmin <= box.xmax && box.ymin <= box.ymax && !Refuses(box.xmin, box.ymin) &&
                          !Refuses(box.xmax, box.ymax));
}

// The cell of (x, y) and the point's coordinates in it; false for a point the cells do not cover.
bool CompiledCells::Locate(double x, double y, Located& at) const noexcept {
  const double X = (x - _XMin) * _InvDeltaX, Y = (y - _YMin) * _InvDeltaY;
  if (!(X >= 0.0 && X < 1.0 && Y >= 0.0 && Y < 1.0) || _Table.empty()) return false;
  const auto ix = static_cast<std::uint64_t>(X * kFixedScale), iy = static_cast<std::uint64_t>(Y * kFixedScale);
  const Region* region =
      &_Regions[_Table[((iy >> (kFixedBits - _TableLy)) << _TableLx) + (ix >> (kFixedBits - _TableLx))]];
  while (region->kind != kCell) {
    const unsigned bx = static_cast<unsigned>(ix >> (kFixedBits - 1 - region->lx)) & 1u;
    const unsigned by = static_cast<unsigned>(iy >> (kFixedBits - 1 - region->ly)) & 1u;
    const unsigned kind = region->kind;
    region = &_Regions[region->link + (bx & kind) + ((by & (kind >> 1)) << (kind & 1u))];
  }
  at.a = _Cells[region->link].data();
  // Exact: a power-of-two scaling, less its whole part.
  at.s = X * kPowersOfTwo.value[region->lx] - static_cast<double>(ix >> (kFixedBits - region->lx));
  at.t = Y * kPowersOfTwo.value[region->ly] - static_cast<double>(iy >> (kFixedBits - region->ly));
  at.lx = region->lx;
  at.ly = region->ly;
  return true;
}

namespace {

// Horner's rule on a cubic in t given by its four coefficients, and its derivatives.
inline double Cubic0(const double r[4], double t) { return ((r[3] * t + r[2]) * t + r[1]) * t + r[0]; }
// The cubic and its derivative in one pass (Horner's rule carried along for the derivative); the
// value is formed exactly as Cubic0 forms it.
struct WithSlope {
  double value, slope;
};
inline WithSlope Cubic01(const double r[4], double t) {
  double p = r[3], d = r[3];
  p = p * t + r[2];
  d = d * t + p;
  p = p * t + r[1];
  d = d * t + p;
  p = p * t + r[0];
  return {p, d};
}
inline double Cubic2(const double r[4], double t) { return 6.0 * r[3] * t + 2.0 * r[2]; }
inline double Cubic3(const double r[4]) { return 6.0 * r[3]; }

// Two rows of a cell side by side, each lane an IEEE operation of its own exactly as a scalar one,
// so that a lane gives the bits of Cubic0 and Cubic01 on its row.
typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

// The coefficients of s^m of the rows n and n + 1 (n even), side by side in the cell.
inline Lanes Coefficients(const double* b, int m, int n) {
  Lanes v;
  std::memcpy(&v, b + 4 * m + n, sizeof v);
  return v;
}

// The rows n and n + 1 as cubics in s at s, and their derivatives in s.
struct RowPairs {
  Lanes value, slope;
};
inline Lanes RowValues(const double* b, int n, Lanes s) {
  return ((Coefficients(b, 3, n) * s + Coefficients(b, 2, n)) * s + Coefficients(b, 1, n)) * s + Coefficients(b, 0, n);
}
inline RowPairs RowValuesAndSlopes(const double* b, int n, Lanes s) {
  Lanes p = Coefficients(b, 3, n), d = p;
  p = p * s + Coefficients(b, 2, n);
  d = d * s + p;
  p = p * s + Coefficients(b, 1, n);
  d = d * s + p;
  p = p * s + Coefficients(b, 0, n);
  return {p, d};
}

}  // namespace

double CompiledCells::operator()(double x, double y) const noexcept {
  Located at;
  if (!Locate(x, y, at)) return Refuses(x, y) ? std::numeric_limits<double>::quiet_NaN() : _Exact(x, y);
  const Lanes s{at.s, at.s};
  const Lanes low = RowValues(at.a, 0, s), high = RowValues(at.a, 2, s);
  const double rows[4] = {low[0], low[1], high[0], high[1]};
  return Cubic0(rows, at.t);
}

// The outputs at a located point: the rows' cubics in s and their s-derivatives, then Horner in t. A
// derivative of orders (a, b) in the cell's coordinates becomes one in x and y by the factor
// 2^(a lx + b ly) (InvDeltaX)^a (InvDeltaY)^b, formed as powers of kx = 2^lx InvDeltaX and
// ky = 2^ly InvDeltaY, each exact up to the rounding of the reciprocal powers.
// Value and slopes only: what most callers ask for, at the cost of two cubics per row.
void CompiledCells::SlopesAt(const Located& at, Derivatives which, double* out) const noexcept {
  const Lanes s{at.s, at.s};
  const RowPairs low = RowValuesAndSlopes(at.a, 0, s), high = RowValuesAndSlopes(at.a, 2, s);
  const double r0[4] = {low.value[0], low.value[1], high.value[0], high.value[1]};
  const double r1[4] = {low.slope[0], low.slope[1], high.slope[0], high.slope[1]};
  const WithSlope inT = Cubic01(r0, at.t);
  if (which & 1u) out[0] = inT.value;
  if (which & 2u) out[1] = Cubic0(r1, at.t) * (kPowersOfTwo.value[at.lx] * _InvDeltaX);
  if (which & 4u) out[2] = inT.slope * (kPowersOfTwo.value[at.ly] * _InvDeltaY);
}

void CompiledCells::JetAt(const Located& at, Derivatives which, double* out) const noexcept {
  const double* b = at.a;
  const double s = at.s, t = at.t;
  double rows[4][4];  // rows[i][n]: the i-th s-derivative of row n at s
  for (int n = 0; n < 4; ++n) {
    const double r[4] = {b[n], b[4 + n], b[8 + n], b[12 + n]};
    const WithSlope row = Cubic01(r, s);
    rows[0][n] = row.value;
    rows[1][n] = row.slope;
    rows[2][n] = Cubic2(r, s);
    rows[3][n] = Cubic3(r);
  }
  const double kx = kPowersOfTwo.value[at.lx] * _InvDeltaX, ky = kPowersOfTwo.value[at.ly] * _InvDeltaY;
  const WithSlope inT = Cubic01(rows[0], t), slopeInT = Cubic01(rows[1], t), secondInT = Cubic01(rows[2], t);
  const double all[kDerivativeCount] = {inT.value,
                                        slopeInT.value * kx,
                                        inT.slope * ky,
                                        secondInT.value * (kx * kx),
                                        slopeInT.slope * (kx * ky),
                                        Cubic2(rows[0], t) * (ky * ky),
                                        Cubic0(rows[3], t) * (kx * kx * kx),
                                        secondInT.slope * (kx * kx * ky),
                                        Cubic2(rows[1], t) * (kx * ky * ky),
                                        Cubic3(rows[0]) * (ky * ky * ky)};
  for (int k = 0; k < kDerivativeCount; ++k) {
    if (which & (1u << k)) out[k] = all[k];
  }
}

void CompiledCells::evaluate(double x, double y, Derivatives which, double* out) const noexcept {
  which &= kAllDerivatives;
  Located at;
  if (!Locate(x, y, at)) {
    if (!Refuses(x, y)) return _Exact.evaluate(x, y, which, out);
    for (int k = 0; k < kDerivativeCount; ++k) {
      if (which & (1u << k)) out[k] = std::numeric_limits<double>::quiet_NaN();
    }
  } else if ((which & ~0x7u) == 0) {
    SlopesAt(at, which, out);
  } else {
    JetAt(at, which, out);
  }
}

Jet CompiledCells::jet(double x, double y) const noexcept {
  double out[kDerivativeCount];
  evaluate(x, y, kAllDerivatives, out);
  return {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]};
}

template <class Point>
void CompiledCells::EvaluateMany(std::size_t count, const OutputArrays& out, Point point) const noexcept {
  Derivatives which = 0;
  for (int k = 0; k < kDerivativeCount; ++k) which |= out[k] != nullptr ? 1u << k : 0u;
  if (which == kValueOnly) {
    for (std::size_t i = 0; i < count; ++i) out[0][i] = (*this)(point(i).first, point(i).second);
    return;
  }
  double outputs[kDerivativeCount];
  for (std::size_t i = 0; i < count; ++i) {
    evaluate(point(i).first, point(i).second, which, outputs);
    for (int k = 0; k < kDerivativeCount; ++k) {
      if (out[k] != nullptr) out[k][i] = outputs[k];
    }
  }
}

void CompiledCells::evaluate_points(const double* xs, const double* ys, std::size_t count,
                                    const OutputArrays& out) const noexcept {
  EvaluateMany(count, out, [xs, ys](std::size_t i) { return std::pair<double, double>(xs[i], ys[i]); });
}

void CompiledCells::evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                                  const OutputArrays& out) const noexcept {
  if (columns == 0) return;
  EvaluateMany(columns * rows, out, [xs, ys, columns](std::size_t i) {
    return std::pair<double, double>(xs[i % columns], ys[i / columns]);
  });
}

CompiledCells compile(const LUMCompactFunctionImp& root) { return CompiledCells(root); }

}  // namespace cf
