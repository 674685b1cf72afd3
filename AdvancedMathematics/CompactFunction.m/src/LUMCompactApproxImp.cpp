#include "LUMCompactApproxImp.h"

#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "LUMMathFunctionXY.h"
#include "SiblingSampling.h"
#include "SlotTable.h"

namespace {

// Refinement stops three negligible levels in a row below the last significant node, and twelve
// levels below a root slot.
constexpr short negligibleLevelLimit = 2;
constexpr short depthLimit = 12;

// The largest magnitudes of the value and the derivative basis functions on [-1, 1] are 1 and 4/27
// (the latter at |t| = 1/3); a twist term is bounded by their product.
constexpr double slopeWeight = 0.14814814814814814;  // 4/27
constexpr double twistWeight = 0.02194787379972565;  // 16/729

double Magnitude(double coefficient) { return coefficient > 0.0 ? coefficient : -coefficient; }

using lum_sampling::Path;
using lum_sampling::RootValues;
using lum_sampling::SiblingSamples;
using lum_sampling::Step;

// The steps from a node to its children, by side.
constexpr Step toWest{true, false, true, false}, toEast{true, false, false, false};
constexpr Step toSouth{false, true, false, true}, toNorth{false, true, false, false};
constexpr Step toSouthWest{true, true, true, true}, toSouthEast{true, true, false, true};
constexpr Step toNorthWest{true, true, true, false}, toNorthEast{true, true, false, false};

// The paths of the root slots' nodes: the descent's x coordinate starts at the South, North and
// Center nodes, its y coordinate at the West, East and Center nodes; no step above them.
const Path rootSlotPath{};

// The order in which the root's slots are filled (indices of the slot table): the corners, then South,
// North, West, East and Center.
using FillOrder = std::index_sequence<0, 1, 2, 3, 6, 7, 4, 5, 8>;

template <class Node>
void Discard(Node*& slot) {
  delete slot;
  slot = nullptr;
}

}  // namespace

LUMCompactApproxImp::LUMCompactApproxImp() : _Result(nullptr), _Function(nullptr), _Tolerance(0.0) {}

LUMCompactApproxImp& LUMCompactApproxImp::operator=(const LUMCompactApproxImp& other) {
  _Result = other._Result;
  _Function = other._Function;
  _Tolerance = other._Tolerance;
  _Report = other._Report;
  _StopAtUnstorable = other._StopAtUnstorable;
  return *this;
}

LUMCompactApproxImp::~LUMCompactApproxImp() {
  _Result = nullptr;
  _Function = nullptr;
}

LUMCompactFunctionImp* LUMCompactApproxImp::Run(const double& xmin, const double& xmax, const double& ymin,
                                                const double& ymax, const LUMMathFunctionXY* f, double tolerance,
                                                double) {
  _Result = nullptr;
  _Function = f;
  _Report = cf::ApproxReport();
  if (f == nullptr) return nullptr;
  const double dx = xmax - xmin;
  const double dy = ymax - ymin;
  // Owned here until it is complete, so that a host function that throws, or a stop, frees it.
  std::unique_ptr<LUMCompactFunctionImp> built(new (std::nothrow)
                                                   LUMCompactFunctionImp(xmin, xmax, ymin, ymax, 0.5 * tolerance));
  // The root checks the widths (above 1e-20) and the quantum itself.
  if (built == nullptr || built->_Valid == 0) return nullptr;
  _Tolerance = tolerance;
  _Result = built.get();

  // Every call below sees the slots filled before it, in FillOrder: the corners first, then the edge
  // trees, whose terms change the residuals of the center tree.
  LUMCompactFunctionImp& root = *_Result;
  const double halfX = dx / 2.0;
  const double halfY = dy / 2.0;
  const lum_slots::SlotAxis alongX{xmin, xmin + halfX, xmax, dx, halfX}, alongY{ymin, ymin + halfY, ymax, dy, halfY};
  try {
    lum_slots::ForEachRootSlotMemberIn(FillOrder{}, [&](auto slot, const lum_slots::RootSlotPlace& place) {
      const double x = alongX.Position(place.x), y = alongY.Position(place.y);
      const double hx = alongX.HalfExtent(place.x), hy = alongY.HalfExtent(place.y);
      using Node = lum_slots::MemberNode<decltype(slot)>;
      if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNode>) {
        root.*slot = ApproxNode(x, y, hx, hy);
      } else if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeU>) {
        ApproxNodeU(root.*slot, x, y, hx, hy, 0, 0);
      } else if constexpr (std::is_same_v<Node, LUMCompactFunctionImpNodeV>) {
        ApproxNodeV(root.*slot, x, y, hx, hy, 0, 0);
      } else {
        ApproxNodeUV(root.*slot, x, y, hx, hy, 0, 0);
      }
    });
  } catch (...) {
    _Result = nullptr;
    throw;
  }
  if (Stopped()) {
    _Result = nullptr;
    return nullptr;
  }
  root.InitIntervalSecondDerivative();
  return built.release();
}

