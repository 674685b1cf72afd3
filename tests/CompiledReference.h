#pragma once

// The tree's sum of terms computed independently of both evaluators, in long double: every node
// whose half-open support [xc - hx, xc + hx) x [yc - hy, yc + hy) holds the point adds its term, the
// basis written from its closed forms; and the integral of the sum over a box, from the pieces'
// antiderivatives node by node.
#include <algorithm>
#include <cmath>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "ShapeClosedForms.h"
#include "TreeSlots.h"

namespace compiled_reference {

// A node with its place in root coordinates X, Y in [0, 1].
struct PlacedNode {
  double c[2][2];
  long double xc, yc, hx, hy;
};

template <class Node>
void Collect(const Node* node, long double xc, long double yc, long double hx, long double hy,
             std::vector<PlacedNode>& out) {
  if (node == nullptr) return;
  out.push_back(
      {{{node->_Coefficients[0][0], node->_Coefficients[0][1]}, {node->_Coefficients[1][0], node->_Coefficients[1][1]}},
       xc,
       yc,
       hx,
       hy});
  using U = LUMCompactFunctionImpNodeU;
  using V = LUMCompactFunctionImpNodeV;
  using UV = LUMCompactFunctionImpNodeUV;
  const long double ox = hx / 2, oy = hy / 2;
  if constexpr (std::is_same_v<Node, U> || std::is_same_v<Node, UV>) {
    Collect(node->_West, xc - ox, yc, ox, hy, out);
    Collect(node->_East, xc + ox, yc, ox, hy, out);
  }
  if constexpr (std::is_same_v<Node, V> || std::is_same_v<Node, UV>) {
    Collect(node->_South, xc, yc - oy, hx, oy, out);
    Collect(node->_North, xc, yc + oy, hx, oy, out);
  }
  if constexpr (std::is_same_v<Node, UV>) {
    Collect(node->_SouthWest, xc - ox, yc - oy, ox, oy, out);
    Collect(node->_SouthEast, xc + ox, yc - oy, ox, oy, out);
    Collect(node->_NorthWest, xc - ox, yc + oy, ox, oy, out);
    Collect(node->_NorthEast, xc + ox, yc + oy, ox, oy, out);
  }
}

inline std::vector<PlacedNode> Nodes(const LUMCompactFunctionImp& root) {
  std::vector<PlacedNode> nodes;
  Collect(root.GetSouthWest(), 0.0L, 0.0L, 1.0L, 1.0L, nodes);
  Collect(root.GetSouthEast(), 1.0L, 0.0L, 1.0L, 1.0L, nodes);
  Collect(root.GetNorthWest(), 0.0L, 1.0L, 1.0L, 1.0L, nodes);
  Collect(root.GetNorthEast(), 1.0L, 1.0L, 1.0L, 1.0L, nodes);
  Collect(root.GetWest(), 0.0L, 0.5L, 1.0L, 0.5L, nodes);
  Collect(root.GetEast(), 1.0L, 0.5L, 1.0L, 0.5L, nodes);
  Collect(root.GetSouth(), 0.5L, 0.0L, 0.5L, 1.0L, nodes);
  Collect(root.GetNorth(), 0.5L, 1.0L, 0.5L, 1.0L, nodes);
  Collect(root.GetCenter(), 0.5L, 0.5L, 0.5L, 0.5L, nodes);
  return nodes;
}

// B0 (shape 0) or B1 (shape 1), differentiated `order` times.
inline long double Shape(int shape, int order, long double t) {
  return shape == 0 ? ValueShape(order, t) : SlopeShape(order, t);
}

// The antiderivative of a shape from 0 to t.
inline long double ShapeIntegral(int shape, long double t) {
  const long double a = t < 0 ? -t : t, sign = t < 0 ? -1.0L : 1.0L;
  if (shape == 0) return t - t * t * t + sign * a * a * a * a / 2;
  return t * t / 2 - 2 * a * a * a / 3 + a * a * a * a / 4;
}

// The sum's derivative of orders (ox, oy) in root coordinates at (X, Y) in [0, 1)^2.
inline long double Sum(const std::vector<PlacedNode>& nodes, int ox, int oy, long double X, long double Y) {
  long double sum = 0.0L;
  for (const PlacedNode& n : nodes) {
    if (!(n.xc - n.hx <= X && X < n.xc + n.hx && n.yc - n.hy <= Y && Y < n.yc + n.hy)) continue;
    const long double u = (X - n.xc) / n.hx, v = (Y - n.yc) / n.hy;
    long double term = 0.0L;
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) term += n.c[j][i] * Shape(i, ox, u) * Shape(j, oy, v);
    }
    sum += term / (std::pow(n.hx, ox) * std::pow(n.hy, oy));
  }
  return sum;
}

// The integral of the sum over [X0, X1] x [Y0, Y1] in root coordinates.
inline long double Integral(const std::vector<PlacedNode>& nodes, long double X0, long double X1, long double Y0,
                            long double Y1) {
  long double sum = 0.0L;
  for (const PlacedNode& n : nodes) {
    const long double a0 = std::max(X0, std::max(0.0L, n.xc - n.hx)), a1 = std::min(X1, std::min(1.0L, n.xc + n.hx));
    const long double b0 = std::max(Y0, std::max(0.0L, n.yc - n.hy)), b1 = std::min(Y1, std::min(1.0L, n.yc + n.hy));
    if (!(a0 < a1 && b0 < b1)) continue;
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        const long double inX = (ShapeIntegral(i, (a1 - n.xc) / n.hx) - ShapeIntegral(i, (a0 - n.xc) / n.hx)) * n.hx;
        const long double inY = (ShapeIntegral(j, (b1 - n.yc) / n.hy) - ShapeIntegral(j, (b0 - n.yc) / n.hy)) * n.hy;
        sum += n.c[j][i] * inX * inY;
      }
    }
  }
  return sum;
}

}  // namespace compiled_reference
