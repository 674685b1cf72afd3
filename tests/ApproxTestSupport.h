#pragma once

// Host functions that record every evaluation, and node counts of a root's trees, for the tests of
// the approximation engine.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMMathFunctionXY.h"

// f and the three derivatives the engine samples.
struct SampledFunction {
  double (*value)(double x, double y);
  double (*dX)(double x, double y);
  double (*dY)(double x, double y);
  double (*dXY)(double x, double y);
};

// Which evaluator of the host function was called.
enum class Evaluator { Value, DX, DY, DXY, Other };

struct Evaluation {
  double x;
  double y;
  Evaluator evaluator;
};

// A host function that records each call. The evaluators the engine has no use for answer NaN and
// are recorded as Other, so that a call to them shows.
class RecordingFunction : public LUMMathFunctionXY {
 public:
  explicit RecordingFunction(SampledFunction f) : _F(f) {}

  double Eval(const double& x, const double& y) const override { return Record(x, y, Evaluator::Value, _F.value); }
  double EvalFirstDerivX(const double& x, const double& y) const override {
    return Record(x, y, Evaluator::DX, _F.dX);
  }
  double EvalFirstDerivY(const double& x, const double& y) const override {
    return Record(x, y, Evaluator::DY, _F.dY);
  }
  double EvalSecondDerivXY(const double& x, const double& y) const override {
    return Record(x, y, Evaluator::DXY, _F.dXY);
  }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalSecondDerivY2(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivX3(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivXY2(const double& x, const double& y) const override { return Unused(x, y); }
  double EvalThirdDerivY3(const double& x, const double& y) const override { return Unused(x, y); }

  const std::vector<Evaluation>& Evaluations() const { return _Evaluations; }
  // Positions at which the value was asked for: the four corners, then one per examined node.
  long ValueCount() const {
    return std::count_if(_Evaluations.begin(), _Evaluations.end(),
                         [](const Evaluation& e) { return e.evaluator == Evaluator::Value; });
  }
  void Clear() { _Evaluations.clear(); }
  // Room for this many calls, so that recording them allocates nothing.
  void Reserve(std::size_t calls) { _Evaluations.reserve(calls); }

  double Value(double x, double y) const { return _F.value(x, y); }
  double DX(double x, double y) const { return _F.dX(x, y); }
  double DY(double x, double y) const { return _F.dY(x, y); }

 private:
  double Record(double x, double y, Evaluator evaluator, double (*f)(double, double)) const {
    _Evaluations.push_back({x, y, evaluator});
    return f(x, y);
  }
  double Unused(double x, double y) const {
    _Evaluations.push_back({x, y, Evaluator::Other});
    return std::numeric_limits<double>::quiet_NaN();
  }

  SampledFunction _F;
  mutable std::vector<Evaluation> _Evaluations;
};

inline int CountNodes(const LUMCompactFunctionImpNodeU* node) {
  return node == nullptr ? 0 : 1 + CountNodes(node->_West) + CountNodes(node->_East);
}
inline int CountNodes(const LUMCompactFunctionImpNodeV* node) {
  return node == nullptr ? 0 : 1 + CountNodes(node->_South) + CountNodes(node->_North);
}
inline int CountNodes(const LUMCompactFunctionImpNodeUV* node) {
  if (node == nullptr) return 0;
  return 1 + CountNodes(node->_West) + CountNodes(node->_East) + CountNodes(node->_South) +
         CountNodes(node->_North) + CountNodes(node->_SouthWest) + CountNodes(node->_SouthEast) +
         CountNodes(node->_NorthWest) + CountNodes(node->_NorthEast);
}

// Nodes per refinement slot, in the order West, East, South, North, Center.
using RefinementCounts = std::array<int, 5>;

inline RefinementCounts CountRefinementNodes(const LUMCompactFunctionImp& root) {
  return {CountNodes(root.GetWest()), CountNodes(root.GetEast()), CountNodes(root.GetSouth()),
          CountNodes(root.GetNorth()), CountNodes(root.GetCenter())};
}

inline int CountCorners(const LUMCompactFunctionImp& root) {
  return (root.GetSouthWest() != nullptr) + (root.GetSouthEast() != nullptr) + (root.GetNorthWest() != nullptr) +
         (root.GetNorthEast() != nullptr);
}

inline int CountAllNodes(const LUMCompactFunctionImp& root) {
  const RefinementCounts counts = CountRefinementNodes(root);
  int total = CountCorners(root);
  for (int count : counts) total += count;
  return total;
}