LUMCompactFunctionImpNode* LUMCompactApproxImp::ApproxNode(const double& x, const double& y, const double& hx,
                                                           const double& hy) {
  if (_Function == nullptr || Stopped()) return nullptr;
  const double value = _Function->Eval(x, y);
  const double dX = _Function->EvalFirstDerivX(x, y);
  const double dY = _Function->EvalFirstDerivY(x, y);
  const double dXY = _Function->EvalSecondDerivXY(x, y);
  if (StopOnNonFinite(x, y, {value, dX, dY, dXY})) return nullptr;
  double coefficients[2][2];
  coefficients[0][0] = value;
  coefficients[0][1] = dX * hx;
  coefficients[1][0] = dY * hy;
  coefficients[1][1] = dXY * hx * hy;
  if (StopOnUnstorable(x, y, coefficients)) return nullptr;
  LUMCompactFunctionImpNode* node = new (std::nothrow) LUMCompactFunctionImpNode(coefficients);
  if (node == nullptr) ++_Report.missingNodes;
  return node;
}

// The refinement trees below the root slots: each node sampled against the root as built so far,
// its children in groups of siblings. Its steps take the sampling's types (SiblingSampling.h).
struct LUMCompactApproxImp::Refinement {
  template <class Node>
  static bool SampleResidual(LUMCompactApproxImp& engine, Node*& slot, const double& x, const double& y,
                             const double& hx, const double& hy, const RootValues& root);
  static bool UpdateCounts(const LUMCompactApproxImp& engine, LUMCompactFunctionImpNode* node, short& count,
                           short& depth);
  template <class Node>
  static bool BeginNode(LUMCompactApproxImp& engine, Node*& slot, const double& x, const double& y, const double& hx,
                        const double& hy, short& count, short& depth, const RootValues& root);

  // One refinement node and its subtree, given the root's sample at (x, y) and the node's path from
  // its root slot.
  static void RefineU(LUMCompactApproxImp& engine, LUMCompactFunctionImpNodeU*& slot, const double& x, const double& y,
                      const double& hx, const double& hy, short count, short depth, const RootValues& root,
                      const Path& path);
  static void RefineV(LUMCompactApproxImp& engine, LUMCompactFunctionImpNodeV*& slot, const double& x, const double& y,
                      const double& hx, const double& hy, short count, short depth, const RootValues& root,
                      const Path& path);
  static void RefineUV(LUMCompactApproxImp& engine, LUMCompactFunctionImpNodeUV*& slot, const double& x,
                       const double& y, const double& hx, const double& hy, short count, short depth,
                       const RootValues& root, const Path& path);
};

// Stores in the slot a node holding the residual of f against the root's sample at (x, y), the
// slot being empty. False when nothing was stored.
template <class Node>
bool LUMCompactApproxImp::Refinement::SampleResidual(LUMCompactApproxImp& engine, Node*& slot, const double& x,
                                                     const double& y, const double& hx, const double& hy,
                                                     const RootValues& root) {
  slot = nullptr;
  if (engine._Function == nullptr || engine._Result == nullptr) return false;
  const double value = engine._Function->Eval(x, y);
  const double dX = engine._Function->EvalFirstDerivX(x, y);
  const double dY = engine._Function->EvalFirstDerivY(x, y);
  const double dXY = engine._Function->EvalSecondDerivXY(x, y);
  if (engine.StopOnNonFinite(x, y, {value, dX, dY, dXY})) return false;
  double coefficients[2][2];
  coefficients[0][0] = value - root.value;
  coefficients[0][1] = (dX - root.dX) * hx;
  coefficients[1][0] = (dY - root.dY) * hy;
  coefficients[1][1] = (dXY - root.dXY) * hx * hy;
  slot = new (std::nothrow) Node(coefficients);
  return slot != nullptr;
}

// Advances the two counts past the node; false when the node is too deep or ends a third negligible
// level in a row, so that it must go without its children being sampled.
bool LUMCompactApproxImp::Refinement::UpdateCounts(const LUMCompactApproxImp& engine, LUMCompactFunctionImpNode* node,
                                                   short& count, short& depth) {
  const bool significant = engine.GetC0Weight(node) >= 0.5 * engine._Tolerance;
  count = significant ? static_cast<short>(0) : static_cast<short>(count + 1);
  depth = static_cast<short>(depth + 1);
  return count <= negligibleLevelLimit && depth <= depthLimit;
}

