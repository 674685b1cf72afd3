#pragma once

// The nine root slots and the child slots of each node kind, in slot order: the order in which
// approximation fills them and both stream formats write them (the dump visits children in orders of
// its own). The walks over whole trees that copy, destroy and stream nodes take the slots from here.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"

// The root's slot members: the four corners, West, East (V nodes), South, North (U nodes), Center.
struct LUMCompactFunctionImpSlots {
  using Root = LUMCompactFunctionImp;
  static constexpr std::tuple members{&Root::_SouthWest, &Root::_SouthEast, &Root::_NorthWest,
                                      &Root::_NorthEast, &Root::_West,      &Root::_East,
                                      &Root::_South,     &Root::_North,     &Root::_Center};
};

namespace lum_slots {

using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

// The child slot members of a node kind; a corner node (LUMCompactFunctionImpNode) has none.
template <class Node>
struct Children {
  static constexpr std::tuple<> members{};
};
template <>
struct Children<NodeU> {
  static constexpr std::tuple members{&NodeU::_West, &NodeU::_East};
};
template <>
struct Children<NodeV> {
  static constexpr std::tuple members{&NodeV::_South, &NodeV::_North};
};
template <>
struct Children<NodeUV> {
  static constexpr std::tuple members{&NodeUV::_West,      &NodeUV::_East,      &NodeUV::_South,
                                      &NodeUV::_North,     &NodeUV::_SouthWest, &NodeUV::_SouthEast,
                                      &NodeUV::_NorthWest, &NodeUV::_NorthEast};
};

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
  VisitInReverse(Children<Node>::members, visit, std::make_index_sequence<std::tuple_size_v<Members>>());
}

// Calls visit(slot) with each child slot of node (a reference to its child pointer) in slot order,
// until a call returns a result other than 0, which is returned; 0 when every call gave 0.
template <class Node, class Visit>
int UntilFailure(Node& node, Visit&& visit) {
  int result = 0;
  ForEachChildMember<std::remove_const_t<Node>>([&](auto member) {
    if (result == 0) result = visit(node.*member);
  });
  return result;
}

// Calls visit(slot) with each of the root's nine slots (a reference to its node pointer) in slot order.
template <class Root, class Visit>
void ForEachRootSlot(Root& root, Visit&& visit) {
  std::apply([&](auto... member) { (visit(root.*member), ...); }, LUMCompactFunctionImpSlots::members);
}

// Calls visit(slotA, slotB) with the slots of two roots in slot order.
template <class RootA, class RootB, class Visit>
void ForEachRootSlotPair(RootA& a, RootB& b, Visit&& visit) {
  std::apply([&](auto... member) { (visit(a.*member, b.*member), ...); }, LUMCompactFunctionImpSlots::members);
}

// Calls visit(slot) with the root's slots in slot order until a call returns a result other than 0,
// which is returned; 0 when every call gave 0.
template <class Root, class Visit>
int UntilFailureInRoot(Root& root, Visit&& visit) {
  int result = 0;
  ForEachRootSlot(root, [&](auto& slot) {
    if (result == 0) result = visit(slot);
  });
  return result;
}

// One call taking the overload of its argument's kind: a record writer or reader for every child kind.
template <class... Records>
struct Overloaded : Records... {
  using Records::operator()...;
};
template <class... Records>
Overloaded(Records...) -> Overloaded<Records...>;

}  // namespace lum_slots
