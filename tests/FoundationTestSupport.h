#pragma once

// Fixtures shared by the representation, evaluation and function-object tests: access to the root's
// private fields, nodes that log their destruction, seeded random trees and an evaluator that sums
// the closed forms of every term whose support holds the point.

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"
#include "ShapeClosedForms.h"
#include "TreeSlots.h"

// The nine second-derivative fields in declaration order.
struct SecondDerivRanges {
  double x2Min, x2Max, xyMin, xyMax, y2Min, y2Max, x2Bound, xyBound, y2Bound;
};

class LUMCompactFunctionImpTestAccess {
 public:
  static int RefCount(const LUMCompactFunctionImp& root) { return root._RefCount; }
  static double InvDeltaX(const LUMCompactFunctionImp& root) { return root._InvDeltaX; }
  static double InvDeltaY(const LUMCompactFunctionImp& root) { return root._InvDeltaY; }

  static SecondDerivRanges Ranges(const LUMCompactFunctionImp& root) {
    return {root._SecondDerivX2Min,   root._SecondDerivX2Max,   root._SecondDerivXYMin,
            root._SecondDerivXYMax,   root._SecondDerivY2Min,   root._SecondDerivY2Max,
            root._SecondDerivX2Bound, root._SecondDerivXYBound, root._SecondDerivY2Bound};
  }
  static void SetRanges(LUMCompactFunctionImp& root, const SecondDerivRanges& r) {
    root._SecondDerivX2Min = r.x2Min;
    root._SecondDerivX2Max = r.x2Max;
    root._SecondDerivXYMin = r.xyMin;
    root._SecondDerivXYMax = r.xyMax;
    root._SecondDerivY2Min = r.y2Min;
    root._SecondDerivY2Max = r.y2Max;
    root._SecondDerivX2Bound = r.x2Bound;
    root._SecondDerivXYBound = r.xyBound;
    root._SecondDerivY2Bound = r.y2Bound;
  }

  // The nine slots, for walks over the whole tree.
  static const LUMCompactFunctionImpNode* SouthWest(const LUMCompactFunctionImp& r) { return r._SouthWest; }
  static const LUMCompactFunctionImpNode* SouthEast(const LUMCompactFunctionImp& r) { return r._SouthEast; }
  static const LUMCompactFunctionImpNode* NorthWest(const LUMCompactFunctionImp& r) { return r._NorthWest; }
  static const LUMCompactFunctionImpNode* NorthEast(const LUMCompactFunctionImp& r) { return r._NorthEast; }
  static const LUMCompactFunctionImpNodeV* West(const LUMCompactFunctionImp& r) { return r._West; }
  static const LUMCompactFunctionImpNodeV* East(const LUMCompactFunctionImp& r) { return r._East; }
  static const LUMCompactFunctionImpNodeU* South(const LUMCompactFunctionImp& r) { return r._South; }
  static const LUMCompactFunctionImpNodeU* North(const LUMCompactFunctionImp& r) { return r._North; }
  static const LUMCompactFunctionImpNodeUV* Center(const LUMCompactFunctionImp& r) { return r._Center; }
};
using TestAccess = LUMCompactFunctionImpTestAccess;

// Nodes that append their name to a shared log when destroyed, so tests see which nodes were freed,
// how often and in which order.
inline std::vector<std::string>& DestructionLog() {
  static std::vector<std::string> log;
  return log;
}

template <class Base>
class LoggedNode : public Base {
 public:
  explicit LoggedNode(std::string name) : _Name(std::move(name)) {}
  ~LoggedNode() override { DestructionLog().push_back(_Name); }

 private:
  std::string _Name;
};
using LoggedNodeU = LoggedNode<LUMCompactFunctionImpNodeU>;
using LoggedNodeV = LoggedNode<LUMCompactFunctionImpNodeV>;
using LoggedNodeUV = LoggedNode<LUMCompactFunctionImpNodeUV>;
using LoggedCorner = LoggedNode<LUMCompactFunctionImpNode>;

