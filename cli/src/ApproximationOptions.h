#pragma once

#include <string>
#include <vector>

#include "LUMMathFunctionXY.h"
#include "cf/Approximation.h"
#include "cf/Function.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The options --rect XMIN,XMAX,YMIN,YMAX, --tol T, --max-nodes N and --max-seconds S of a command
// that approximates, with their checks.
class ApproximationOptions {
 public:
  // Whether the command offers --max-nodes and --max-seconds.
  enum class Limits { offered, none };
  // Registers the options on the command with the given defaults.
  ApproximationOptions(CLI::App& command, const cf::Rect& rectangle, double tolerance, Limits limits = Limits::offered);

  // Throws UsageError unless the four bounds are finite numbers and each minimum lies below its
  // maximum.
  cf::Rect CheckedRectangle() const;
  // Throws UsageError unless the tolerance is a positive finite number.
  double CheckedTolerance() const;
  // The limits of --max-nodes and --max-seconds, the derivatives trusted as given. Throws UsageError
  // unless the time limit is a positive finite number.
  cf::ApproxOptions CheckedLimits() const;
  // Whether --rect, or --tol, was given on the command line.
  bool RectangleGiven() const;
  bool ToleranceGiven() const;
  // Makes option exclude --rect and --tol.
  void ExcludeFrom(CLI::Option& option) const;

 private:
  std::vector<std::string> rectangle_;
  std::string tolerance_;
  CLI::Option* rectangleOption_;
  CLI::Option* toleranceOption_;
  long maxNodes_ = cf::ApproxOptions().max_nodes;
  std::string maxSeconds_;
};

// Approximates f on the rectangle to the tolerance under the options. Throws DataError when no
// compact function can be built there or stored: a sample of f is not finite, a coefficient needs
// more quanta than the formats hold, a given derivative does not match f, or a limit was reached;
// UsageError when the rectangle is too small or large or the tolerance too large.
cf::Approximation Approximated(const LUMMathFunctionXY& f, const cf::Rect& rectangle, double tolerance,
                               const cf::ApproxOptions& options);
