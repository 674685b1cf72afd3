/*
 * Opens the function a command works on and describes its origin for the reports. Open takes the
 * stored file when --in was given and the expression otherwise; the two cannot be mixed, because
 * --in excludes all the expression options. Expressions are derived in a child process, which
 * hands ten texts back as one run of bytes, and the parent splits it in the same order.
 */
#include "FunctionSource.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "ExpressionFunction.h"
#include "IsolatedStep.h"
#include "LUMCompactFunctionImp.h"
#include "MosaicSource.h"
#include "StoredFunction.h"
#include "SymbolicDerivatives.h"
#include "UsageError.h"

const char* const exampleFunction = "sin(3*x)*cos(2*y)";

FunctionSource::FunctionSource(CLI::App& command, StoredFunctions stored)
    : fOption_(command.add_option("--f", f_, "f(x, y) as an expression in x and y")->capture_default_str()) {
  CLI::Option* expressions[] = {
      fOption_, command.add_option("--fx", fx_, "df/dx, instead of deriving it (with --fy and --fxy)"),
      command.add_option("--fy", fy_, "df/dy, instead of deriving it (with --fx and --fxy)"),
      command.add_option("--fxy", fxy_, "d2f/dxdy, instead of deriving it (with --fx and --fy)")};
  // Without --in registered, in_ stays empty and Open can only take the expression.
  if (stored == StoredFunctions::Refused) return;
  CLI::Option* in = command.add_option(
      "--in", in_, "a compact function stored in a file (bits or compact format), or a mosaic's index.cfm");
  for (CLI::Option* expression : expressions) in->excludes(expression);
}

// Counts the option instead of looking at f_, which holds the example text even when --f was not
// given.
bool FunctionSource::ExpressionGiven() const { return fOption_->count() != 0; }

SourcedFunction FunctionSource::Open() const { return in_.empty() ? OpenExpression() : OpenStored(); }

SourcedFunction FunctionSource::OpenStored() const {
  // An index is tested for first, since a mosaic comes through the same --in option but has its
  // own way of opening.
  if (IsMosaicIndex(in_)) return OpenMosaic(in_);
  const StoredFunction stored = LoadStoredFunction(in_);
  SourcedFunction result;
  cf::Rect r;
  double quantum;
  stored.function.root().GetXYMinMaxQuantum(r.xmin, r.xmax, r.ymin, r.ymax, quantum);
  // stored ends with this call, so the result is given a function of its own.
  result.function = PlatformCopy(stored.function);
  nlohmann::ordered_json& description = *result.description;
  description["kind"] = "file";
  description["path"] = in_;
  description["format"] = FormatName(stored.format);
  result.rectangle = r;
  return result;
}

namespace {

// The ten expressions, in the order of cf::PartialDerivatives.
std::array<std::string*, 10> Texts(cf::PartialDerivatives& d) {
  // Returns pointers, so the one list serves for reading in the child and for filling in the
  // parent. Changing its order for one side alone would swap derivatives without an error.
  return {&d.value, &d.dX, &d.dY, &d.dX2, &d.dXY, &d.dY2, &d.dX3, &d.dX2Y, &d.dXY2, &d.dY3};
}

}  // namespace

// The texts travel from the child each ended by a NUL, which no expression holds.
cf::PartialDerivatives DerivedApart(const std::function<cf::PartialDerivatives()>& derive) {
  // Only the returned bytes reach the parent; anything the lambda changed in captured variables
  // would stay in the child.
  const std::vector<unsigned char> bytes = RunIsolated("deriving the expressions", [&] {
    cf::PartialDerivatives derived = derive();
    std::vector<unsigned char> joined;
    for (const std::string* text : Texts(derived)) {
      joined.insert(joined.end(), text->begin(), text->end());
      joined.push_back('\0');
    }
    return joined;
  });
  cf::PartialDerivatives derived;
  auto start = bytes.begin();
  for (std::string* text : Texts(derived)) {
    // For "x*y" followed by "y" the bytes are x*y NUL y NUL: the first text ends at offset 3 and
    // the next starts at 4. The end is checked before it is stepped over, so start cannot pass the
    // end of the bytes.
    const auto end = std::find(start, bytes.end(), '\0');
    if (end == bytes.end()) throw DataError("deriving the expressions gave fewer than ten texts");
    text->assign(start, end);
    start = end + 1;
  }
  return derived;
}

SourcedFunction FunctionSource::OpenExpression() const {
  // Each test adds 0 or 1, so any count but 0 and 3 means an incomplete set. An option given an
  // empty text counts as not given.
  const int given = !fx_.empty() + !fy_.empty() + !fxy_.empty();
  if (given != 0 && given != 3) throw UsageError("--fx, --fy and --fxy go together: give all three or none");
  const cf::PartialDerivatives expressions =
      DerivedApart([&] { return given == 3 ? cf::DeriveFromGiven(f_, fx_, fy_, fxy_) : cf::DeriveAll(f_); });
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
