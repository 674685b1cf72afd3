// Second-derivative ranges sampled over the tree, and bounds of the value and first derivatives
// over boxes from a second-order expansion about the box's centre.
#include "LUMCompactFunctionImp.h"

#include <type_traits>
#include <utility>

#include "LUMMathInterval.h"
#include "PointerTreeDescent.h"
#include "SlotTable.h"

#include <type_traits>
#include <vector>

namespace {

// The order in which the ranges sample the edge and centre trees (indices of the slot table): North,
// South, West, East, Center; the corners are sampled first, by their points.
using SamplingOrder = std::index_sequence<7, 6, 4, 5, 8>;

// The range starts inverted, so the first sample inside plus or minus 1e80 replaces both ends.
constexpr double rangeStartMinimum = 1.0e80;
constexpr double rangeStartMaximum = -1.0e80;

// The two tests are independent because the first sample after a reset has to set both ends. A NaN
// fails both comparisons and leaves the range as it was.
void Widen(double sample, double& minimum, double& maximum) {
  if (sample < minimum) minimum = sample;
  if (sample > maximum) maximum = sample;
}

// Largest absolute value in the range, reached at one of its ends: [-5, -2] starts at -2, then
// takes 5 from the lower end.
double LargerMagnitude(double minimum, double maximum) {
  double bound = maximum;
  if (-minimum > bound) bound = -minimum;
  return bound;
}

// The positions that the sampling visits from a node at (x, y) of relative half-size h, in its order:
// visit(node, x, y, h) for the node itself (null for an empty root slot), which says whether to go on
// into its children; then each present child at its centre, in slot order. width and height are the
// rectangle's.
template <class Node, class Visit>
void WalkSamplingPositions(const Node* node, double x, double y, double h, double width, double height, Visit& visit) {
  if (!visit(node, x, y, h) || node == nullptr) return;
  const double ox = width * h * 0.5;
  const double oy = height * h * 0.5;
  const double childH = h * 0.5;
  const auto walk = [&](const auto* child, double cx, double cy) {
    if (child != nullptr) WalkSamplingPositions(child, cx, cy, childH, width, height, visit);
  };
  if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeU>) {
    walk(node->_West, x - ox, y);
    walk(node->_East, x + ox, y);
  } else if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeV>) {
    walk(node->_South, x, y - oy);
    walk(node->_North, x, y + oy);
  } else {
    walk(node->_West, x - ox, y);
    walk(node->_East, x + ox, y);
    walk(node->_South, x, y - oy);
    walk(node->_North, x, y + oy);
    walk(node->_SouthWest, x - ox, y - oy);
    walk(node->_SouthEast, x + ox, y - oy);
    walk(node->_NorthWest, x - ox, y + oy);
    walk(node->_NorthEast, x + ox, y + oy);
  }
}

// Pieces of the sampling stop at nodes of this relative half-size (five levels below the root slots):
// a few thousand pieces on a full tree, enough for threads to share evenly.
constexpr double kPieceHalfSize = 0.5 / 32.0;

}  // namespace

// Minima and maxima of d2/dx2, d2/dxdy and d2/dy2, in that order.
struct LUMCompactFunctionImp::SampledRanges {
  double minimum[3] = {rangeStartMinimum, rangeStartMinimum, rangeStartMinimum};
  double maximum[3] = {rangeStartMaximum, rangeStartMaximum, rangeStartMaximum};
};

// One position alone (no node) or the subtree of one node, at (x, y) of relative half-size h.
struct LUMCompactFunctionImp::SamplingPiece {
  const LUMCompactFunctionImpNodeU* u = nullptr;
  const LUMCompactFunctionImpNodeV* v = nullptr;
  const LUMCompactFunctionImpNodeUV* uv = nullptr;
  double x = 0.0, y = 0.0, h = 0.0;
};

LUMCompactFunctionImp::SampledRanges LUMCompactFunctionImp::CurrentRanges() const {
  SampledRanges ranges;
  ranges.minimum[0] = _SecondDerivX2Min, ranges.maximum[0] = _SecondDerivX2Max;
  ranges.minimum[1] = _SecondDerivXYMin, ranges.maximum[1] = _SecondDerivXYMax;
  ranges.minimum[2] = _SecondDerivY2Min, ranges.maximum[2] = _SecondDerivY2Max;
  return ranges;
}

