#pragma once

#include <string>

#include "CompactEvaluation.h"
#include "LUMMathFunctionXY.h"
#include "MapPictures.h"

class LUMCompactFunctionImp;

namespace cf::plot {

// "(x, y)" in short numbers.
std::string PointText(double x, double y);

// value, unless it is not finite: then throws Error naming what, its value and the point,
// "at (x, y)" after the given preposition.
double Finite(double value, const char* what, double x, double y, const char* where = "");

// The rectangle of a compact function.
DataBox RectangleOf(const LUMCompactFunctionImp& root);

// One output of the compact function g on an n x n grid over its rectangle, evaluated grid-wise by
// its flat form. Throws Error at the first sample that is not finite, naming it `what`.
Grid SampleCompact(const LUMCompactFunctionImp& g, int n, cf::Derivative output, const char* what);

using Evaluator = double (LUMMathFunctionXY::*)(const double&, const double&) const;

// |f - g| at each point of g's grid, f evaluated by `output`. Throws Error at the first point
// where f or the difference is not finite, naming f or `what`.
Grid SampleErrors(const LUMMathFunctionXY& f, Evaluator output, const Grid& g, const char* what);

}  // namespace cf::plot
