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

std::unique_ptr<cf::ExpressionFunction> CoordinateExpression(const std::string& expression, std::size_t i) {
  try {
    return std::make_unique<cf::ExpressionFunction>(DerivedApart([&] { return cf::DeriveAll(expression); }));
  } catch (const cf::ExpressionError& error) {
    throw UsageError(std::string("--") + coordinateNames[i] + ": " + error.what());
  }
}

SurfaceSource::SurfaceSource(CLI::App& command, const ApproximationOptions& approximation) {
  CLI::Option* files =
      command.add_option("files", _Files, "FX FY FZ: three stored functions, in either format")->expected(3);
  for (std::size_t i = 0; i < _Expressions.size(); ++i) {
    const std::string name = std::string("--") + coordinateNames[i];
    _Expressions[i] = torusPatch[i];
    _ExpressionOptions[i] = command
                                .add_option(name, _Expressions[i],
                                            std::string("the ") + coordinateNames[i] +
                                                " coordinate as an expression in the parameters x and y")
                                ->capture_default_str();
    files->excludes(_ExpressionOptions[i]);
  }
  approximation.ExcludeFrom(*files);
}

bool SurfaceSource::HasExpressions() const {
  for (const CLI::Option* option : _ExpressionOptions) {
    if (option->count() != 0) return true;
  }
  return false;
}

std::array<std::unique_ptr<LUMCompactFunction>, 3> SurfaceSource::Load() const {
  std::array<std::unique_ptr<LUMCompactFunction>, 3> result;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = LoadStoredFunction(_Files[i]).function;
  return result;
}

std::array<std::unique_ptr<LUMCompactFunction>, 3> SurfaceSource::Approximated(const cf::Rect& parameters,
                                                                               double tolerance,
                                                                               const cf::ApproxOptions& limits) const {
  std::size_t given = 0;
  for (const CLI::Option* option : _ExpressionOptions) given += option->count();
  if (given != 0 && given != _ExpressionOptions.size()) {
    throw UsageError("--x, --y and --z go together: give all three or none");
  }
  std::array<std::unique_ptr<LUMCompactFunction>, 3> result;
  for (std::size_t i = 0; i < result.size(); ++i) {
    result[i] = Approximate(*CoordinateExpression(_Expressions[i], i), parameters, tolerance, limits);
  }
  return result;
}

std::string SurfaceSource::Description() const {
  if (HasFiles()) return _Files[0] + ", " + _Files[1] + ", " + _Files[2];
  if (!HasExpressions()) return "a torus patch";
  return "(x, y, z) = (" + _Expressions[0] + ", " + _Expressions[1] + ", " + _Expressions[2] + ")";
}