// Seeded random trees: coefficients uniform in [-1, 1], each child slot filled with probability
// `fill` down to `depth` levels below the slot node.
class RandomTreeBuilder {
 public:
  RandomTreeBuilder(unsigned seed, double fill) : _Engine(seed), _Fill(fill) {}

  template <class Node>
  Node* Leaf() {
    std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
    const double c[2][2] = {{coefficient(_Engine), coefficient(_Engine)}, {coefficient(_Engine), coefficient(_Engine)}};
    return new Node(c);
  }

  // A node and, down to depth levels below it, each of its child slots filled with probability fill.
  template <class Node>
  Node* Tree(int depth) {
    auto* node = Leaf<Node>();
    if (depth > 0)
      ForEachChildSlot(*node, [&](auto*& slot, const char*) {
        if (Take()) slot = Tree<SlotNode<decltype(slot)>>(depth - 1);
      });
    return node;
  }

  // Fills all nine slots of the root.
  void Fill(LUMCompactFunctionImp& root, int depth) {
    root.SetSouthWest(Leaf<LUMCompactFunctionImpNode>());
    root.SetSouthEast(Leaf<LUMCompactFunctionImpNode>());
    root.SetNorthWest(Leaf<LUMCompactFunctionImpNode>());
    root.SetNorthEast(Leaf<LUMCompactFunctionImpNode>());
    root.SetWest(Tree<LUMCompactFunctionImpNodeV>(depth));
    root.SetEast(Tree<LUMCompactFunctionImpNodeV>(depth));
    root.SetSouth(Tree<LUMCompactFunctionImpNodeU>(depth));
    root.SetNorth(Tree<LUMCompactFunctionImpNodeU>(depth));
    root.SetCenter(Tree<LUMCompactFunctionImpNodeUV>(depth));
  }

  std::mt19937& Engine() { return _Engine; }

 private:
  bool Take() { return std::uniform_real_distribution<double>(0.0, 1.0)(_Engine) < _Fill; }

  std::mt19937 _Engine;
  double _Fill;
};

// The term of one node with the closed forms, derivatives of orders (a, b) in its local coordinates.
inline double ClosedFormTerm(const double (&c)[2][2], int a, int b, double u, double v) {
  return (ValueShape(a, u) * c[0][0] + SlopeShape(a, u) * c[0][1]) * ValueShape(b, v) +
         (ValueShape(a, u) * c[1][0] + SlopeShape(a, u) * c[1][1]) * SlopeShape(b, v);
}

// Sums, over every node of the root's tree whose support holds (x, y), the closed-form term
// differentiated a times in x and b times in y, from the node geometry of the rectangle. Also returns
// the sum of the magnitudes of the terms, the scale for a rounding tolerance.
class ClosedFormReference {
 public:
  ClosedFormReference(const LUMCompactFunctionImp& root, int a, int b, double x, double y)
      : _A(a), _B(b), _X(x), _Y(y) {
    double xMin, xMax, yMin, yMax, quantum;
    root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
    const double w = xMax - xMin, h = yMax - yMin;
    const double xm = xMin + w / 2, ym = yMin + h / 2;
    Add(TestAccess::SouthWest(root), xMin, yMin, w, h);
    Add(TestAccess::SouthEast(root), xMax, yMin, w, h);
    Add(TestAccess::NorthWest(root), xMin, yMax, w, h);
    Add(TestAccess::NorthEast(root), xMax, yMax, w, h);
    WalkV(TestAccess::West(root), xMin, ym, w, h / 2);
    WalkV(TestAccess::East(root), xMax, ym, w, h / 2);
    WalkU(TestAccess::South(root), xm, yMin, w / 2, h);
    WalkU(TestAccess::North(root), xm, yMax, w / 2, h);
    WalkUV(TestAccess::Center(root), xm, ym, w / 2, h / 2);
  }

