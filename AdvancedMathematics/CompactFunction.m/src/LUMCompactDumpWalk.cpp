// The dump object and its walk: level by level, the three trees in step from the root slots down.
#include "LUMCompactDump.h"

#include <type_traits>
#include <utility>

#include "LUMCompactFunctionImp.h"
#include "LUMError.h"
#include "LUMKEPOutput.h"
#include "SlotTable.h"

namespace {

// Extends one tree's road by a step when that tree has the node the walk moves to.
void ExtendRoad(LUMRawColldouble& roadU, LUMRawColldouble& roadV, const LUMCompactFunctionImpNode* node, double stepU,
                double stepV) {
  // A tree without the node keeps its road as it is, so the three trees' roads can differ in
  // length. The U and V roads of one tree grow together.
  if (node == nullptr) return;
  roadU.Append(stepU);
  roadV.Append(stepV);
}

// Road positions count from 1: with 5 entries and a length of 3, two entries go, starting at
// position 4. A road that was not extended is no longer than length and stays untouched.
void CutRoad(LUMRawColldouble& road, int length) {
  if (road.Size() > length) road.RemovePosition(length + 1, static_cast<unsigned int>(road.Size() - length));
}

// The dump's own orders of the slots (indices of the slot table): the corners in slot order, numbered
// from 1; the root's edge and centre groups North, South, East, West, Center; a node's halves East
// before West and North before South, then its quadrants in slot order. A step along a road is the
// child's place in its parent.
using CornerOrder = std::index_sequence<0, 1, 2, 3>;
using GroupOrder = std::index_sequence<7, 6, 5, 4, 8>;
using HalvesOrder = std::index_sequence<1, 0>;
using NodeUVOrder = std::index_sequence<1, 0, 3, 2, 4, 5, 6, 7>;

// Tells at compile time which kind of node a member pointer leads to. The walks test it under if
// constexpr because a descent for one kind does not accept a slot of another.
template <class Member, class Kind>
constexpr bool holds = std::is_same_v<lum_slots::MemberNode<Member>, Kind>;

}  // namespace

// The roots are kept without AddRef and the output by its address, so they must stay alive for as
// long as the dump is used.
LUMCompactDump::LUMCompactDump(LUMCompactFunctionImp* functionX, LUMCompactFunctionImp* functionY,
                               LUMCompactFunctionImp* functionZ, LUMKEPOutput& output)
    : _FunctionX(functionX),
      _FunctionY(functionY),
      _FunctionZ(functionZ),
      _NoLeaf(0),
      _Depth(0),
      _Level(0),
      _RoadXU(0),
      _RoadXV(0),
      _RoadYU(0),
      _RoadYV(0),
      _RoadZU(0),
      _RoadZV(0),
      _Output(&output) {}

LUMCompactDump::LUMCompactDump(const LUMCompactDump& other) = default;

LUMCompactDump& LUMCompactDump::operator=(const LUMCompactDump& other) = default;

LUMCompactDump::~LUMCompactDump() {
  // The dump never owned the roots or the output: it only lets go of them.
  _FunctionX = nullptr;
  _FunctionY = nullptr;
  _FunctionZ = nullptr;
  _Output = nullptr;
}

void LUMCompactDump::Run() {
  // This has to come first, since the corner loop and DumpGroup dereference all three roots
  // unchecked.
  if (ReportMissingRoot()) return;
  *_Output << " -----> Niveau 0 : les 4 coins "
           << "\n";
  int corner = 0;
  lum_slots::ForEachRootSlotMemberIn(CornerOrder{}, [&](auto slot, const lum_slots::RootSlotPlace&) {
    DumpNodeCorner(++corner, _FunctionX->*slot, _FunctionY->*slot, _FunctionZ->*slot);
  });
  _NoLeaf = 0;
  _Level = 1;
  bool noNodeLeft = false;
  // Levels are tried until one turns up no node. With the deepest node on level 3, DumpLevel runs
  // four times, and the fourth run prints only its heading before the closing line.
  while (!noNodeLeft) {
    noNodeLeft = DumpLevel();
    ++_Level;
    _NoLeaf = 1;
  }
  *_Output << " Pas de Feuille -> fin de l'arbre "
           << "\n";
}

