#pragma once

// The nine root slots and the child slots of each node kind, in slot order: the order in which both
// stream formats write them. Every walk over whole trees in that order (copy, destroy, count, stream,
// flatten, place, summarise) takes the slots from here: the module's, the facade's and the tests'.
// Walks whose order is part of their result keep their own: point evaluation adds the root slots
// NW, NE, SW, SE, South, North, West, East, Center; approximation fills the edges South, North, West,
// East, each seeing the ones before it; the second-derivative sampling and the dump visit orders of
// their own. Internal: not installed.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"

namespace lum_slots {

// Where a root slot's node lies along one axis of the rectangle. A node at the middle refines that
// axis and has half the rectangle's extent as its half-extent; one at either end has the whole.
enum class At { low, middle, high };

struct RootSlotPlace {
  const char* name;
  At x, y;
};

}  // namespace lum_slots

// The root's slot members, names and places: the four corners, West, East (V nodes), South, North
// (U nodes), Center.
struct LUMCompactFunctionImpSlots {
  using Root = LUMCompactFunctionImp;
  static constexpr std::tuple members{&Root::_SouthWest, &Root::_SouthEast, &Root::_NorthWest,
                                      &Root::_NorthEast, &Root::_West,      &Root::_East,
                                      &Root::_South,     &Root::_North,     &Root::_Center};
  static constexpr std::size_t count = std::tuple_size_v<decltype(members)>;
  static constexpr lum_slots::RootSlotPlace places[count] = {
      {"SouthWest", lum_slots::At::low, lum_slots::At::low},   {"SouthEast", lum_slots::At::high, lum_slots::At::low},
      {"NorthWest", lum_slots::At::low, lum_slots::At::high},  {"NorthEast", lum_slots::At::high, lum_slots::At::high},
      {"West", lum_slots::At::low, lum_slots::At::middle},     {"East", lum_slots::At::high, lum_slots::At::middle},
      {"South", lum_slots::At::middle, lum_slots::At::low},    {"North", lum_slots::At::middle, lum_slots::At::high},
      {"Center", lum_slots::At::middle, lum_slots::At::middle}};
};

