/*
 * Builds a compact function from a host function by adaptive refinement, and separately measures
 * the second-derivative ranges of a finished one. Run sets the corner nodes, then Refine goes
 * depth first through the four edges and the centre, giving each new node what the host still
 * differs by from the tree so far. Every step reads and changes the same root, so the order of the
 * steps is part of the result. Ranges works entirely in its constructor and leaves its answer in
 * the public range array.
 */
#pragma once

// The approximation as the engine first did it, through the public interface only: each residual
// takes four separate root evaluations of ReferenceEvaluation.h, each host evaluation followed by the
// same evaluation of the root, and the second-derivative ranges take twelve. The engine's fused
// sampling must build the same trees, coefficient for coefficient, with the same host calls.
#include <memory>

#include "LUMMathFunctionXY.h"
#include "ReferenceEvaluation.h"

namespace reference {

class Approximation {
 public:
  // Only a reference to f is kept, so the host function must outlive this object.
  Approximation(const LUMMathFunctionXY& f, double tolerance) : _F(f), _Tolerance(tolerance) {}

  // Returns null when the root rejects the rectangle or the tolerance. On success the caller owns
  // the tree and _Root is left empty; a later call builds a new one.
  std::unique_ptr<LUMCompactFunctionImp> Run(double xMin, double xMax, double yMin, double yMax) {
    _Root = std::make_unique<LUMCompactFunctionImp>(xMin, xMax, yMin, yMax, 0.5 * _Tolerance);
    if (_Root->IsValid() == 0) return nullptr;
    LUMCompactFunctionImp& root = *_Root;
    const double dx = xMax - xMin, dy = yMax - yMin;
    root.SetSouthWest(Corner(xMin, yMin, dx, dy));
    root.SetSouthEast(Corner(xMax, yMin, dx, dy));
    root.SetNorthWest(Corner(xMin, yMax, dx, dy));
    root.SetNorthEast(Corner(xMax, yMax, dx, dy));
    const double halfX = dx / 2.0, halfY = dy / 2.0;
    const double xMiddle = xMin + halfX, yMiddle = yMin + halfY;
    // Edges come before the centre because the centre's residual must already exclude what they
    // contribute. An edge node spans half the rectangle along its edge but the full extent across
    // it.
    Refine<LUMCompactFunctionImpNodeU>([&](auto* n) { root.SetSouth(n); }, xMiddle, yMin, halfX, dy, 0, 0);
    Refine<LUMCompactFunctionImpNodeU>([&](auto* n) { root.SetNorth(n); }, xMiddle, yMax, halfX, dy, 0, 0);
    Refine<LUMCompactFunctionImpNodeV>([&](auto* n) { root.SetWest(n); }, xMin, yMiddle, dx, halfY, 0, 0);
    Refine<LUMCompactFunctionImpNodeV>([&](auto* n) { root.SetEast(n); }, xMax, yMiddle, dx, halfY, 0, 0);
    Refine<LUMCompactFunctionImpNodeUV>([&](auto* n) { root.SetCenter(n); }, xMiddle, yMiddle, halfX, halfY, 0, 0);
    return std::move(_Root);
  }

 private:
  // Slopes are multiplied by the widths because coefficients are in local coordinates: f = x on
  // [0, 2] gives an x-slope coefficient of 1 * 2 = 2.
  LUMCompactFunctionImpNode* Corner(double x, double y, double hx, double hy) {
    const double value = _F.Eval(x, y), dX = _F.EvalFirstDerivX(x, y), dY = _F.EvalFirstDerivY(x, y);
    const double dXY = _F.EvalSecondDerivXY(x, y);
    const double c[2][2] = {{value, dX * hx}, {dY * hy, dXY * hx * hy}};
    return new LUMCompactFunctionImpNode(c);
  }

  static double Magnitude(double c) { return c > 0.0 ? c : -c; }
  // A single size for a node's four coefficients, compared with half the tolerance: a value of 0.1
  // and an x-slope of 0.27 weigh 0.1 + 0.04 = 0.14.
  static double Weight(const double (&c)[2][2]) {
    return Magnitude(c[0][0]) + 0.14814814814814814 * (Magnitude(c[0][1]) + Magnitude(c[1][0])) +
           0.02194787379972565 * Magnitude(c[1][1]);
  }