// The steps every refinement kind takes before its children: sample the node, attach it, advance the
// counts, and discard it again when it may not have children. True when its children are to be sampled.
// A node that may have children and is significant stays in the tree whatever they give.
template <class Node>
bool LUMCompactApproxImp::Refinement::BeginNode(LUMCompactApproxImp& engine, Node*& slot, const double& x,
                                                const double& y, const double& hx, const double& hy, short& count,
                                                short& depth, const RootValues& root) {
  if (engine.Stopped()) {
    slot = nullptr;
    return false;
  }
  if (!SampleResidual(engine, slot, x, y, hx, hy, root)) {
    if (!engine.Stopped()) ++engine._Report.missingNodes;
    return false;
  }
  if (UpdateCounts(engine, slot, count, depth) && !engine.StopOnUnstorable(x, y, slot->_Coefficients)) return true;
  if (depth > depthLimit && count == 0) engine.NoteDepthLimited(x, y, engine.GetC0Weight(slot));
  Discard(slot);
  return false;
}

// The root slots' trees: each slot's node is sampled on its own, as the descents at the later
// slots' positions reach the earlier slots' trees (with terms that vanish there, but are added).
void LUMCompactApproxImp::ApproxNodeU(LUMCompactFunctionImpNodeU*& slot, const double& x, const double& y,
                                      const double& hx, const double& hy, short count, short depth) {
  slot = nullptr;
  Refinement::RefineU(*this, slot, x, y, hx, hy, count, depth, lum_sampling::SampleRoot(_Result, x, y), rootSlotPath);
}

void LUMCompactApproxImp::ApproxNodeV(LUMCompactFunctionImpNodeV*& slot, const double& x, const double& y,
                                      const double& hx, const double& hy, short count, short depth) {
  slot = nullptr;
  Refinement::RefineV(*this, slot, x, y, hx, hy, count, depth, lum_sampling::SampleRoot(_Result, x, y), rootSlotPath);
}

void LUMCompactApproxImp::ApproxNodeUV(LUMCompactFunctionImpNodeUV*& slot, const double& x, const double& y,
                                       const double& hx, const double& hy, short count, short depth) {
  slot = nullptr;
  Refinement::RefineUV(*this, slot, x, y, hx, hy, count, depth, lum_sampling::SampleRoot(_Result, x, y), rootSlotPath);
}

// The children of a node are sampled in groups of siblings (SiblingSampling.h), each group while its
// members' slots are all still empty.
void LUMCompactApproxImp::Refinement::RefineU(LUMCompactApproxImp& engine, LUMCompactFunctionImpNodeU*& slot,
                                              const double& x, const double& y, const double& hx, const double& hy,
                                              short count, short depth, const RootValues& root, const Path& path) {
  if (!BeginNode(engine, slot, x, y, hx, hy, count, depth, root)) return;
  const double halfX = hx / 2.0;
  const double xs[2] = {x - halfX, x + halfX}, ys[2] = {y, y};
  const SiblingSamples<2> halves(*engine._Result, path, {toWest, toEast}, xs, ys);
  RefineU(engine, slot->_West, xs[0], y, halfX, hy, count, depth, halves.Get(0, true), path.Then(toWest));
  RefineU(engine, slot->_East, xs[1], y, halfX, hy, count, depth, halves.Get(1, slot->_West == nullptr),
          path.Then(toEast));
  if (slot->_West == nullptr && slot->_East == nullptr && count > 0) Discard(slot);
}

void LUMCompactApproxImp::Refinement::RefineV(LUMCompactApproxImp& engine, LUMCompactFunctionImpNodeV*& slot,
                                              const double& x, const double& y, const double& hx, const double& hy,
                                              short count, short depth, const RootValues& root, const Path& path) {
  if (!BeginNode(engine, slot, x, y, hx, hy, count, depth, root)) return;
  const double halfY = hy / 2.0;
  const double xs[2] = {x, x}, ys[2] = {y - halfY, y + halfY};
  const SiblingSamples<2> halves(*engine._Result, path, {toSouth, toNorth}, xs, ys);
  RefineV(engine, slot->_South, x, ys[0], hx, halfY, count, depth, halves.Get(0, true), path.Then(toSouth));
  RefineV(engine, slot->_North, x, ys[1], hx, halfY, count, depth, halves.Get(1, slot->_South == nullptr),
          path.Then(toNorth));
  if (slot->_South == nullptr && slot->_North == nullptr && count > 0) Discard(slot);
}