namespace lum_slots {

using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

// Where a child lies in its parent's support: -1 (West or South half), 0 (the whole extent) or 1
// (East or North half) along each axis; a child halves its parent's extent along every axis it moves.
struct ChildPlace {
  const char* name;
  int east, north;
};

// The child slot members of a node kind and their places; a corner node (LUMCompactFunctionImpNode)
// has none.
template <class Node>
struct Children {
  static constexpr std::tuple<> members{};
  static constexpr const ChildPlace* places = nullptr;
};
template <>
struct Children<NodeU> {
  static constexpr std::tuple members{&NodeU::_West, &NodeU::_East};
  static constexpr ChildPlace places[] = {{"West", -1, 0}, {"East", 1, 0}};
};
template <>
struct Children<NodeV> {
  static constexpr std::tuple members{&NodeV::_South, &NodeV::_North};
  static constexpr ChildPlace places[] = {{"South", 0, -1}, {"North", 0, 1}};
};
template <>
struct Children<NodeUV> {
  static constexpr std::tuple members{&NodeUV::_West,      &NodeUV::_East,      &NodeUV::_South,
                                      &NodeUV::_North,     &NodeUV::_SouthWest, &NodeUV::_SouthEast,
                                      &NodeUV::_NorthWest, &NodeUV::_NorthEast};
  static constexpr ChildPlace places[] = {{"West", -1, 0},      {"East", 1, 0},        {"South", 0, -1},
                                          {"North", 0, 1},      {"SouthWest", -1, -1}, {"SouthEast", 1, -1},
                                          {"NorthWest", -1, 1}, {"NorthEast", 1, 1}};
};

// The node kind a slot (a reference to a node pointer) holds.
template <class Slot>
using SlotNode = std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<std::remove_reference_t<Slot>>>>;

// The node kind a slot member (a pointer to a member holding a node pointer) holds.
template <class Member>
struct MemberNodeOf;
template <class Owner, class Node>
struct MemberNodeOf<Node * Owner::*> {
  using type = Node;
};
template <class Member>
using MemberNode = typename MemberNodeOf<std::remove_cv_t<Member>>::type;

template <class Members, class Visit, std::size_t... I>
void VisitIndexed(const Members& members, Visit& visit, std::index_sequence<I...>) {
  (visit(std::get<I>(members), I), ...);
}

template <class Members, class Visit>
void ForEachIndexed(const Members& members, Visit& visit) {
  lum_slots::VisitIndexed(members, visit, std::make_index_sequence<std::tuple_size_v<std::remove_cv_t<Members>>>());
}

// Calls visit(member) with a pointer to each child slot member of Node, in slot order.
template <class Node, class Visit>
void ForEachChildMember(Visit&& visit) {
  std::apply([&](auto... member) { (visit(member), ...); }, Children<Node>::members);
}

template <class Members, class Visit, std::size_t... I>
void VisitInReverse(const Members& members, Visit& visit, std::index_sequence<I...>) {
  (visit(std::get<sizeof...(I) - 1 - I>(members)), ...);
}

// The same in reverse slot order, the order in which a node destroys its children.
template <class Node, class Visit>
void ForEachChildMemberInReverse(Visit&& visit) {
  using Members = std::remove_cv_t<decltype(Children<Node>::members)>;
  lum_slots::VisitInReverse(Children<Node>::members, visit, std::make_index_sequence<std::tuple_size_v<Members>>());
}

// Calls visit(slot) with each child slot of node (a reference to its child pointer) in slot order.
template <class Node, class Visit>
void ForEachChild(Node& node, Visit&& visit) {
  lum_slots::ForEachChildMember<std::remove_const_t<Node>>([&](auto member) { visit(node.*member); });
}

// Calls visit(slot, place) with each child slot of node and its place (Children<Node>::places).
template <class Node, class Visit>
void ForEachPlacedChild(Node& node, Visit&& visit) {
  using Kind = std::remove_const_t<Node>;
  auto placed = [&](auto member, std::size_t i) { visit(node.*member, Children<Kind>::places[i]); };
  lum_slots::ForEachIndexed(Children<Kind>::members, placed);
}

// Calls visit(member, place) with the child slot members of Node and their places in the order of
// the slot indices I..., for a walk whose order is its own.
template <class Node, std::size_t... I, class Visit>
void ForEachChildMemberIn(std::index_sequence<I...>, Visit&& visit) {
  (visit(std::get<I>(Children<Node>::members), Children<Node>::places[I]), ...);
}

// Calls visit(slot, index) with each child slot of node and its index in slot order.
template <class Node, class Visit>
void ForEachChildAt(Node& node, Visit&& visit) {
  auto indexed = [&](auto member, std::size_t i) { visit(node.*member, i); };
  lum_slots::ForEachIndexed(Children<std::remove_const_t<Node>>::members, indexed);
}

// Calls visit(childA, childB, place) with the children two nodes of one kind hold in each slot.
template <class Node, class Visit>
void ForEachChildPair(Node& a, Node& b, Visit&& visit) {
  using Kind = std::remove_const_t<Node>;
  auto paired = [&](auto member, std::size_t i) { visit(a.*member, b.*member, Children<Kind>::places[i]); };
  lum_slots::ForEachIndexed(Children<Kind>::members, paired);
}

// Calls visit(slot) with each child slot of node in slot order until a call returns a result other
// than 0, which is returned; 0 when every call gave 0.
template <class Node, class Visit>
int UntilFailure(Node& node, Visit&& visit) {
  int result = 0;
  lum_slots::ForEachChild(node, [&](auto& slot) {
    if (result == 0) result = visit(slot);
  });
  return result;
}

// Calls visit(member) with a pointer to each of the root's nine slot members, in slot order.
template <class Visit>
void ForEachRootSlotMember(Visit&& visit) {
  std::apply([&](auto... member) { (visit(member), ...); }, LUMCompactFunctionImpSlots::members);
}

// Calls visit(member, place) with the root's slot members and their places in the order of the slot
// indices I..., for a walk whose order is its own.
template <std::size_t... I, class Visit>
void ForEachRootSlotMemberIn(std::index_sequence<I...>, Visit&& visit) {
  (visit(std::get<I>(LUMCompactFunctionImpSlots::members), LUMCompactFunctionImpSlots::places[I]), ...);
}

// The order in which point evaluation adds the root slots (indices of the slot table): NorthWest,
// NorthEast, SouthWest, SouthEast, South, North, West, East, Center; the walks that must sum as the
// evaluators do take it.
using EvaluationOrder = std::index_sequence<2, 3, 0, 1, 6, 7, 4, 5, 8>;

// A root slot node's local coordinate along one axis from the root's (0 to 1 over the rectangle):
// scale * X + shift, that is X, 2X - 1 or X - 1 for a node at the low end, the middle or the high end.
struct LocalMap {
  double scale, shift;
};
constexpr LocalMap LocalMapAt(At at) {
  return at == At::low ? LocalMap{1.0, 0.0} : at == At::high ? LocalMap{1.0, -1.0} : LocalMap{2.0, -1.0};
}

// The positions and half-extents of the root slots' nodes along one axis of a rectangle.
struct SlotAxis {
  double low, middle, high;  // the positions of the nodes at either end and at the middle
  double whole, half;        // the half-extents of a node at either end and at the middle
  constexpr double Position(At at) const { return at == At::low ? low : at == At::high ? high : middle; }
  constexpr double HalfExtent(At at) const { return at == At::middle ? half : whole; }
};
// The axis of the unit square, in root local coordinates.
inline constexpr SlotAxis kUnitAxis{0.0, 0.5, 1.0, 1.0, 0.5};

// Calls visit(slot) with each of the root's nine slots (a reference to its node pointer) in slot order.
template <class Root, class Visit>
void ForEachRootSlot(Root& root, Visit&& visit) {
  std::apply([&](auto... member) { (visit(root.*member), ...); }, LUMCompactFunctionImpSlots::members);
}

// Calls visit(slot, place) with each of the root's slots and its place, in slot order.
template <class Root, class Visit>
void ForEachPlacedRootSlot(Root& root, Visit&& visit) {
  auto placed = [&](auto member, std::size_t i) { visit(root.*member, LUMCompactFunctionImpSlots::places[i]); };
  lum_slots::ForEachIndexed(LUMCompactFunctionImpSlots::members, placed);
}

// Calls visit(slot, index) with each of the root's slots and its index in slot order.
template <class Root, class Visit>
void ForEachRootSlotAt(Root& root, Visit&& visit) {
  auto indexed = [&](auto member, std::size_t i) { visit(root.*member, i); };
  lum_slots::ForEachIndexed(LUMCompactFunctionImpSlots::members, indexed);
}

// Calls visit(slotA, slotB, place) with the slots of two roots in slot order.
template <class RootA, class RootB, class Visit>
void ForEachRootSlotPair(RootA& a, RootB& b, Visit&& visit) {
  auto paired = [&](auto member, std::size_t i) { visit(a.*member, b.*member, LUMCompactFunctionImpSlots::places[i]); };
  lum_slots::ForEachIndexed(LUMCompactFunctionImpSlots::members, paired);
}

// Calls visit(slot) with the root's slots in slot order until a call returns a result other than 0,
// which is returned; 0 when every call gave 0.
template <class Root, class Visit>
int UntilFailureInRoot(Root& root, Visit&& visit) {
  int result = 0;
  lum_slots::ForEachRootSlot(root, [&](auto& slot) {
    if (result == 0) result = visit(slot);
  });
  return result;
}

// The nodes of a subtree, the node itself included (0 for null).
template <class Node>
std::size_t CountNodes(const Node* node) {
  if (node == nullptr) return 0;
  std::size_t count = 1;
  lum_slots::ForEachChild(*node, [&](const auto* child) { count += lum_slots::CountNodes(child); });
  return count;
}

// The nodes of all nine trees of a root.
inline std::size_t CountAllNodes(const LUMCompactFunctionImp& root) {
  std::size_t count = 0;
  lum_slots::ForEachRootSlot(root, [&](const auto* node) { count += lum_slots::CountNodes(node); });
  return count;
}

// One call taking the overload of its argument's kind: a record writer or reader for every child kind.
template <class... Records>
struct Overloaded : Records... {
  using Records::operator()...;
};
template <class... Records>
Overloaded(Records...) -> Overloaded<Records...>;

}  // namespace lum_slots
