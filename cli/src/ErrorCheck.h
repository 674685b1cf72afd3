#pragma once

#include <vector>

#include "LUMMathFunctionXY.h"
#include "TreeSummary.h"

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

// The largest absolute difference of one output between two functions, and where it occurs.
struct LargestError {
  double error = 0.0;  // NaN when either function answered NaN somewhere
  double x = 0.0;
  double y = 0.0;
};

struct ErrorCheck {
  int gridSize = 0;  // points per side of the check grid
  long points = 0;   // grid points plus node positions
  LargestError value, dX, dY;
};

// Compares the approximation with f on a gridSize x gridSize grid spanning the rectangle (gridSize >= 2)
// and at the given extra positions.
ErrorCheck CheckApproximation(const LUMMathFunctionXY& f, const LUMMathFunctionXY& approximation,
                              const Rectangle& rectangle, int gridSize,
                              const std::vector<TreeSummary::Position>& extraPositions);
