#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Json.h"
#include "LUMMathFunctionXY.h"
#include "SymbolicDerivatives.h"
#include "cf/Function.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// What derive gives (cf::DeriveAll or cf::DeriveFromGiven), computed in a child process
// (IsolatedStep.h): the symbolic library does not survive a failed allocation while it prints the
// derivatives. Throws what derive throws.
cf::PartialDerivatives DerivedApart(const std::function<cf::PartialDerivatives()>& derive);

// The example that a command uses when it is given no function.
extern const char* const exampleFunction;

// A host function for a command, with what the reports say about where it came from.
struct SourcedFunction {
  std::unique_ptr<LUMMathFunctionXY> function;
  // For an expression: {"kind": "expression", "f", "fx", "fy", "fxy": the expressions as evaluated,
  // "derivatives": "derived" or "given"}. For a stored function: {"kind": "file", "path", "format":
  // "bits" or "compact"}.
  JsonDocument description;
  // For a stored function, the rectangle it covers; an expression covers the whole plane.
  std::optional<cf::Rect> rectangle;
};

// Where a command's function comes from: an expression in x and y (--f), its derivatives derived
// symbolically or given by --fx, --fy and --fxy (all three or none); or, for commands that accept
// them, a compact function stored in a file of either format (--in). Another kind of source adds its
// options in the constructor and its case in Open.
class FunctionSource {
 public:
  enum class StoredFunctions { Accepted, Refused };

  // Registers the source's options on the command; --in only when stored functions are accepted.
  FunctionSource(CLI::App& command, StoredFunctions stored);

  // Whether --f was given on the command line.
  bool ExpressionGiven() const;

  // The function the options describe. Throws UsageError for bad options, expressions or files.
  SourcedFunction Open() const;

 private:
  SourcedFunction OpenExpression() const;
  SourcedFunction OpenStored() const;

  std::string f_ = exampleFunction;
  std::string fx_;
  std::string fy_;
  std::string fxy_;
  std::string in_;
  CLI::Option* fOption_;  // declared after f_, which it reads when it is made
};
