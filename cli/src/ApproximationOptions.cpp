#include "ApproximationOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <sstream>

#include "LUMCompactApprox.h"
#include "UsageError.h"

ApproximationOptions::ApproximationOptions(CLI::App& command, const Rectangle& rectangle, double tolerance)
    : _Rectangle{rectangle.xMin, rectangle.xMax, rectangle.yMin, rectangle.yMax}, _Tolerance(tolerance) {
  command.add_option("--rect", _Rectangle, "the rectangle XMIN,XMAX,YMIN,YMAX")
      ->delimiter(',')
      ->expected(4)
      ->capture_default_str();
  command.add_option("--tol", _Tolerance, "the tolerance, a positive number")->capture_default_str();
}

Rectangle ApproximationOptions::CheckedRectangle() const {
  const Rectangle r{_Rectangle[0], _Rectangle[1], _Rectangle[2], _Rectangle[3]};
  for (double bound : _Rectangle) {
    if (!std::isfinite(bound)) throw UsageError("--rect needs four finite numbers XMIN,XMAX,YMIN,YMAX");
  }
  if (!(r.xMin < r.xMax)) throw UsageError("--rect: XMIN must be below XMAX");
  if (!(r.yMin < r.yMax)) throw UsageError("--rect: YMIN must be below YMAX");
  return r;
}

double ApproximationOptions::CheckedTolerance() const {
  if (!(std::isfinite(_Tolerance) && _Tolerance > 0.0)) {
    std::ostringstream given;
    given << _Tolerance;
    throw UsageError("--tol must be a positive finite number, not " + given.str());
  }
  return _Tolerance;
}

std::unique_ptr<LUMCompactFunction> Approximate(const LUMMathFunctionXY& f, const Rectangle& r, double tolerance) {
  LUMCompactApprox engine;
  std::unique_ptr<LUMCompactFunction> result(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &f, tolerance, 0.0));
  if (result == nullptr || result->GetImp() == nullptr) {
    throw UsageError(
        "the approximation failed: the rectangle is too small or too large, or the tolerance too large, to hold a "
        "compact function (widths and heights finite and above 1e-20, 2^31 times half the tolerance finite)");
  }
  return result;
}