// The halves first, then the quadrants: the halves' terms reach into the quadrants' residuals, and
// the V halves' into the U halves' (on the centre line, a U half's position takes a V half).
void LUMCompactApproxImp::Refinement::RefineUV(LUMCompactApproxImp& engine, LUMCompactFunctionImpNodeUV*& slot,
                                               const double& x, const double& y, const double& hx, const double& hy,
                                               short count, short depth, const RootValues& root, const Path& path) {
  if (!BeginNode(engine, slot, x, y, hx, hy, count, depth, root)) return;
  const double halfX = hx / 2.0;
  const double halfY = hy / 2.0;
  const double west = x - halfX, east = x + halfX, south = y - halfY, north = y + halfY;
  {
    const double xs[2] = {x, x}, ys[2] = {south, north};
    const SiblingSamples<2> halves(*engine._Result, path, {toSouth, toNorth}, xs, ys);
    RefineV(engine, slot->_South, x, south, hx, halfY, count, depth, halves.Get(0, true), path.Then(toSouth));
    RefineV(engine, slot->_North, x, north, hx, halfY, count, depth, halves.Get(1, slot->_South == nullptr),
            path.Then(toNorth));
  }
  {
    const double xs[2] = {west, east}, ys[2] = {y, y};
    const SiblingSamples<2> halves(*engine._Result, path, {toWest, toEast}, xs, ys);
    RefineU(engine, slot->_West, west, y, halfX, hy, count, depth, halves.Get(0, true), path.Then(toWest));
    RefineU(engine, slot->_East, east, y, halfX, hy, count, depth, halves.Get(1, slot->_West == nullptr),
            path.Then(toEast));
  }
  const double xs[4] = {west, east, west, east}, ys[4] = {south, south, north, north};
  const SiblingSamples<4> quadrants(*engine._Result, path, {toSouthWest, toSouthEast, toNorthWest, toNorthEast}, xs,
                                    ys);
  RefineUV(engine, slot->_SouthWest, west, south, halfX, halfY, count, depth, quadrants.Get(0, true),
           path.Then(toSouthWest));
  RefineUV(engine, slot->_SouthEast, east, south, halfX, halfY, count, depth,
           quadrants.Get(1, slot->_SouthWest == nullptr), path.Then(toSouthEast));
  const bool southEmpty = slot->_SouthWest == nullptr && slot->_SouthEast == nullptr;
  RefineUV(engine, slot->_NorthWest, west, north, halfX, halfY, count, depth, quadrants.Get(2, southEmpty),
           path.Then(toNorthWest));
  RefineUV(engine, slot->_NorthEast, east, north, halfX, halfY, count, depth,
           quadrants.Get(3, southEmpty && slot->_NorthWest == nullptr), path.Then(toNorthEast));
  const bool childless = slot->_West == nullptr && slot->_East == nullptr && slot->_South == nullptr &&
                         slot->_North == nullptr && slot->_SouthWest == nullptr && slot->_SouthEast == nullptr &&
                         slot->_NorthWest == nullptr && slot->_NorthEast == nullptr;
  if (childless && count > 0) Discard(slot);
}

double LUMCompactApproxImp::GetC0Weight(LUMCompactFunctionImpNode* node) const {
  if (node == nullptr) return 0.0;
  const double(&c)[2][2] = node->_Coefficients;
  return Magnitude(c[0][0]) + slopeWeight * (Magnitude(c[0][1]) + Magnitude(c[1][0])) +
         twistWeight * Magnitude(c[1][1]);
}

void LUMCompactApproxImp::NoteDepthLimited(const double& x, const double& y, double weight) {
  if (_Report.depthLimitedNodes++ == 0 || weight > _Report.depthLimitWeight) {
    _Report.depthLimitX = x;
    _Report.depthLimitY = y;
    _Report.depthLimitWeight = weight;
  }
}

bool LUMCompactApproxImp::StopOnNonFinite(const double& x, const double& y, const double (&samples)[4]) {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(samples[i])) {
      _Report = {cf::ApproxOutcome::nonFiniteSample, x, y, static_cast<cf::SampledOutput>(i), samples[i]};
      return true;
    }
  }
  return false;
}

// The writers' own test: a coefficient whose code is longer than the bit stream's length field can say.
bool LUMCompactApproxImp::StopOnUnstorable(const double& x, const double& y, const double (&coefficients)[2][2]) {
  if (!_StopAtUnstorable) return false;
  for (int i = 0; i < 4; ++i) {
    const double& coefficient = coefficients[i / 2][i % 2];
    unsigned int code;
    unsigned char sign;
    if (_Result->Compress(coefficient, code, sign) > LUMCompactFunctionImp::kLargestStreamBitLength) {
      _Report = {cf::ApproxOutcome::coefficientTooLarge, x, y, static_cast<cf::SampledOutput>(i), coefficient};
      return true;
    }
  }
  return false;
}
