/*
 * Turns a command's function options into a function to evaluate, with a JSON description of its
 * origin. The constructor registers the options, and after parsing Open reads the file if --in
 * named one and builds from expressions otherwise. Only a stored function gets a rectangle, which
 * callers use to limit where it is evaluated.
 */
#include "FunctionSource.h"

#include <CLI/CLI.hpp>

#include "ExpressionFunction.h"
#include "LUMCompactFunctionImp.h"
#include "StoredFunction.h"
#include "SymbolicDerivatives.h"
#include "UsageError.h"

const char* const exampleFunction = "sin(3*x)*cos(2*y)";

FunctionSource::FunctionSource(CLI::App& command, StoredFunctions stored)
    : _FOption(command.add_option("--f", _F, "f(x, y) as an expression in x and y")->capture_default_str()) {
  CLI::Option* expressions[] = {
      _FOption,
      command.add_option("--fx", _FX, "df/dx, instead of deriving it (with --fy and --fxy)"),
      command.add_option("--fy", _FY, "df/dy, instead of deriving it (with --fx and --fxy)"),
      command.add_option("--fxy", _FXY, "d2f/dxdy, instead of deriving it (with --fx and --fy)")};
  // _In then stays empty, so Open can only take the expression path.
  if (stored == StoredFunctions::Refused) return;
  CLI::Option* in = command.add_option("--in", _In, "a compact function stored in a file (bits or compact format)");
  // The parser itself refuses --in beside any expression option, so Open does not test for the
  // mix.
  for (CLI::Option* expression : expressions) in->excludes(expression);
}

// Asks the option and not _F, which holds the example when nothing was given.
bool FunctionSource::ExpressionGiven() const { return _FOption->count() != 0; }

SourcedFunction FunctionSource::Open() const { return _In.empty() ? OpenExpression() : OpenStored(); }

SourcedFunction FunctionSource::OpenStored() const {
  StoredFunction stored = LoadStoredFunction(_In);
  SourcedFunction result;
  Rectangle r;
  double quantum;
  // Must come before the move below, which gives the function away.
  stored.function->GetImp()->GetXYMinMaxQuantum(r.xMin, r.xMax, r.yMin, r.yMax, quantum);
  result.function = std::move(stored.function);
  nlohmann::ordered_json& description = *result.description;
  description["kind"] = "file";
  description["path"] = _In;
  description["format"] = FormatName(stored.format);
  result.rectangle = r;
  return result;
}

SourcedFunction FunctionSource::OpenExpression() const {
  // Adds three truth values: --fx and --fy without --fxy make 2, which is refused.
  const int given = !_FX.empty() + !_FY.empty() + !_FXY.empty();
  if (given != 0 && given != 3) throw UsageError("--fx, --fy and --fxy go together: give all three or none");
  const cf::PartialDerivatives expressions =
      given == 3 ? cf::DeriveFromGiven(_F, _FX, _FY, _FXY) : cf::DeriveAll(_F);
  SourcedFunction result;
  result.function = std::make_unique<cf::ExpressionFunction>(expressions);
  nlohmann::ordered_json& description = *result.description;
  description["kind"] = "expression";
  description["f"] = expressions.value;
  description["fx"] = expressions.dX;
  description["fy"] = expressions.dY;
  description["fxy"] = expressions.dXY;
  description["derivatives"] = given == 3 ? "given" : "derived";
  return result;
}