// Walks again from the root slots for each level, passing through the shallower nodes without
// printing them; this gives level order without a queue of pending nodes. The result is true when
// no group had a node on the level.
bool LUMCompactDump::DumpLevel() {
  EmptyRoads();
  *_Output << " \n\n-----> Niveau " << _Level << " : \n "
           << "\n";
  // A group's descent leaves its root slot's entry on the roads; the next group starts afresh.
  bool allEmpty = true;
  bool first = true;
  lum_slots::ForEachRootSlotMemberIn(GroupOrder{}, [&](auto slot, const lum_slots::RootSlotPlace& place) {
    if (!first) EmptyRoads();
    first = false;
    // The first entry of a road is a position in the unit square, not a step. WriteNode starts
    // from it and finds the group's name by exact comparison, for example (0.5, 0) for South.
    const double u = lum_slots::kUnitAxis.Position(place.x), v = lum_slots::kUnitAxis.Position(place.y);
    int empty = 0;
    if constexpr (holds<decltype(slot), LUMCompactFunctionImpNodeU>) {
      empty = DumpGroup(slot, u, v, &LUMCompactDump::DumpNodeU);
    } else if constexpr (holds<decltype(slot), LUMCompactFunctionImpNodeV>) {
      empty = DumpGroup(slot, u, v, &LUMCompactDump::DumpNodeV);
    } else {
      empty = DumpGroup(slot, u, v, &LUMCompactDump::DumpNodeUV);
    }
    // DumpGroup has already run at this point, so the remaining groups are still dumped after one
    // has reported a node.
    allEmpty = allEmpty && empty != 0;
  });
  return allEmpty;
}

// Returns 1 when the group has no node on the current level and 0 once DumpNode has printed one,
// which it signals by clearing _NoLeaf.
template <class Node>
int LUMCompactDump::DumpGroup(Node* LUMCompactFunctionImp::*slot, double baseU, double baseV,
                              void (LUMCompactDump::*descent)(Node*, Node*, Node*)) {
  _NoLeaf = 1;
  // Each group must restart the depth: the descent raises it for the root slot's node, and no
  // UpdateRoad call takes that step back.
  _Depth = 0;
  Node* x = _FunctionX->*slot;
  Node* y = _FunctionY->*slot;
  Node* z = _FunctionZ->*slot;
  if (x != nullptr || y != nullptr || z != nullptr) {
    ExtendRoad(_RoadXU, _RoadXV, x, baseU, baseV);
    ExtendRoad(_RoadYU, _RoadYV, y, baseU, baseV);
    ExtendRoad(_RoadZU, _RoadZV, z, baseU, baseV);
    (this->*descent)(x, y, z);
  }
  return _NoLeaf;
}

// A missing parent counts as a missing child, so the walk goes on while at least one of the three
// trees has the node.
template <class Parent, class Child>
void LUMCompactDump::DumpChildren(Parent* x, Parent* y, Parent* z, Child* Parent::*slot, double stepU, double stepV,
                                  void (LUMCompactDump::*descent)(Child*, Child*, Child*)) {
  Child* childX = x != nullptr ? x->*slot : nullptr;
  Child* childY = y != nullptr ? y->*slot : nullptr;
  Child* childZ = z != nullptr ? z->*slot : nullptr;
  // Neither the roads nor _Depth have changed yet, so nothing needs restoring here.
  if (childX == nullptr && childY == nullptr && childZ == nullptr) return;
  // The lengths are taken before the roads grow, so that the next sibling starts from the parent's
  // road again.
  int xu = _RoadXU.Size();
  int xv = _RoadXV.Size();
  int yu = _RoadYU.Size();
  int yv = _RoadYV.Size();
  int zu = _RoadZU.Size();
  int zv = _RoadZV.Size();
  ExtendRoad(_RoadXU, _RoadXV, childX, stepU, stepV);
  ExtendRoad(_RoadYU, _RoadYV, childY, stepU, stepV);
  ExtendRoad(_RoadZU, _RoadZV, childZ, stepU, stepV);
  (this->*descent)(childX, childY, childZ);
  UpdateRoad(xu, xv, yu, yv, zu, zv);
}