  // Hangs the new node into its slot through attach (which frees what the slot held), so that the
  // root sees it while its children are sampled.
  template <class Node, class Attach>
  void Refine(Attach attach, double x, double y, double hx, double hy, short count, short depth) {
    // Emptied first, or the residual would be taken against the old subtree. The cast gives the
    // generic setters a pointer type to deduce, which a bare nullptr does not.
    attach(static_cast<Node*>(nullptr));
    const LUMCompactFunctionImp& root = *_Root;
    const double value = _F.Eval(x, y), rootValue = Evaluate(root, 0, 0, x, y);
    const double dX = _F.EvalFirstDerivX(x, y), rootDX = Evaluate(root, 1, 0, x, y);
    const double dY = _F.EvalFirstDerivY(x, y), rootDY = Evaluate(root, 0, 1, x, y);
    const double dXY = _F.EvalSecondDerivXY(x, y), rootDXY = Evaluate(root, 1, 1, x, y);
    const double c[2][2] = {{value - rootValue, (dX - rootDX) * hx}, {(dY - rootDY) * hy, (dXY - rootDXY) * hx * hy}};
    Node* node = new Node(c);
    attach(node);
    // count is the run of light nodes down this branch; a node of at least half the tolerance
    // resets it to 0, and a NaN weight counts as light.
    count = Weight(c) >= 0.5 * _Tolerance ? 0 : static_cast<short>(count + 1);
    depth = static_cast<short>(depth + 1);
    // The third light node in a row is dropped, as is any node on level 13, so at most 12 levels
    // remain below the root's slots.
    if (count > 2 || depth > 12) {
      attach(static_cast<Node*>(nullptr));
      return;
    }
    RefineChildren(*node, x, y, hx, hy, count, depth);
    bool childless = true;
    ForEachChildSlot(*node, [&](auto* child, const char*) { childless = childless && child == nullptr; });
    // Runs after the children have pruned themselves, so a light branch disappears from the bottom
    // up. A light node stays if a descendant was kept, and a heavy one stays even without
    // children.
    if (childless && count > 0) attach(static_cast<Node*>(nullptr));
  }

  template <class Child>
  static auto SlotOf(Child*& slot) {
    // Takes ownership of n. There is no check for attaching the node already held, which would
    // leave the slot dangling; Refine passes only null or a new node.
    return [&slot](Child* n) {
      delete slot;
      slot = n;
    };
  }

  // Children sit half a half-width either side: a node at x = 4 with hx = 4 gets children at 2 and
  // 6 with hx = 2. West's whole subtree is finished before East is sampled.
  void RefineChildren(LUMCompactFunctionImpNodeU& node, double x, double y, double hx, double hy, short count,
                      short depth) {
    const double halfX = hx / 2.0;
    Refine<LUMCompactFunctionImpNodeU>(SlotOf(node._West), x - halfX, y, halfX, hy, count, depth);
    Refine<LUMCompactFunctionImpNodeU>(SlotOf(node._East), x + halfX, y, halfX, hy, count, depth);
  }
  void RefineChildren(LUMCompactFunctionImpNodeV& node, double x, double y, double hx, double hy, short count,
                      short depth) {
    const double halfY = hy / 2.0;
    Refine<LUMCompactFunctionImpNodeV>(SlotOf(node._South), x, y - halfY, hx, halfY, count, depth);
    Refine<LUMCompactFunctionImpNodeV>(SlotOf(node._North), x, y + halfY, hx, halfY, count, depth);
  }
  void RefineChildren(LUMCompactFunctionImpNodeUV& node, double x, double y, double hx, double hy, short count,
                      short depth) {
    const double halfX = hx / 2.0, halfY = hy / 2.0;
    // The V and U children lie on the node's centre lines and halve one extent only. The quadrants
    // follow, so that their residuals exclude these contributions.
    Refine<LUMCompactFunctionImpNodeV>(SlotOf(node._South), x, y - halfY, hx, halfY, count, depth);
    Refine<LUMCompactFunctionImpNodeV>(SlotOf(node._North), x, y + halfY, hx, halfY, count, depth);
    Refine<LUMCompactFunctionImpNodeU>(SlotOf(node._West), x - halfX, y, halfX, hy, count, depth);
    Refine<LUMCompactFunctionImpNodeU>(SlotOf(node._East), x + halfX, y, halfX, hy, count, depth);
    Refine<LUMCompactFunctionImpNodeUV>(SlotOf(node._SouthWest), x - halfX, y - halfY, halfX, halfY, count, depth);
    Refine<LUMCompactFunctionImpNodeUV>(SlotOf(node._SouthEast), x + halfX, y - halfY, halfX, halfY, count, depth);
    Refine<LUMCompactFunctionImpNodeUV>(SlotOf(node._NorthWest), x - halfX, y + halfY, halfX, halfY, count, depth);
    Refine<LUMCompactFunctionImpNodeUV>(SlotOf(node._NorthEast), x + halfX, y + halfY, halfX, halfY, count, depth);
  }

