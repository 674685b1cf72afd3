#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ErrorCheck.h"
#include "LUMCompactFunction.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// How much an approximation may examine and how long it may take; the defaults of the options.
struct ApproximationLimits {
  long maxNodes = 4000000;  // refinement nodes examined
  double maxSeconds = 60.0;  // wall-clock time
};

// The options --rect XMIN,XMAX,YMIN,YMAX, --tol T, --max-nodes N and --max-seconds S of a command
// that approximates, with their checks.
class ApproximationOptions {
 public:
  // Whether the command offers --max-nodes and --max-seconds.
  enum class Limits { offered, none };
  // Registers the options on the command with the given defaults.
  ApproximationOptions(CLI::App& command, const Rectangle& rectangle, double tolerance,
                       Limits limits = Limits::offered);

  // Throws UsageError unless the four bounds are finite numbers and each minimum lies below its
  // maximum.
  Rectangle CheckedRectangle() const;
  // Throws UsageError unless the tolerance is a positive finite number.
  double CheckedTolerance() const;
  // Throws UsageError unless the time limit is a positive finite number.
  ApproximationLimits CheckedLimits() const;
  // Whether --rect, or --tol, was given on the command line.
  bool RectangleGiven() const;
  bool ToleranceGiven() const;
  // Makes option exclude --rect and --tol.
  void ExcludeFrom(CLI::Option& option) const;

 private:
  std::vector<std::string> _Rectangle;
  std::string _Tolerance;
  CLI::Option* _RectangleOption;
  CLI::Option* _ToleranceOption;
  long _MaxNodes = ApproximationLimits().maxNodes;
  std::string _MaxSeconds;
};

// Approximates f on the rectangle to the tolerance within the limits. Throws DataError when no
// compact function can be built there or stored: a sample of f is not finite, a coefficient needs
// more quanta than the formats hold, the rectangle is too small, or a limit was reached.
std::unique_ptr<LUMCompactFunction> Approximate(const LUMMathFunctionXY& f, const Rectangle& rectangle,
                                                double tolerance, const ApproximationLimits& limits = {});
