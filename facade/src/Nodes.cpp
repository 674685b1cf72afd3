#include "cf/Nodes.h"

#include "LUMCompactFunctionImp.h"

namespace cf {

namespace {

// A node's place: position, half-extents and level below its root slot.
struct Place {
  double x, y, hx, hy;
  int level;
};

class Walker {
 public:
  Walker(int slot, const std::function<void(const PlacedNode&)>& visit) : _Slot(slot), _Visit(visit) {}

  void Visit(const LUMCompactFunctionImpNode* node, const Place& p) {
    if (node != nullptr) Report(*node, p);
  }
  void Visit(const LUMCompactFunctionImpNodeU* node, const Place& p) {
    if (node == nullptr) return;
    Report(*node, p);
    Visit(node->_West, WestHalf(p));
    Visit(node->_East, EastHalf(p));
  }
  void Visit(const LUMCompactFunctionImpNodeV* node, const Place& p) {
    if (node == nullptr) return;
    Report(*node, p);
    Visit(node->_South, SouthHalf(p));
    Visit(node->_North, NorthHalf(p));
  }
  void Visit(const LUMCompactFunctionImpNodeUV* node, const Place& p) {
    if (node == nullptr) return;
    Report(*node, p);
    Visit(node->_West, WestHalf(p));
    Visit(node->_East, EastHalf(p));
    Visit(node->_South, SouthHalf(p));
    Visit(node->_North, NorthHalf(p));
    Visit(node->_SouthWest, Quadrant(p, -1.0, -1.0));
    Visit(node->_SouthEast, Quadrant(p, 1.0, -1.0));
    Visit(node->_NorthWest, Quadrant(p, -1.0, 1.0));
    Visit(node->_NorthEast, Quadrant(p, 1.0, 1.0));
  }

 private:
  static Place WestHalf(const Place& p) { return {p.x - p.hx / 2.0, p.y, p.hx / 2.0, p.hy, p.level + 1}; }
  static Place EastHalf(const Place& p) { return {p.x + p.hx / 2.0, p.y, p.hx / 2.0, p.hy, p.level + 1}; }
  // east and north are -1 or 1.
  static Place Quadrant(const Place& p, double east, double north) {
    return {p.x + east * (p.hx / 2.0), p.y + north * (p.hy / 2.0), p.hx / 2.0, p.hy / 2.0, p.level + 1};
  }
  static Place SouthHalf(const Place& p) { return {p.x, p.y - p.hy / 2.0, p.hx, p.hy / 2.0, p.level + 1}; }
  static Place NorthHalf(const Place& p) { return {p.x, p.y + p.hy / 2.0, p.hx, p.hy / 2.0, p.level + 1}; }

  void Report(const LUMCompactFunctionImpNode& node, const Place& p) {
    _Visit(PlacedNode{_Slot, p.level, p.x, p.y, p.hx, p.hy, node});
  }

  int _Slot;
  const std::function<void(const PlacedNode&)>& _Visit;
};

}  // namespace

void visit_nodes(const LUMCompactFunctionImp& root, const std::function<void(const PlacedNode&)>& visit) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  const double dx = xMax - xMin;
  const double dy = yMax - yMin;
  const double xMiddle = xMin + dx / 2.0;
  const double yMiddle = yMin + dy / 2.0;

  auto walk = [&](int slot, const auto* node, Place place) { Walker(slot, visit).Visit(node, place); };
  walk(0, root.GetSouthWest(), {xMin, yMin, dx, dy, 1});
  walk(1, root.GetSouthEast(), {xMax, yMin, dx, dy, 1});
  walk(2, root.GetNorthWest(), {xMin, yMax, dx, dy, 1});
  walk(3, root.GetNorthEast(), {xMax, yMax, dx, dy, 1});
  walk(4, root.GetWest(), {xMin, yMiddle, dx, dy / 2.0, 1});
  walk(5, root.GetEast(), {xMax, yMiddle, dx, dy / 2.0, 1});
  walk(6, root.GetSouth(), {xMiddle, yMin, dx / 2.0, dy, 1});
  walk(7, root.GetNorth(), {xMiddle, yMax, dx / 2.0, dy, 1});
  walk(8, root.GetCenter(), {xMiddle, yMiddle, dx / 2.0, dy / 2.0, 1});
}

}  // namespace cf
