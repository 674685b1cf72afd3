// The dump's text: corner blocks, node blocks with each function's road, and the 3D point lines.
#include <algorithm>

#include "LUMCompactDump.h"
#include "LUMCompactFunctionImp.h"
#include "LUMKEPOutput.h"

namespace {

struct Corner {
  const char* name;
  double u;
  double v;
};

// Indexed by corner index - 1.
constexpr Corner Corners[] = {
    {"South_West", 0.0, 0.0}, {"South_East", 1.0, 0.0}, {"North_West", 0.0, 1.0}, {"North_East", 1.0, 1.0}};

struct Group {
  double u;
  double v;
  const char* name;
};

// Root slots by the relative position that opens a road.
constexpr Group Groups[] = {
    {0.5, 0.0, "_South "}, {0.5, 1.0, "_North "}, {0.0, 0.5, "_West "}, {1.0, 0.5, "_East "}, {0.5, 0.5, "_Center "}};

// Empty for a position that opens no group (a corner).
const char* GroupName(double u, double v) {
  for (const Group& group : Groups) {
    if (group.u == u && group.v == v) return group.name;
  }
  return "";
}

// Moves a position by one road step of weight `weight` and returns the direction's name ("" for a
// zero step).
const char* TakeStep(double step, double weight, double& position, const char* lowerName, const char* upperName) {
  if (step != 0.0) position += step > 0.0 ? weight : -weight;
  if (step == -1.0) return lowerName;
  if (step == 1.0) return upperName;
  return "";
}

// The function's value at the relative position (u, v) of its own rectangle.
double EvalAtRelative(const LUMCompactFunctionImp& function, double u, double v) {
  double xMin = 0.0;
  double xMax = 0.0;
  double yMin = 0.0;
  double yMax = 0.0;
  double quantum = 0.0;
  function.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  const double x = (xMax - xMin) * u + xMin;
  const double y = (yMax - yMin) * v + yMin;
  return function.Eval(x, y);
}

}  // namespace

void LUMCompactDump::DumpNodeCorner(int index, LUMCompactFunctionImpNode* /*x*/, LUMCompactFunctionImpNode* /*y*/,
                                    LUMCompactFunctionImpNode* /*z*/) {
  *_Output << " ---> Corner " << index << " = ";
  double u = 0.0;
  double v = 0.0;
  if (index >= 1 && index <= 4) {
    const Corner& corner = Corners[index - 1];
    *_Output << corner.name << "\n";
    u = corner.u;
    v = corner.v;
  }
  if (ReportMissingRoot()) return;
  WritePoint(u, v);
}

void LUMCompactDump::DumpNode(LUMCompactFunctionImpNode* x, LUMCompactFunctionImpNode* y,
                              LUMCompactFunctionImpNode* z) {
  if (_Depth != _Level) return;
  _NoLeaf = 0;
  LUMCompactFunctionImpNode* const nodes[] = {x, y, z};
  double u[] = {0.0, 0.0, 0.0};
  double v[] = {0.0, 0.0, 0.0};
  for (int index = 1; index <= 3; ++index) {
    if (nodes[index - 1] != nullptr) {
      WriteNode(index, nodes[index - 1], u[index - 1], v[index - 1]);
    } else {
      WriteEmptyNode(index);
    }
  }
  // Positions are never negative, so a function without the node leaves its zeros out.
  const double nodeU = std::max({u[0], u[1], u[2]});
  const double nodeV = std::max({v[0], v[1], v[2]});
  if (ReportMissingRoot()) return;
  WritePoint(nodeU, nodeV);
}

void LUMCompactDump::WriteNode(int index, LUMCompactFunctionImpNode* /*node*/, double& u, double& v) {
  static const char* const Headings[] = {" EN X : ", " EN Y : ", " EN Z : "};
  const LUMRawColldouble* const roadsU[] = {&_RoadXU, &_RoadYU, &_RoadZU};
  const LUMRawColldouble* const roadsV[] = {&_RoadXV, &_RoadYV, &_RoadZV};
  const LUMRawColldouble noRoad(0);
  const bool known = index >= 1 && index <= 3;
  if (known) *_Output << Headings[index - 1] << "\n";
  const LUMRawColldouble& roadU = known ? *roadsU[index - 1] : noRoad;
  const LUMRawColldouble& roadV = known ? *roadsV[index - 1] : noRoad;
  const int lengthU = roadU.Size();
  const int lengthV = roadV.Size();
  const int length = std::max(lengthU, lengthV);
  if (lengthU >= 1) u = roadU[1];
  if (lengthV >= 1) v = roadV[1];
  *_Output << GroupName(u, v);
  double weight = 0.5;
  for (int k = 2; k <= length; ++k) {
    weight *= 0.5;  // 0.5^k, exact
    *_Output << "---";
    if (k <= lengthV) *_Output << TakeStep(roadV[k], weight, v, "_South", "_North");
    if (k <= lengthU) *_Output << TakeStep(roadU[k], weight, u, "_West", "_East");
  }
  *_Output << " \n ";
}

void LUMCompactDump::WriteEmptyNode(int index) {
  static const char* const Texts[] = {"Pas de feuille en X ", "Pas de feuille en Y ", "Pas de feuille en Z "};
  if (index < 1 || index > 3) return;
  *_Output << Texts[index - 1] << "\n";
}

void LUMCompactDump::WritePoint(double u, double v) {
  const double pointX = EvalAtRelative(*_FunctionX, u, v);
  const double pointY = EvalAtRelative(*_FunctionY, u, v);
  const double pointZ = EvalAtRelative(*_FunctionZ, u, v);
  *_Output << "Le Point 3D correspondant est :  [ " << pointX << " , " << pointY << " , " << pointZ << " ] "
           << "\n";
}
