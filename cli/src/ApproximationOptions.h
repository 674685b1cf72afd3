#pragma once

#include <memory>
#include <vector>

#include "ErrorCheck.h"
#include "LUMCompactFunction.h"

namespace CLI {
class App;
}

// The options --rect XMIN,XMAX,YMIN,YMAX and --tol T of a command that approximates, with their
// checks.
class ApproximationOptions {
 public:
  // Registers the two options on the command with the given defaults.
  ApproximationOptions(CLI::App& command, const Rectangle& rectangle, double tolerance);

  // Throws UsageError unless the four bounds are finite and each minimum lies below its maximum.
  Rectangle CheckedRectangle() const;
  // Throws UsageError unless the tolerance is positive and finite.
  double CheckedTolerance() const;

 private:
  std::vector<double> _Rectangle;
  double _Tolerance;
};

// Approximates f on the rectangle to the tolerance. Throws UsageError when no compact function can be
// built there.
std::unique_ptr<LUMCompactFunction> Approximate(const LUMMathFunctionXY& f, const Rectangle& rectangle,
                                                double tolerance);