  const LUMMathFunctionXY& _F;
  double _Tolerance;
  // The tree under construction, which Refine evaluates between attachments.
  std::unique_ptr<LUMCompactFunctionImp> _Root;
};

// The second-derivative ranges of a root's tree sampled as first done: at the four diagonal
// neighbours of each position, one evaluation per derivative and point.
class Ranges {
 public:
  // Samples the four corners, then the edge midpoints and the centre with the nodes below them.
  // The root is expected to have its final tree by now, since nothing is sampled again later.
  explicit Ranges(const LUMCompactFunctionImp& root) : _Root(root) {
    double yMin, yMax, quantum;
    root.GetXYMinMaxQuantum(_XMin, _XMax, yMin, yMax, quantum);
    _YMin = yMin;
    _YMax = yMax;
    Sample(_XMin, _YMin);
    Sample(_XMin, _YMax);
    Sample(_XMax, _YMin);
    Sample(_XMax, _YMax);
    const double xMid = (_XMin + _XMax) * 0.5, yMid = (_YMin + _YMax) * 0.5;
    Walk(root.GetNorth(), xMid, _YMax, 0.5);
    Walk(root.GetSouth(), xMid, _YMin, 0.5);
    Walk(root.GetWest(), _XMin, yMid, 0.5);
    Walk(root.GetEast(), _XMax, yMid, 0.5);
    Walk(root.GetCenter(), xMid, yMid, 0.5);
  }

  // Minimum and maximum of d2/dx2, d2/dxdy and d2/dy2.
  double range[3][2] = {{1.0e80, -1.0e80}, {1.0e80, -1.0e80}, {1.0e80, -1.0e80}};

 private:
  void Sample(double x, double y) {
    // Second derivatives can jump across node lines, so points just off the position on both sides
    // catch each one-sided value. At the border some points fall outside the rectangle, where the
    // root still evaluates.
    const double dx = (_XMax - _XMin) * 1e-5, dy = (_YMax - _YMin) * 1e-5;
    const double xs[4] = {x - dx, x - dx, x + dx, x + dx};
    const double ys[4] = {y - dy, y + dy, y - dy, y + dy};
    const int orders[3][2] = {{2, 0}, {1, 1}, {0, 2}};
    for (int d = 0; d < 3; ++d) {
      for (int i = 0; i < 4; ++i) {
        const double sample = Evaluate(_Root, orders[d][0], orders[d][1], xs[i], ys[i]);
        if (sample < range[d][0]) range[d][0] = sample;
        // Not an else: the first sample has to replace both starting limits. A NaN sample changes
        // neither.
        if (sample > range[d][1]) range[d][1] = sample;
      }
    }
  }
  // The node's position, then its children's in slot order.
  template <class Node>
  void Walk(const Node* node, double x, double y, double h) {
    // Sampling before the null test means that an empty edge or centre slot still has its position
    // sampled; empty slots deeper down are skipped by the caller.
    Sample(x, y);
    if (node == nullptr) return;
    // h is the node's half-width as a fraction of the rectangle: with width 8 and h = 0.5,
    // children lie 2 to either side.
    const double ox = (_XMax - _XMin) * h * 0.5, oy = (_YMax - _YMin) * h * 0.5;
    const double offsets[][2] = {{-ox, 0}, {ox, 0}, {0, -oy}, {0, oy}, {-ox, -oy}, {ox, -oy}, {-ox, oy}, {ox, oy}};
    int slot = 0;
    ForEachChildSlot(*node, [&](const auto* child, const char*) {
      // NodeU children lie West and East, NodeV children South and North.
      const int place = std::is_same_v<Node, LUMCompactFunctionImpNodeV> ? slot + 2 : slot;
      if (child != nullptr) Walk(child, x + offsets[place][0], y + offsets[place][1], h * 0.5);
      // Empty slots are counted too, otherwise later children would take the wrong offset.
      ++slot;
    });
  }

  const LUMCompactFunctionImp& _Root;
  double _XMin, _XMax, _YMin, _YMax;
};

}  // namespace reference
