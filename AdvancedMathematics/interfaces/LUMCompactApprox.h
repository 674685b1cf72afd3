#pragma once

#include "LUMCompactFunctionExport.h"

class LUMCompactApproxImp;
class LUMCompactFunction;
class LUMMathFunctionXY;

// Runs an approximation engine and hands the result out as a function object.
class LUM_COMPACT_EXPORT LUMCompactApprox {
 public:
  // Creates the engine; if that allocation fails, every Run answers null.
  LUMCompactApprox();
  LUMCompactApprox(const LUMCompactApprox&) = delete;
  LUMCompactApprox& operator=(const LUMCompactApprox&) = delete;
  ~LUMCompactApprox();

  // The engine's Run with the same arguments, the root wrapped in a new function object that the
  // caller owns; null when the engine or the function object is missing.
  LUMCompactFunction* Run(const double& xmin, const double& xmax, const double& ymin, const double& ymax,
                          const LUMMathFunctionXY* f, double tolerance, double unused);

 private:
  LUMCompactApproxImp* _Imp;
};
