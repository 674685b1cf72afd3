#pragma once

#include "CompactApproxReport.h"
#include "LUMCompactFunctionExport.h"
#include "LUMCompactFunctionImp.h"

class LUMMathFunctionXY;

// The approximation engine: samples a host function f(x, y) over a rectangle and builds a compact
// function root from it. The four corner nodes take f directly; the five refinement trees take the
// residual of f against the root as built so far, halving their supports while a term still weighs
// at least half the tolerance, down to twelve levels.
//
// The engine owns nothing it points to: a root returned by Run belongs to the caller.
class LUM_COMPACT_EXPORT LUMCompactApproxImp {
  // Defined only by the tests, to run one refinement step on its own.
  friend class LUMCompactApproxImpTestAccess;

 public:
  LUMCompactApproxImp();
  LUMCompactApproxImp(const LUMCompactApproxImp& other) = default;
  LUMCompactApproxImp& operator=(const LUMCompactApproxImp& other);
  ~LUMCompactApproxImp();

  // A new root approximating f on [xmin, xmax] x [ymin, ymax] with quantum 0.5 * tolerance and an
  // owner count of 0, or null when f is null, the root cannot be allocated or would not be valid
  // (widths at most 1e-20, tolerance not positive). A node that cannot be allocated leaves its slot
  // empty. The last argument is accepted and not read.
  // The run stops, and answers null, at the first sample of f that is not finite and at the first
  // kept node whose coefficient no format can store; GetReport tells which and where. An exception
  // thrown by f reaches the caller, and the nodes built so far are freed.
  LUMCompactFunctionImp* Run(const double& xmin, const double& xmax, const double& ymin, const double& ymax,
                             const LUMMathFunctionXY* f, double tolerance, double);

  // How the last Run ended.
  const cf::ApproxReport& GetReport() const { return _Report; }

  // With false, Run also builds trees whose coefficients no format can store (2^31 quanta or more),
  // for use in memory only; true, the default, stops at the first.
  void SetStopAtUnstorable(bool stop) { _StopAtUnstorable = stop; }

 private:
  // A corner node sampling f at (x, y) with half-extents (hx, hy).
  LUMCompactFunctionImpNode* ApproxNode(const double& x, const double& y, const double& hx, const double& hy);

  // The refinement tree of a root slot at (x, y) with half-extents (hx, hy). count is the number of
  // consecutive negligible levels above, depth the number of refinement levels above.
  void ApproxNodeU(LUMCompactFunctionImpNodeU*& slot, const double& x, const double& y, const double& hx,
                   const double& hy, short count, short depth);
  void ApproxNodeV(LUMCompactFunctionImpNodeV*& slot, const double& x, const double& y, const double& hx,
                   const double& hy, short count, short depth);
  void ApproxNodeUV(LUMCompactFunctionImpNodeUV*& slot, const double& x, const double& y, const double& hx,
                    const double& hy, short count, short depth);

  // The refinement below the root slots' nodes, defined in the sources alone.
  struct Refinement;

  // A bound of the node's term over its support: 0 for a null node.
  double GetC0Weight(LUMCompactFunctionImpNode* node) const;

  // Stopping the run: true (and the run stopped) when a sample is not finite, or a coefficient of a
  // node to be kept has no quantised form.
  bool StopOnNonFinite(const double& x, const double& y, const double (&samples)[4]);
  bool StopOnUnstorable(const double& x, const double& y, const double (&coefficients)[2][2]);
  bool Stopped() const { return _Report.outcome != cf::ApproxOutcome::complete; }
  // Counts a significant node discarded for lying below the last level.
  void NoteDepthLimited(const double& x, const double& y, double weight);

  LUMCompactFunctionImp* _Result;
  const LUMMathFunctionXY* _Function;
  double _Tolerance;
  cf::ApproxReport _Report;
  bool _StopAtUnstorable = true;
};
