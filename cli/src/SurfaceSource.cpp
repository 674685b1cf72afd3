/*
 * Supplies the three coordinate functions of a parametric surface, from stored files or from
 * expressions that default to a torus patch. The constructor registers the options and their
 * exclusions; after parsing, HasFiles tells the caller whether Load applies or Approximated should
 * build the functions.
 */
#include "SurfaceSource.h"

#include <CLI/CLI.hpp>

#include "ApproximationOptions.h"
#include "ExpressionError.h"
#include "ExpressionFunction.h"
#include "FunctionSource.h"
#include "StoredFunction.h"
#include "SymbolicDerivatives.h"
#include "UsageError.h"

const std::array<const char*, 3> torusPatch = {"(2 + 0.5*cos(y))*cos(x)", "(2 + 0.5*cos(y))*sin(x)", "0.5*sin(y)"};

// Rewraps a parse failure under the option's name, so a bad second coordinate is reported as "--y:
// ...". The index must be 0, 1 or 2.
std::unique_ptr<cf::ExpressionFunction> CoordinateExpression(const std::string& expression, std::size_t i) {
  try {
    return std::make_unique<cf::ExpressionFunction>(DerivedApart([&] { return cf::DeriveAll(expression); }));
  } catch (const cf::ExpressionError& error) {
    throw UsageError(std::string("--") + coordinateNames[i] + ": " + error.what());
  }
}

// The parser writes into the members later, so this object must not move before parsing is done.
SurfaceSource::SurfaceSource(CLI::App& command, const ApproximationOptions& approximation) {
  CLI::Option* files =
      command.add_option("files", files_, "FX FY FZ: three stored functions, in either format")->expected(3);
  for (std::size_t i = 0; i < expressions_.size(); ++i) {
    const std::string name = std::string("--") + coordinateNames[i];
    expressions_[i] = torusPatch[i];
    expressionOptions_[i] = command
                                .add_option(name, expressions_[i],
                                            std::string("the ") + coordinateNames[i] +
                                                " coordinate as an expression in the parameters x and y")
                                ->capture_default_str();
    files->excludes(expressionOptions_[i]);
  }
  approximation.ExcludeFrom(*files);
}

// Asks the options, not the strings, which are never empty at the start because of the defaults.
bool SurfaceSource::HasExpressions() const {
  for (const CLI::Option* option : expressionOptions_) {
    if (option->count() != 0) return true;
  }
  return false;
}

// Needs HasFiles(): the parser's expected(3) ensures three names if there are any, and without
// them files_[i] would read past the end.
std::array<std::unique_ptr<LUMCompactFunction>, 3> SurfaceSource::Load() const {
  std::array<std::unique_ptr<LUMCompactFunction>, 3> result;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = PlatformCopy(LoadStoredFunction(files_[i]).function);
  return result;
}

std::array<std::unique_ptr<LUMCompactFunction>, 3> SurfaceSource::Approximated(const cf::Rect& parameters,
                                                                               double tolerance,
                                                                               const cf::ApproxOptions& limits) const {
  std::size_t given = 0;
  for (const CLI::Option* option : expressionOptions_) given += option->count();
  if (given != 0 && given != expressionOptions_.size()) {
    throw UsageError("--x, --y and --z go together: give all three or none");
  }
  std::array<std::unique_ptr<LUMCompactFunction>, 3> result;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // The leading :: picks the free function; without it the name would find this member.
    result[i] = PlatformCopy(
        *::Approximated(*CoordinateExpression(expressions_[i], i), parameters, tolerance, limits).function);
  }
  return result;
}

// Files come first, as they exclude the expressions; the torus name is used when no coordinate was
// given.
std::string SurfaceSource::Description() const {
  if (HasFiles()) return files_[0] + ", " + files_[1] + ", " + files_[2];
  if (!HasExpressions()) return "a torus patch";
  return "(x, y, z) = (" + expressions_[0] + ", " + expressions_[1] + ", " + expressions_[2] + ")";
}
