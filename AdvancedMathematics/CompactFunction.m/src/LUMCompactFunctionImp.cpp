#include "LUMCompactFunctionImp.h"

#include <cfloat>
#include <memory>

#include "PointerTreeDescent.h"
#include "SlotTable.h"
#include "SubtreeEvaluators.h"

namespace {

// A copy of the subtree at node (null for none), its children in slot order.
template <class Node>
Node* CloneTree(const Node* node) {
  if (node == nullptr) return nullptr;
  std::unique_ptr<Node> copy(new Node(node->_Coefficients));
  lum_slots::ForEachChildMember<Node>([&](auto member) { copy.get()->*member = CloneTree(node->*member); });
  return copy.release();
}

// Takes ownership of node and deletes what the slot held. Setting the node a slot already holds
// must change nothing, because the delete would leave the slot pointing at freed memory.
template <class Node>
void Replace(Node*& slot, Node* node) {
  if (slot == node) return;
  delete slot;
  slot = node;
}

// A width above 1e-20 and finite (so both its bounds are finite too); NaN fails.
bool UsableWidth(double width) { return width > 1e-20 && width <= DBL_MAX; }

// A quantum above 0 of which 2^31, the most a stored code holds, is finite; NaN fails.
bool UsableQuantum(double quantum) { return quantum > 0.0 && quantum * 2147483648.0 <= DBL_MAX; }

// Ranges meaning "nothing sampled yet": every box is bounded by the widest finite numbers.
constexpr double unknownMinimum = -DBL_MAX;
constexpr double unknownMaximum = DBL_MAX;

}  // namespace

LUMCompactFunctionImp::LUMCompactFunctionImp() : LUMCompactFunctionImp(0.0, 0.0, 0.0, 0.0, 0.0) {}

// The owner count starts at 0: whoever keeps the root must call AddRef. The slots start empty and
// the ranges unknown, and InitDomaine in the body settles _Valid and the inverse widths.
LUMCompactFunctionImp::LUMCompactFunctionImp(const double& xMin, const double& xMax, const double& yMin,
                                             const double& yMax, const double& quantum)
    : _Quantum(quantum),
      _XMin(xMin),
      _XMax(xMax),
      _YMin(yMin),
      _YMax(yMax),
      _InvDeltaX(1.0),
      _InvDeltaY(1.0),
      _SouthWest(nullptr),
      _SouthEast(nullptr),
      _NorthWest(nullptr),
      _NorthEast(nullptr),
      _West(nullptr),
      _East(nullptr),
      _South(nullptr),
      _North(nullptr),
      _Center(nullptr),
      _RefCount(0),
      _Valid(0),
      _SecondDerivX2Min(unknownMinimum),
      _SecondDerivX2Max(unknownMaximum),
      _SecondDerivXYMin(unknownMinimum),
      _SecondDerivXYMax(unknownMaximum),
      _SecondDerivY2Min(unknownMinimum),
      _SecondDerivY2Max(unknownMaximum),
      _SecondDerivX2Bound(unknownMaximum),
      _SecondDerivXYBound(unknownMaximum),
      _SecondDerivY2Bound(unknownMaximum) {
  InitDomaine();
}

// The delegated constructor has finished before CopyFrom runs, so the destructor still runs if the
// copying throws.
LUMCompactFunctionImp::LUMCompactFunctionImp(const LUMCompactFunctionImp& other) : LUMCompactFunctionImp() {
  CopyFrom(other);
}