void LUMCompactFunctionImp::SetRanges(const SampledRanges& ranges) {
  _SecondDerivX2Min = ranges.minimum[0], _SecondDerivX2Max = ranges.maximum[0];
  _SecondDerivXYMin = ranges.minimum[1], _SecondDerivXYMax = ranges.maximum[1];
  _SecondDerivY2Min = ranges.minimum[2], _SecondDerivY2Max = ranges.maximum[2];
}

void LUMCompactFunctionImp::SetBoundsFromRanges() {
  _SecondDerivX2Bound = LargerMagnitude(_SecondDerivX2Min, _SecondDerivX2Max);
  _SecondDerivXYBound = LargerMagnitude(_SecondDerivXYMin, _SecondDerivXYMax);
  _SecondDerivY2Bound = LargerMagnitude(_SecondDerivY2Min, _SecondDerivY2Max);
}

void LUMCompactFunctionImp::InitIntervalSecondDerivative() {
  _SecondDerivX2Min = _SecondDerivXYMin = _SecondDerivY2Min = rangeStartMinimum;
  _SecondDerivX2Max = _SecondDerivXYMax = _SecondDerivY2Max = rangeStartMaximum;

  InitIntervalSecondDerivative(_XMin, _YMin);
  InitIntervalSecondDerivative(_XMin, _YMax);
  InitIntervalSecondDerivative(_XMax, _YMin);
  InitIntervalSecondDerivative(_XMax, _YMax);

  // Then the edge and centre trees, in SamplingOrder.
  const double h = 0.5;
  const lum_slots::SlotAxis alongX{_XMin, (_XMin + _XMax) * 0.5, _XMax, 1.0, h};
  const lum_slots::SlotAxis alongY{_YMin, (_YMin + _YMax) * 0.5, _YMax, 1.0, h};
  lum_slots::ForEachRootSlotMemberIn(SamplingOrder{}, [&](auto slot, const lum_slots::RootSlotPlace& place) {
    const double x = alongX.Position(place.x), y = alongY.Position(place.y);
    using Node = lum_slots::MemberNode<decltype(slot)>;
    if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeU>) {
      InitIntervalSecondDerivativeNodeU(this->*slot, x, y, h);
    } else if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeV>) {
      InitIntervalSecondDerivativeNodeV(this->*slot, x, y, h);
    } else {
      InitIntervalSecondDerivativeNodeUV(this->*slot, x, y, h);
    }
  });

  SetBoundsFromRanges();
}

void LUMCompactFunctionImp::RefreshIntervalBounds(const IntervalPieceRunner& run) {
  // The pieces in the order of the full computation: the four corners, then the five root slots'
  // positions, each slot's subtree cut at kPieceHalfSize.
  std::vector<SamplingPiece> pieces;
  const auto position = [&](double x, double y) {
    SamplingPiece piece;
    piece.x = x, piece.y = y;
    pieces.push_back(piece);
  };
  position(_XMin, _YMin);
  position(_XMin, _YMax);
  position(_XMax, _YMin);
  position(_XMax, _YMax);
  auto cut = [&](const auto* node, double x, double y, double h) {
    position(x, y);
    if (node == nullptr) return false;
    if (h > kPieceHalfSize) return true;
    SamplingPiece& piece = pieces.back();
    piece.h = h;
    using Node = std::remove_cv_t<std::remove_pointer_t<decltype(node)>>;
    if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeU>)
      piece.u = node;
    else if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeV>)
      piece.v = node;
    else
      piece.uv = node;
    return false;
  };
  const double width = _XMax - _XMin;
  const double height = _YMax - _YMin;
  const double xMid = (_XMin + _XMax) * 0.5;
  const double yMid = (_YMin + _YMax) * 0.5;
  WalkSamplingPositions(_North, xMid, _YMax, 0.5, width, height, cut);
  WalkSamplingPositions(_South, xMid, _YMin, 0.5, width, height, cut);
  WalkSamplingPositions(_West, _XMin, yMid, 0.5, width, height, cut);
  WalkSamplingPositions(_East, _XMax, yMid, 0.5, width, height, cut);
  WalkSamplingPositions(_Center, xMid, yMid, 0.5, width, height, cut);

  std::vector<SampledRanges> ranges(pieces.size());
  run(pieces.size(), [&](std::size_t k) { SamplePiece(pieces[k], ranges[k]); });
  // In piece order with the sampling's own strict comparisons: each extreme is the first sample that
  // reaches it, as in the full computation.
  SampledRanges all;
  for (const SampledRanges& piece : ranges) {
    for (int d = 0; d < 3; ++d) {
      if (piece.minimum[d] < all.minimum[d]) all.minimum[d] = piece.minimum[d];
      if (piece.maximum[d] > all.maximum[d]) all.maximum[d] = piece.maximum[d];
    }
  }
  SetRanges(all);
  SetBoundsFromRanges();
}

