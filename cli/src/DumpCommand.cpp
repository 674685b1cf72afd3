#include "DumpCommand.h"

#include <CLI/CLI.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ApproximationOptions.h"
#include "ExpressionFunction.h"
#include "LUMCompactDump.h"
#include "LUMCompactFunction.h"
#include "LUMKEPOutput.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "SymbolicDerivatives.h"
#include "UsageError.h"

namespace {

// The built-in surface: a patch of the torus with radii 2 and 0.5, x the angle around its axis (a
// quarter turn) and y the angle around the tube (its upper half), at a tolerance that keeps the dump
// about seventy lines long.
constexpr std::array<const char*, 3> torusPatch = {"(2 + 0.5*cos(y))*cos(x)", "(2 + 0.5*cos(y))*sin(x)", "0.5*sin(y)"};
constexpr Rectangle torusParameters{0.0, 1.5707963267948966, 0.0, 3.141592653589793};
constexpr double torusTolerance = 0.01;

constexpr std::array<const char*, 3> coordinateNames = {"x", "y", "z"};

class DumpCommand {
 public:
  explicit DumpCommand(CLI::App& command) : _Approximation(command, torusParameters, torusTolerance) {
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
    files->excludes("--rect")->excludes("--tol");
  }

  int Run(const CommandStreams& io) const {
    std::array<std::unique_ptr<LUMCompactFunction>, 3> coordinates;
    if (_Files.empty()) {
      coordinates = Approximated();
    } else {
      for (std::size_t i = 0; i < coordinates.size(); ++i) coordinates[i] = LoadStoredFunction(_Files[i]).function;
    }
    // Both sources give every function a root, so the dump has all three.
    LUMKEPOutput output(io.out);
    LUMCompactDump dump(coordinates[0]->GetImp(), coordinates[1]->GetImp(), coordinates[2]->GetImp(), output);
    dump.Run();
    return 0;
  }

 private:
  std::array<std::unique_ptr<LUMCompactFunction>, 3> Approximated() const {
    std::size_t given = 0;
    for (const CLI::Option* option : _ExpressionOptions) given += option->count();
    if (given != 0 && given != _ExpressionOptions.size()) {
      throw UsageError("--x, --y and --z go together: give all three or none");
    }
    const Rectangle parameters = _Approximation.CheckedRectangle();
    const double tolerance = _Approximation.CheckedTolerance();
    std::array<std::unique_ptr<LUMCompactFunction>, 3> result;
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = Approximate(Coordinate(i), parameters, tolerance);
    return result;
  }

  // Throws UsageError naming the option whose expression is bad.
  cf::ExpressionFunction Coordinate(std::size_t i) const {
    try {
      return cf::ExpressionFunction(cf::DeriveAll(_Expressions[i]));
    } catch (const cf::ExpressionError& error) {
      throw UsageError(std::string("--") + coordinateNames[i] + ": " + error.what());
    }
  }

  ApproximationOptions _Approximation;
  std::vector<std::string> _Files;
  std::array<std::string, 3> _Expressions;
  std::array<CLI::Option*, 3> _ExpressionOptions{};
};

}  // namespace

CommandAction AddDumpCommand(CLI::App& application) {
  return AddSubcommand<DumpCommand>(
      application, "dump", "Dump the trees of three compact functions forming a surface (default: a patch of a torus)");
}
