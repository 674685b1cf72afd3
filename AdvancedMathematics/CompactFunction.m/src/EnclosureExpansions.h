#pragma once

// Node by node expansions about the box's centre, which tighten an enclosure's value and first
// derivatives.
//
// g is the sum over the nodes n of N_n, the term T_n where a point reaches n and 0 elsewhere; each
// N_n is continuously differentiable (a node is left only across its support's border, where its
// term and first derivatives vanish). A node that every point of the box reaches and whose term has
// no jump of its second derivatives inside the box is smooth: on the box its term is one polynomial,
// so its value has a fourth-order expansion about the centre and its first derivatives a third-order
// one, with its derivatives up to order three taken at the centre and the remainder from its fourth
// derivatives over the box (of orders (3, 1), (2, 2) and (1, 3); those of orders (4, 0) and (0, 4)
// are 0 on each cubic piece). The large coarse terms that cancel in the sum so cancel in the bound
// too. Every other node takes the second-order expansion with its own range of second derivatives
// (0 where points do not reach it) or, when the centre does not reach it, its own range over the box.
//
// The coordinates hold the computed and exact ones, so a box border on a centre line makes an
// interval reach the other side by the coordinates' error: a node is still smooth when that sliver
// is no wider than twice the error, and the error that brings is added (across its own centre line
// the jumps of its second and third derivatives, and beyond its border the term itself).

#include "EnclosureSums.h"

namespace lum_enclosure {

// The outputs of the second and third derivatives, and the orders (3, 1), (2, 2), (1, 3) of the
// fourth.
inline constexpr int kSecond[3] = {3, 4, 5};
inline constexpr int kThird[4] = {6, 7, 8, 9};
inline constexpr int kFourthX[3] = {3, 2, 1};
inline constexpr int kFourthY[3] = {1, 2, 3};

struct Expansion {
  // For outputs 0 to 2: the value and first derivatives at the centre of the nodes the centre reaches.
  Interval atCentre[3];
  // For outputs 3 to 5: the second derivatives at the centre of the smooth nodes, and the hull of 0
  // and the range over the box of the others the centre reaches.
  Interval second[3];
  // For outputs 6 to 9: the third derivatives at the centre of the smooth nodes.
  Interval third[4];
  // For the orders (3, 1), (2, 2), (1, 3): the largest fourth derivatives over the box of the smooth
  // nodes (those of orders (4, 0) and (0, 4) are 0 on each piece).
  double fourth[3];
  // For outputs 0 to 2: the hull of 0 and the range over the box of the nodes the centre does not reach.
  Interval apart[3];
  // For outputs 0 to 2: the errors of smooth nodes over slivers.
  double slack[3];
  // The sums over the box, as the descent over computed and exact coordinates gives them: the same
  // walk gives both.
  Contribution box;
};

// The nine slots, every one reached by the whole box and its centre, about the centre (cx, cy).
Expansion RootExpansion(const LUMCompactFunctionImp& g, const Domain& d, const Interval& x, const Interval& y,
                        double cx, double cy);

}  // namespace lum_enclosure