LUMCompactFunctionImp& LUMCompactFunctionImp::operator=(const LUMCompactFunctionImp& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

LUMCompactFunctionImp::~LUMCompactFunctionImp() { ResetAll(); }

// Copies every value field and duplicates the trees; the owner count stays this root's own.
void LUMCompactFunctionImp::CopyFrom(const LUMCompactFunctionImp& other) {
  // The trees are duplicated first, so that a failed allocation leaves this root as it was.
  LUMCompactFunctionImp trees;
  lum_slots::ForEachRootSlotPair(trees, other,
                                 [](auto*& slot, const auto* node, const auto&) { slot = CloneTree(node); });

  ResetAll();
  _Quantum = other._Quantum;
  _XMin = other._XMin;
  _XMax = other._XMax;
  _YMin = other._YMin;
  _YMax = other._YMax;
  _InvDeltaX = other._InvDeltaX;
  _InvDeltaY = other._InvDeltaY;
  lum_slots::ForEachRootSlotPair(*this, trees, [](auto*& slot, auto*& tree, const auto&) {
    slot = tree;
    tree = nullptr;
  });
  _Valid = other._Valid;
  _SecondDerivX2Min = other._SecondDerivX2Min;
  _SecondDerivX2Max = other._SecondDerivX2Max;
  _SecondDerivXYMin = other._SecondDerivXYMin;
  _SecondDerivXYMax = other._SecondDerivXYMax;
  _SecondDerivY2Min = other._SecondDerivY2Min;
  _SecondDerivY2Max = other._SecondDerivY2Max;
  _SecondDerivX2Bound = other._SecondDerivX2Bound;
  _SecondDerivXYBound = other._SecondDerivXYBound;
  _SecondDerivY2Bound = other._SecondDerivY2Bound;
}

void LUMCompactFunctionImp::AddRef() { ++_RefCount; }

// Deletes the root when the last owner leaves: a count of 2 drops to 1 and the root stays, 1 drops
// to 0 and it goes. A count still at 0 drops to -1 and also deletes, so a root handed to this
// method must come from new and must not be used by the caller afterwards.
void LUMCompactFunctionImp::Release() {
  --_RefCount;
  if (_RefCount <= 0) delete this;
}

void LUMCompactFunctionImp::GetXYMinMaxQuantum(double& xMin, double& xMax, double& yMin, double& yMax,
                                               double& quantum) const {
  xMin = _XMin;
  xMax = _XMax;
  yMin = _YMin;
  yMax = _YMax;
  quantum = _Quantum;
}

// Each setter takes ownership of its node and deletes the previous one; null empties the slot. The
// root's west and east sides hold V trees and its south and north sides U trees, the reverse of
// the side slots inside a UV node.
void LUMCompactFunctionImp::SetSouthWest(LUMCompactFunctionImpNode* node) { ReplaceSlot(_SouthWest, node); }
void LUMCompactFunctionImp::SetSouthEast(LUMCompactFunctionImpNode* node) { ReplaceSlot(_SouthEast, node); }
void LUMCompactFunctionImp::SetNorthWest(LUMCompactFunctionImpNode* node) { ReplaceSlot(_NorthWest, node); }
void LUMCompactFunctionImp::SetNorthEast(LUMCompactFunctionImpNode* node) { ReplaceSlot(_NorthEast, node); }
void LUMCompactFunctionImp::SetWest(LUMCompactFunctionImpNodeV* node) { ReplaceSlot(_West, node); }
void LUMCompactFunctionImp::SetEast(LUMCompactFunctionImpNodeV* node) { ReplaceSlot(_East, node); }
void LUMCompactFunctionImp::SetSouth(LUMCompactFunctionImpNodeU* node) { ReplaceSlot(_South, node); }
void LUMCompactFunctionImp::SetNorth(LUMCompactFunctionImpNodeU* node) { ReplaceSlot(_North, node); }
void LUMCompactFunctionImp::SetCenter(LUMCompactFunctionImpNodeUV* node) { ReplaceSlot(_Center, node); }

// The sampled ranges belong to the tree they were sampled from: a new node makes them unknown again.
template <class Node>
void LUMCompactFunctionImp::ReplaceSlot(Node*& slot, Node* node) {
  // The ranges are forgotten even when the same node is set again, which covers a caller that
  // changed the node's contents in place.
  Replace(slot, node);
  ForgetIntervalBounds();
}

void LUMCompactFunctionImp::ForgetIntervalBounds() {
  _SecondDerivX2Min = _SecondDerivXYMin = _SecondDerivY2Min = unknownMinimum;
  _SecondDerivX2Max = _SecondDerivXYMax = _SecondDerivY2Max = unknownMaximum;
  _SecondDerivX2Bound = _SecondDerivXYBound = _SecondDerivY2Bound = unknownMaximum;
}

// Needed after the setters when real ranges are wanted, since each setter call puts them back to
// the widest finite numbers.
void LUMCompactFunctionImp::RefreshIntervalBounds() { InitIntervalSecondDerivative(); }

// Derives the inverse widths and _Valid from the rectangle and quantum, and has to run after any
// of these change. For x from 0 to 4 and y from 0 to 2 the inverses are 0.25 and 0.5.
void LUMCompactFunctionImp::InitDomaine() {
  _Valid = 0;
  double width = _XMax - _XMin;
  if (!UsableWidth(width)) {
    _InvDeltaX = _InvDeltaY = 1.0;
    return;
  }
  _InvDeltaX = 1.0 / width;
  width = _YMax - _YMin;
  if (!UsableWidth(width)) {
    // A bad height also undoes the x inverse just computed, so the two are either both derived
    // from the rectangle or both 1.
    _InvDeltaX = _InvDeltaY = 1.0;
    return;
  }
  _InvDeltaY = 1.0 / width;
  // With a bad quantum the inverses keep their computed values, but _Valid stays 0.
  if (!UsableQuantum(_Quantum)) return;
  _Valid = 1;
}

void LUMCompactFunctionImp::ResetAll() {
  lum_slots::ForEachRootSlot(*this, [](auto*& slot) {
    delete slot;
    slot = nullptr;
  });
}

// Adds the nine slots in the order NW, NE, SW, SE, South, North, West, East, Center, each at its local
// coordinates and with its level factor, then scales the sum once by _InvDeltaX^A * _InvDeltaY^B.
template <int A, int B>
double LUMCompactFunctionImp::Evaluate(double x, double y) const {
  if (_Valid == 0) return 0.0;
  return LUMCompactFunctionImpEvaluation::Evaluate<lum_descent::OutputBit(A, B)>(*this, x, y)
      .Get(lum_descent::OutputIndex(A, B));
}

LUM_DEFINE_EVALUATORS(LUMCompactFunctionImp, Evaluate)

namespace {

// The outputs the option's groups select: bit 1 the value, 2 the first, 4 the second derivatives.
template <long Option>
constexpr unsigned OptionOutputs() {
  return ((Option & 1) ? lum_descent::kValueOutputs : 0u) | ((Option & 2) ? lum_descent::kFirstOrderOutputs : 0u) |
         ((Option & 4) ? lum_descent::kSecondOrderOutputs : 0u);
}

// Computes the selected outputs in one descent, with the selection fixed at compile time. The
// outputs array must be ordered by output index; a null entry is skipped, and an entry outside the
// mask is left unwritten.
template <long Option>
void EvaluateOption(const LUMCompactFunctionImp& root, double x, double y, double* const (&outputs)[6]) {
  constexpr unsigned mask = OptionOutputs<Option>();
  const lum_descent::Sums<mask> sums = LUMCompactFunctionImpEvaluation::Evaluate<mask>(root, x, y);
  lum_descent::ForEachBit<mask>([&](auto i) {
    if (outputs[i] != nullptr) *outputs[i] = sums.Get(i);
  });
}

}  // namespace

void LUMCompactFunctionImp::Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2,
                                 double* dXY, double* dY2) const {
  if (_Valid == 0) return;
  double* const outputs[6] = {value, dX, dY, dX2, dXY, dY2};
  switch (option & 7) {
    case 1:
      EvaluateOption<1>(*this, x, y, outputs);
      break;
    case 2:
      EvaluateOption<2>(*this, x, y, outputs);
      break;
    case 3:
      EvaluateOption<3>(*this, x, y, outputs);
      break;
    case 4:
      EvaluateOption<4>(*this, x, y, outputs);
      break;
    case 5:
      EvaluateOption<5>(*this, x, y, outputs);
      break;
    case 6:
      EvaluateOption<6>(*this, x, y, outputs);
      break;
    case 7:
      EvaluateOption<7>(*this, x, y, outputs);
      break;
    default:
      break;
  }
}
