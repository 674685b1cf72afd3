#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "LUMMathFunctionXY.h"

namespace CLI {
class App;
}

// The example that a command uses when it is given no function.
extern const char* const exampleFunction;

// A host function for a command, with what the reports say about where it came from.
struct SourcedFunction {
  std::unique_ptr<LUMMathFunctionXY> function;
  // {"kind": "expression", "f", "fx", "fy", "fxy": the expressions as evaluated, "derivatives":
  // "derived" or "given"}
  nlohmann::ordered_json description;
};

// Where a command's function comes from. Today: an expression in x and y (--f), its derivatives
// derived symbolically or given by --fx, --fy and --fxy (all three or none). Another kind of source
// adds its options in the constructor and its case in Open.
class FunctionSource {
 public:
  // Registers the source's options on the command.
  explicit FunctionSource(CLI::App& command);

  // The function the options describe. Throws UsageError for bad options or expressions.
  SourcedFunction Open() const;

 private:
  std::string _F = exampleFunction;
  std::string _FX;
  std::string _FY;
  std::string _FXY;
};