  double Value() const { return _Sum; }
  double Magnitude() const { return _Magnitude; }

 private:
  void Add(const LUMCompactFunctionImpNode* node, double xc, double yc, double hx, double hy) {
    if (node == nullptr) return;
    const double u = (_X - xc) / hx, v = (_Y - yc) / hy;
    if (std::fabs(u) > 1.0 || std::fabs(v) > 1.0) return;
    const double term = ClosedFormTerm(node->_Coefficients, _A, _B, u, v) / (std::pow(hx, _A) * std::pow(hy, _B));
    _Sum += term;
    _Magnitude += std::fabs(term);
  }
  void WalkU(const LUMCompactFunctionImpNodeU* node, double xc, double yc, double hx, double hy) {
    if (node == nullptr) return;
    Add(node, xc, yc, hx, hy);
    WalkU(node->_West, xc - hx / 2, yc, hx / 2, hy);
    WalkU(node->_East, xc + hx / 2, yc, hx / 2, hy);
  }
  void WalkV(const LUMCompactFunctionImpNodeV* node, double xc, double yc, double hx, double hy) {
    if (node == nullptr) return;
    Add(node, xc, yc, hx, hy);
    WalkV(node->_South, xc, yc - hy / 2, hx, hy / 2);
    WalkV(node->_North, xc, yc + hy / 2, hx, hy / 2);
  }
  void WalkUV(const LUMCompactFunctionImpNodeUV* node, double xc, double yc, double hx, double hy) {
    if (node == nullptr) return;
    Add(node, xc, yc, hx, hy);
    WalkU(node->_West, xc - hx / 2, yc, hx / 2, hy);
    WalkU(node->_East, xc + hx / 2, yc, hx / 2, hy);
    WalkV(node->_South, xc, yc - hy / 2, hx, hy / 2);
    WalkV(node->_North, xc, yc + hy / 2, hx, hy / 2);
    WalkUV(node->_SouthWest, xc - hx / 2, yc - hy / 2, hx / 2, hy / 2);
    WalkUV(node->_SouthEast, xc + hx / 2, yc - hy / 2, hx / 2, hy / 2);
    WalkUV(node->_NorthWest, xc - hx / 2, yc + hy / 2, hx / 2, hy / 2);
    WalkUV(node->_NorthEast, xc + hx / 2, yc + hy / 2, hx / 2, hy / 2);
  }

  int _A, _B;
  double _X, _Y;
  double _Sum = 0.0;
  double _Magnitude = 0.0;
};

// The ten point evaluators of a class with the shared names, by derivative orders (a, b).
template <class Evaluated>
struct NamedEvaluator {
  const char* name;
  int a, b;
  double (Evaluated::*evaluate)(const double&, const double&) const;
};

template <class Evaluated>
std::vector<NamedEvaluator<Evaluated>> TenEvaluators() {
  return {{"Eval", 0, 0, &Evaluated::Eval},
          {"EvalFirstDerivX", 1, 0, &Evaluated::EvalFirstDerivX},
          {"EvalFirstDerivY", 0, 1, &Evaluated::EvalFirstDerivY},
          {"EvalSecondDerivX2", 2, 0, &Evaluated::EvalSecondDerivX2},
          {"EvalSecondDerivXY", 1, 1, &Evaluated::EvalSecondDerivXY},
          {"EvalSecondDerivY2", 0, 2, &Evaluated::EvalSecondDerivY2},
          {"EvalThirdDerivX3", 3, 0, &Evaluated::EvalThirdDerivX3},
          {"EvalThirdDerivX2Y", 2, 1, &Evaluated::EvalThirdDerivX2Y},
          {"EvalThirdDerivXY2", 1, 2, &Evaluated::EvalThirdDerivXY2},
          {"EvalThirdDerivY3", 0, 3, &Evaluated::EvalThirdDerivY3}};
}
