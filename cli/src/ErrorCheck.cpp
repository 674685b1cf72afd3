/*
 * Evaluates two functions at the same positions and keeps, for the value and each first
 * derivative, the largest absolute difference and its place.
 */
#include "ErrorCheck.h"

#include <cmath>

namespace {

void Compare(LargestError& largest, double expected, double actual, double x, double y) {
  const double error = std::fabs(actual - expected);
  // Keeps the position of the first NaN, which a later NaN would otherwise replace.
  if (std::isnan(largest.error)) return;
  if (std::isnan(error) || error > largest.error) largest = {error, x, y};
}

}  // namespace

ErrorCheck CheckApproximation(const LUMMathFunctionXY& f, const LUMMathFunctionXY& approximation,
                              const Rectangle& r, int gridSize,
                              const std::vector<TreeSummary::Position>& extraPositions) {
  ErrorCheck check;
  check.gridSize = gridSize;
  auto at = [&](double x, double y) {
    ++check.points;
    Compare(check.value, f.Eval(x, y), approximation.Eval(x, y), x, y);
    Compare(check.dX, f.EvalFirstDerivX(x, y), approximation.EvalFirstDerivX(x, y), x, y);
    Compare(check.dY, f.EvalFirstDerivY(x, y), approximation.EvalFirstDerivY(x, y), x, y);
  };
  // A double, so that i / last is a fraction: a gridSize of 3 gives 0, 0.5 and 1. A gridSize of 1
  // would give 0 / 0.
  const double last = gridSize - 1;
  for (int i = 0; i < gridSize; ++i) {
    for (int j = 0; j < gridSize; ++j) {
      at(r.xMin + (r.xMax - r.xMin) * (i / last), r.yMin + (r.yMax - r.yMin) * (j / last));
    }
  }
  for (const TreeSummary::Position& p : extraPositions) at(p.x, p.y);
  return check;
}
