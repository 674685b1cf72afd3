#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ApproximationOptions.h"
#include "ExpressionFunction.h"
#include "LUMCompactFunction.h"
#include "cf/Function.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The built-in surface: a patch of the torus with radii 2 and 0.5, x the angle around its axis (a
// quarter turn) and y the angle around the tube (its upper half), at a tolerance that keeps the dump
// about seventy lines long.
extern const std::array<const char*, 3> torusPatch;
constexpr cf::Rect torusParameters{0.0, 1.5707963267948966, 0.0, 3.141592653589793};
constexpr double torusTolerance = 0.01;

// The options of the three coordinates, without their "--", and the function of one of them.
inline constexpr std::array<const char*, 3> coordinateNames = {"x", "y", "z"};
// Throws UsageError naming the option --x, --y or --z (coordinate 0, 1, 2) whose expression is bad.
std::unique_ptr<cf::ExpressionFunction> CoordinateExpression(const std::string& expression, std::size_t coordinate);

// The X, Y and Z coordinates of a parametric surface over one parameter square: three stored
// functions (the arguments FX FY FZ, in either format), or three expressions in the parameters x and
// y (--x, --y, --z, by default the torus patch) approximated over one rectangle.
class SurfaceSource {
 public:
  // Registers the arguments and options on the command: the files exclude the expressions and the
  // approximation's --rect and --tol.
  SurfaceSource(CLI::App& command, const ApproximationOptions& approximation);

  bool HasFiles() const { return !files_.empty(); }
  // Whether any of --x, --y, --z was given.
  bool HasExpressions() const;

  // The three stored functions, when HasFiles(). Throws UsageError naming a bad file.
  std::array<std::unique_ptr<LUMCompactFunction>, 3> Load() const;
  // The three expressions approximated over the parameters to the tolerance. Throws UsageError for a
  // bad expression, or when only some of --x, --y, --z are given.
  std::array<std::unique_ptr<LUMCompactFunction>, 3> Approximated(const cf::Rect& parameters, double tolerance,
                                                                  const cf::ApproxOptions& limits) const;

  // The files or expressions, for a title.
  std::string Description() const;

 private:
  std::vector<std::string> files_;
  std::array<std::string, 3> expressions_;
  std::array<CLI::Option*, 3> expressionOptions_{};
};