void LUMCompactFunctionImp::SamplePiece(const SamplingPiece& piece, SampledRanges& ranges) const {
  if (piece.u != nullptr)
    SampleSubtree(piece.u, piece.x, piece.y, piece.h, ranges);
  else if (piece.v != nullptr)
    SampleSubtree(piece.v, piece.x, piece.y, piece.h, ranges);
  else if (piece.uv != nullptr)
    SampleSubtree(piece.uv, piece.x, piece.y, piece.h, ranges);
  else
    SampleAround(piece.x, piece.y, ranges);
}

template <class Node>
void LUMCompactFunctionImp::SampleSubtree(const Node* node, const double& x, const double& y, const double& h,
                                          SampledRanges& ranges) const {
  auto sample = [&](const auto*, double px, double py, double) {
    SampleAround(px, py, ranges);
    return true;
  };
  WalkSamplingPositions(node, x, y, h, _XMax - _XMin, _YMax - _YMin, sample);
}

// Samples each second derivative at the four diagonal neighbours of (x, y), 1e-5 of the width and
// height away; (x, y) itself is not evaluated.
void LUMCompactFunctionImp::InitIntervalSecondDerivative(const double& x, const double& y) {
  SampledRanges ranges = CurrentRanges();
  SampleAround(x, y, ranges);
  SetRanges(ranges);
}

void LUMCompactFunctionImp::SampleAround(const double& x, const double& y, SampledRanges& ranges) const {
  const double dx = (_XMax - _XMin) * 1e-5;
  const double dy = (_YMax - _YMin) * 1e-5;
  const double xs[4] = {x - dx, x - dx, x + dx, x + dx};
  const double ys[4] = {y - dy, y + dy, y - dy, y + dy};
  // The three second derivatives at each point, each the bits of its own evaluator; the two points
  // of each side share one descent.
  using Samples = lum_descent::Sums<lum_descent::kSecondOrderOutputs>;
  Samples sides[2][2];
  for (int side = 0; side < 2; ++side) {
    const double sideXs[2] = {xs[2 * side], xs[2 * side + 1]}, sideYs[2] = {ys[2 * side], ys[2 * side + 1]};
    if (_Valid == 0) {
      sides[side][0] = sides[side][1] = Samples::Filled(0.0);
      continue;
    }
    LUMCompactFunctionImpEvaluation::EvaluatePair<lum_descent::kSecondOrderOutputs>(*this, sideXs, sideYs, sides[side]);
  }
  const auto sample = [&](int i) -> const Samples& { return sides[i / 2][i % 2]; };
  for (int i = 0; i < 4; ++i) Widen(sample(i).Get(3), ranges.minimum[0], ranges.maximum[0]);
  for (int i = 0; i < 4; ++i) Widen(sample(i).Get(4), ranges.minimum[1], ranges.maximum[1]);
  for (int i = 0; i < 4; ++i) Widen(sample(i).Get(5), ranges.minimum[2], ranges.maximum[2]);
}

void LUMCompactFunctionImp::InitIntervalSecondDerivativeNodeU(LUMCompactFunctionImpNodeU* node, const double& x,
                                                              const double& y, const double& h) {
  SampledRanges ranges = CurrentRanges();
  SampleSubtree<LUMCompactFunctionImpNodeU>(node, x, y, h, ranges);
  SetRanges(ranges);
}