void LUMCompactDump::DumpNodeU(LUMCompactFunctionImpNodeU* x, LUMCompactFunctionImpNodeU* y,
                               LUMCompactFunctionImpNodeU* z) {
  using Node = LUMCompactFunctionImpNodeU;
  // The node in a root slot has depth 1. DumpNode prints only when the depth equals _Level, and
  // the check after it keeps the descent from going deeper.
  ++_Depth;
  DumpNode(x, y, z);
  if (_Depth >= _Level) return;
  lum_slots::ForEachChildMemberIn<Node>(HalvesOrder{}, [&](auto slot, const lum_slots::ChildPlace& place) {
    DumpChildren(x, y, z, slot, place.east, place.north, &LUMCompactDump::DumpNodeU);
  });
}

void LUMCompactDump::DumpNodeV(LUMCompactFunctionImpNodeV* x, LUMCompactFunctionImpNodeV* y,
                               LUMCompactFunctionImpNodeV* z) {
  using Node = LUMCompactFunctionImpNodeV;
  ++_Depth;
  DumpNode(x, y, z);
  if (_Depth >= _Level) return;
  lum_slots::ForEachChildMemberIn<Node>(HalvesOrder{}, [&](auto slot, const lum_slots::ChildPlace& place) {
    DumpChildren(x, y, z, slot, place.east, place.north, &LUMCompactDump::DumpNodeV);
  });
}

void LUMCompactDump::DumpNodeUV(LUMCompactFunctionImpNodeUV* x, LUMCompactFunctionImpNodeUV* y,
                                LUMCompactFunctionImpNodeUV* z) {
  using Node = LUMCompactFunctionImpNodeUV;
  // Depth runs on across the kinds of node: a NodeU child of a NodeUV at depth 2 is at depth 3 and
  // is printed with level 3.
  ++_Depth;
  DumpNode(x, y, z);
  if (_Depth >= _Level) return;
  lum_slots::ForEachChildMemberIn<Node>(NodeUVOrder{}, [&](auto slot, const lum_slots::ChildPlace& place) {
    // The halves pass to the U or V descent and stay in that kind from there on; only the
    // quadrants come back to this method.
    if constexpr (holds<decltype(slot), LUMCompactFunctionImpNodeU>) {
      DumpChildren(x, y, z, slot, place.east, place.north, &LUMCompactDump::DumpNodeU);
    } else if constexpr (holds<decltype(slot), LUMCompactFunctionImpNodeV>) {
      DumpChildren(x, y, z, slot, place.east, place.north, &LUMCompactDump::DumpNodeV);
    } else {
      DumpChildren(x, y, z, slot, place.east, place.north, &LUMCompactDump::DumpNodeUV);
    }
  });
}

// Undoes one child's visit: the roads return to the saved lengths, and _Depth drops by the one
// that the child's descent added.
void LUMCompactDump::UpdateRoad(int& xu, int& xv, int& yu, int& yv, int& zu, int& zv) {
  CutRoad(_RoadXU, xu);
  CutRoad(_RoadXV, xv);
  CutRoad(_RoadYU, yu);
  CutRoad(_RoadYV, yv);
  CutRoad(_RoadZU, zu);
  CutRoad(_RoadZV, zv);
  --_Depth;
}

void LUMCompactDump::EmptyRoads() {
  _RoadXU.RemoveAll(LUMRawColldouble::ReleaseMemory);
  _RoadXV.RemoveAll(LUMRawColldouble::ReleaseMemory);
  _RoadYU.RemoveAll(LUMRawColldouble::ReleaseMemory);
  _RoadYV.RemoveAll(LUMRawColldouble::ReleaseMemory);
  _RoadZU.RemoveAll(LUMRawColldouble::ReleaseMemory);
  _RoadZV.RemoveAll(LUMRawColldouble::ReleaseMemory);
}

bool LUMCompactDump::ReportMissingRoot() const {
  // One missing root is enough to stop, because WritePoint evaluates all three functions for each
  // point.
  if (_FunctionX != nullptr && _FunctionY != nullptr && _FunctionZ != nullptr) return false;
  LUMKEPnull(nullptr, 0);
  return true;
}
