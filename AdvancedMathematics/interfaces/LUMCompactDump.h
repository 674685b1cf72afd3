#pragma once

#include "LUMCompactFunctionExport.h"
#include "LUMRawColldouble.h"

class LUMCompactFunctionImp;
class LUMCompactFunctionImpNode;
class LUMCompactFunctionImpNodeU;
class LUMCompactFunctionImpNodeV;
class LUMCompactFunctionImpNodeUV;
class LUMKEPOutput;

// A text trace, in French, of three compact functions giving the X, Y and Z coordinates of a surface
// over one parameter square: the four corners, then level by level every refinement node with its
// road from the root slot it hangs from and the 3D point at its position. A node that one function
// has and another lacks is written as absent in the other.
//
// The dump reads the three roots and writes to the output; it owns neither, takes no reference and
// changes nothing in them. All four must outlive it. Run may be called any number of times.
class LUM_COMPACT_EXPORT LUMCompactDump {
 public:
  LUMCompactDump(LUMCompactFunctionImp* functionX, LUMCompactFunctionImp* functionY, LUMCompactFunctionImp* functionZ,
                 LUMKEPOutput& output);
  LUMCompactDump(const LUMCompactDump& other);
  LUMCompactDump& operator=(const LUMCompactDump& other);
  ~LUMCompactDump();

  // Writes the whole dump. A null root is reported through LUMKEPnull and nothing is written.
  void Run();

 protected:
  // The walk: each descent enters the three trees' nodes at one road (null where a tree lacks the
  // node, at least one present), writes them when they lie at the current level and, above that
  // level, descends into their children in the dump's order.
  void DumpNodeU(LUMCompactFunctionImpNodeU* x, LUMCompactFunctionImpNodeU* y, LUMCompactFunctionImpNodeU* z);
  void DumpNodeV(LUMCompactFunctionImpNodeV* x, LUMCompactFunctionImpNodeV* y, LUMCompactFunctionImpNodeV* z);
  void DumpNodeUV(LUMCompactFunctionImpNodeUV* x, LUMCompactFunctionImpNodeUV* y, LUMCompactFunctionImpNodeUV* z);
  // Cuts the six roads back to the lengths given (only read) and climbs back one level.
  void UpdateRoad(int& xu, int& xv, int& yu, int& yv, int& zu, int& zv);

  // The writers. Corner index 1 to 4 is South_West, South_East, North_West, North_East; the corner
  // nodes themselves are not read. Function index 1 to 3 is X, Y, Z; the node given to WriteNode is
  // not read either, and u, v come back as the node's position in the parameter square.
  void DumpNodeCorner(int index, LUMCompactFunctionImpNode* x, LUMCompactFunctionImpNode* y,
                      LUMCompactFunctionImpNode* z);
  void DumpNode(LUMCompactFunctionImpNode* x, LUMCompactFunctionImpNode* y, LUMCompactFunctionImpNode* z);
  void WriteNode(int index, LUMCompactFunctionImpNode* node, double& u, double& v);
  void WriteEmptyNode(int index);

 private:
  // Writes the pass of the current level; returns whether no group had a node at that level.
  bool DumpLevel();
  // Walks one group from its root slot; returns 1 when it wrote no node.
  template <class Node>
  int DumpGroup(Node* LUMCompactFunctionImp::*slot, double baseU, double baseV,
                void (LUMCompactDump::*descent)(Node*, Node*, Node*));
  // One step of a descent into the children held in `slot`, if any of the three nodes has one.
  template <class Parent, class Child>
  void DumpChildren(Parent* x, Parent* y, Parent* z, Child* Parent::*slot, double stepU, double stepV,
                    void (LUMCompactDump::*descent)(Child*, Child*, Child*));
  void EmptyRoads();
  // Reports a null root through LUMKEPnull; returns whether there was one.
  bool ReportMissingRoot() const;
  // Writes the 3D point at the relative position (u, v) of the three rectangles.
  void WritePoint(double u, double v);

  LUMCompactFunctionImp* _FunctionX;
  LUMCompactFunctionImp* _FunctionY;
  LUMCompactFunctionImp* _FunctionZ;
  int _NoLeaf;  // 1 while the current group has written no node at the current level
  int _Depth;   // depth of the visited node; 1 for a node in a root slot
  int _Level;   // the level the current pass writes
  // Road of the visited node in each tree: the root slot's relative position, then one step (-1, 0
  // or +1) per level in u (West to East) and in v (South to North).
  LUMRawColldouble _RoadXU;
  LUMRawColldouble _RoadXV;
  LUMRawColldouble _RoadYU;
  LUMRawColldouble _RoadYV;
  LUMRawColldouble _RoadZU;
  LUMRawColldouble _RoadZV;
  LUMKEPOutput* _Output;
};