void LUMCompactFunctionImp::InitIntervalSecondDerivativeNodeV(LUMCompactFunctionImpNodeV* node, const double& x,
                                                              const double& y, const double& h) {
  SampledRanges ranges = CurrentRanges();
  SampleSubtree<LUMCompactFunctionImpNodeV>(node, x, y, h, ranges);
  SetRanges(ranges);
}

void LUMCompactFunctionImp::InitIntervalSecondDerivativeNodeUV(LUMCompactFunctionImpNodeUV* node, const double& x,
                                                               const double& y, const double& h) {
  SampledRanges ranges = CurrentRanges();
  SampleSubtree<LUMCompactFunctionImpNodeUV>(node, x, y, h, ranges);
  SetRanges(ranges);
}

void LUMCompactFunctionImp::Eval(const LUMMathInterval& x, const LUMMathInterval& y, long option,
                                 LUMMathInterval* value, LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2,
                                 LUMMathInterval* dXY, LUMMathInterval* dY2) const {
  const double cx = (x._Low + x._High) * 0.5;
  const double rx = (x._High - x._Low) * 0.5;
  const double cy = (y._Low + y._High) * 0.5;
  const double ry = (y._High - y._Low) * 0.5;
  // The centre's value (when asked for) and first derivatives in one descent, each the bits of its
  // own evaluator.
  const bool valueWanted = (option & 0x10) && value != nullptr;
  double centre[3] = {0.0, 0.0, 0.0};
  if (_Valid != 0) {
    lum_descent::EvaluateSelected(true, valueWanted ? 0x7u : 0x6u, centre, [&](auto mask) {
      return LUMCompactFunctionImpEvaluation::Evaluate<decltype(mask)::value>(*this, cx, cy);
    });
  }
  const double fx = centre[1];
  const double fy = centre[2];

  if (valueWanted) {
    const double f0 = centre[0];
    double qLow = f0;
    if (_SecondDerivX2Min < 0.0) qLow = qLow + 0.5 * rx * rx * _SecondDerivX2Min;
    if (_SecondDerivY2Min < 0.0) qLow = qLow + 0.5 * ry * ry * _SecondDerivY2Min;
    double qHigh = f0;
    if (_SecondDerivX2Max > 0.0) qHigh = qHigh + 0.5 * rx * rx * _SecondDerivX2Max;
    if (_SecondDerivY2Max > 0.0) qHigh = qHigh + 0.5 * ry * ry * _SecondDerivY2Max;

    // Linear and cross terms at the four corners of the box, by sign pair (sx, sy).
    const double signs[4][2] = {{1.0, 1.0}, {1.0, -1.0}, {-1.0, 1.0}, {-1.0, -1.0}};
    double lLow = 0.0;
    double lHigh = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double sx = signs[k][0];
      const double sy = signs[k][1];
      const double linear = sx * fx * rx + sy * fy * ry;
      const bool sameSigns = sx * sy > 0.0;
      const double crossMin = sameSigns ? _SecondDerivXYMin : -_SecondDerivXYMax;
      const double crossMax = sameSigns ? _SecondDerivXYMax : -_SecondDerivXYMin;
      const double low = crossMin < 0.0 ? linear + rx * ry * crossMin : linear;
      const double high = crossMax > 0.0 ? linear + rx * ry * crossMax : linear;
      if (k == 0 || low < lLow) lLow = low;
      if (k == 0 || high > lHigh) lHigh = high;
    }
    value->_Low = qLow + lLow;
    value->_High = qHigh + lHigh;
  }

  if (option & 0x20) {
    if (dX != nullptr) {
      const double d = rx * _SecondDerivX2Bound + ry * _SecondDerivXYBound;
      dX->_Low = fx - d;
      dX->_High = fx + d;
    }
    if (dY != nullptr) {
      const double d = rx * _SecondDerivXYBound + ry * _SecondDerivY2Bound;
      dY->_Low = fy - d;
      dY->_High = fy + d;
    }
  }

  if (option & 0x40) {
    if (dX2 != nullptr) *dX2 = LUMMathInterval(_SecondDerivX2Min, _SecondDerivX2Max);
    if (dXY != nullptr) *dXY = LUMMathInterval(_SecondDerivXYMin, _SecondDerivXYMax);
    if (dY2 != nullptr) *dY2 = LUMMathInterval(_SecondDerivY2Min, _SecondDerivY2Max);
  }
}
