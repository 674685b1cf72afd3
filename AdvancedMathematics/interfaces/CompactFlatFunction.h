#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CompactEvaluation.h"
#include "CompactExport.h"

class LUMCompactFunctionImp;
namespace lum_descent {
struct FlatAccess;
}

namespace cf {

// Where a batch writes each output: entry k receives Derivative k for every point, or is null when
// that output is not wanted.
using OutputArrays = std::array<double*, kDerivativeCount>;

// An immutable copy of a compact function laid out for evaluation: the nodes of the nine trees in
// one array, each with its coefficients and 32-bit indices of its children. It keeps nothing of the
// root it was made from, never changes after construction, and so may be evaluated from any number
// of threads at once. Every output equals, bit for bit, the root's own evaluator of that derivative:
// 0.0 when the root was not valid, NaN for a NaN coordinate, and outside the rectangle the terms'
// cubic pieces continued.
class LUM_COMPACT_EXPORT FlatFunction {
 public:
  // Copies root's rectangle and trees. Throws std::bad_alloc when memory runs out and
  // std::length_error when the trees hold more nodes than 32-bit links can reach (2^29).
  explicit FlatFunction(const LUMCompactFunctionImp& root);
  FlatFunction(const FlatFunction& other);
  FlatFunction(FlatFunction&& other) noexcept;
  FlatFunction& operator=(const FlatFunction& other);
  FlatFunction& operator=(FlatFunction&& other) noexcept;
  ~FlatFunction();

  bool valid() const noexcept { return _Valid; }
  // The nodes of the nine trees, corners included.
  std::size_t node_count() const noexcept { return _Nodes.size(); }

  double operator()(double x, double y) const noexcept;
  Jet jet(double x, double y) const noexcept;
  // The selected outputs at (x, y), out[k] receiving Derivative k; the other entries are left alone.
  void evaluate(double x, double y, Derivatives which, double* out) const noexcept;

  // The points (xs[i], ys[i]), i < count: out[k][i] receives Derivative k at point i for every
  // non-null out[k]. The points are evaluated in an order that follows the trees (nearby points one
  // after the other), each result written at its point's place. Throws std::bad_alloc when the
  // working memory for that order cannot be had; nothing is written then.
  void evaluate_points(const double* xs, const double* ys, std::size_t count, const OutputArrays& out) const;
  // evaluate_points orders the points this many at a time (an OrderedBlock each): a batch cut into
  // parts of a multiple of this size, each evaluated on its own, is evaluated in the same order.
  static constexpr std::size_t kOrderedPoints = std::size_t{1} << 16;
  // The grid of the points (xs[i], ys[j]), i < columns, j < rows: out[k][j * columns + i] receives
  // Derivative k there. The grid is evaluated tile by tile.
  void evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                     const OutputArrays& out) const noexcept;

 private:
  friend struct lum_descent::FlatAccess;

  // One node, a cache line of its own: its coefficients in the order of the node classes, then the
  // links to its children in the slot order of its kind (NodeU: West, East; NodeV: South, North;
  // NodeUV: West, East, South, North, SouthWest, SouthEast, NorthWest, NorthEast), kNoNode for an
  // empty slot. A link is the node's offset in the array in units of kLinkUnit bytes, so that a
  // descent reaches a child by one scaled addition, which the machine's addressing does for free.
  struct alignas(64) Node {
    double coefficients[2][2];
    std::uint32_t children[8];
  };
  static constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
  static constexpr std::size_t kLinkUnit = 8;

  std::vector<Node> _Nodes;
  // The nine root slots in the order SouthWest, SouthEast, NorthWest, NorthEast, West, East, South,
  // North, Center.
  std::uint32_t _Slots[9];
  double _XMin, _YMin, _InvDeltaX, _InvDeltaY;
  bool _Valid;
};

// Up to FlatFunction::kOrderedPoints points of a batch put in the order that follows f's trees, so that
// runs of the ordered points can be evaluated separately: the outputs of every point are those of
// FlatFunction::evaluate_points, bit for bit, however the runs are cut. Disjoint runs of one ordering
// may be evaluated at the same time from different threads; ordering again needs that none is.
//
//   cf::OrderedBlock block(flat, out, count);
//   block.order(xs, ys, 0, count);
//   block.evaluate(0, count / 2);
//   block.evaluate(count / 2, count);
class LUM_COMPACT_EXPORT OrderedBlock {
 public:
  // Working memory for up to `capacity` (at most kOrderedPoints) points whose outputs out[k][i]
  // receive Derivative k for point i of the batch, for every non-null out[k]. f and the arrays of out
  // must outlive the block. Throws std::bad_alloc when the memory cannot be had.
  OrderedBlock(const FlatFunction& f, const OutputArrays& out, std::size_t capacity);
  OrderedBlock(const OrderedBlock&) = delete;
  OrderedBlock& operator=(const OrderedBlock&) = delete;

  // Orders the points (xs[i], ys[i]), first <= i < first + count, count <= capacity; the arrays must
  // stay unchanged while the ordering is evaluated.
  void order(const double* xs, const double* ys, std::size_t first, std::size_t count) noexcept;
  // The points of the last ordering.
  std::size_t size() const noexcept { return _Count; }
  // Evaluates the ordered points at positions begin <= p < end <= size() and writes their outputs at
  // their places in out.
  void evaluate(std::size_t begin, std::size_t end) noexcept;

 private:
  const FlatFunction& _F;
  OutputArrays _Out;
  std::size_t _First = 0;
  std::size_t _Count = 0;
  // The points' keys in the tree order and the indices in the block that a stable sort moves through.
  std::vector<std::uint32_t> _Keys, _Scratch, _Order;
  // Coordinates in tree order, and each output's results in tree order, one array after the other.
  std::vector<double> _X, _Y, _Results;
  OutputArrays _Sorted{};
};

}  // namespace cf
