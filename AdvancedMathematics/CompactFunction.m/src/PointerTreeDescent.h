#pragma once

// The descent over the node classes themselves: their child slots are the tree policy.

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"
#include "PointPairDescent.h"
#include "QuadLayout.h"
#include "SlotTable.h"

namespace lum_descent {

struct PointerTree {
  using Corner = const LUMCompactFunctionImpNode*;
  using U = const LUMCompactFunctionImpNodeU*;
  using V = const LUMCompactFunctionImpNodeV*;
  using UV = const LUMCompactFunctionImpNodeUV*;

  static bool Holds(const LUMCompactFunctionImpNode* node) { return node != nullptr; }
  static const double (&Coefficients(const LUMCompactFunctionImpNode* node))[2][2] { return node->_Coefficients; }
  static U HalfOfU(U node, bool west) { return west ? node->_West : node->_East; }
  static V HalfOfV(V node, bool south) { return south ? node->_South : node->_North; }
  static U HalfUOfUV(UV node, bool west) { return west ? node->_West : node->_East; }
  static V HalfVOfUV(UV node, bool south) { return south ? node->_South : node->_North; }
  static UV QuadrantOfUV(UV node, bool west, bool south) {
    return south ? (west ? node->_SouthWest : node->_SouthEast) : (west ? node->_NorthWest : node->_NorthEast);
  }
};

}  // namespace lum_descent

// The root's side of the descent; a friend of the root, so that it reads the slots and the domain.
struct LUMCompactFunctionImpEvaluation {
  static lum_descent::RootSlots<lum_descent::PointerTree> Slots(const LUMCompactFunctionImp& root) {
    return std::apply([&](auto... slot) { return lum_descent::RootSlots<lum_descent::PointerTree>{root.*slot...}; },
                      LUMCompactFunctionImpSlots::members);
  }
  static lum_descent::Domain DomainOf(const LUMCompactFunctionImp& root) {
    return {root._XMin, root._YMin, root._InvDeltaX, root._InvDeltaY};
  }
  static bool IsValid(const LUMCompactFunctionImp& root) { return root._Valid != 0; }

  // The outputs of Mask at (x, y) of a valid root.
  template <unsigned Mask>
  static lum_descent::Sums<Mask> Evaluate(const LUMCompactFunctionImp& root, double x, double y) {
    return lum_descent::EvaluateInBestLayout<Mask>(lum_descent::PointerTree{}, Slots(root), DomainOf(root), x, y);
  }

  // The outputs of Mask at two points (x[k], y[k]) of a valid root in one walk: out[k] as Evaluate.
  template <unsigned Mask>
  static void EvaluatePair(const LUMCompactFunctionImp& root, const double (&x)[2], const double (&y)[2],
                           lum_descent::Sums<Mask> (&out)[2]) {
    lum_descent::EvaluatePair<Mask>(lum_descent::PointerTree{}, Slots(root), DomainOf(root), x, y, out);
  }
};
