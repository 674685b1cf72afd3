#include "ApproxCommand.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "ApproximationOptions.h"
#include "CountingFunction.h"
#include "FunctionSource.h"
#include "GridApprox.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "Numbers.h"
#include "PlotCommand.h"
#include "Report.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "UsageError.h"

namespace {

// Throws DataError naming the first output that is not finite where the check found an error that
// is not finite: of f if one of its outputs is, else of the approximation.
void RefuseNonFinite(const ErrorCheck& check, const LUMMathFunctionXY& f) {
  for (const LargestError* largest : {&check.value, &check.dX, &check.dY}) {
    if (std::isfinite(largest->error)) continue;
    const double x = largest->x;
    const double y = largest->y;
    const std::pair<const char*, double> outputs[] = {
        {"f", f.Eval(x, y)}, {"df/dx", f.EvalFirstDerivX(x, y)}, {"df/dy", f.EvalFirstDerivY(x, y)}};
    const std::string where = "(" + ExactNumber(x) + ", " + ExactNumber(y) + ")";
    for (const auto& [name, number] : outputs) {
      if (!std::isfinite(number)) {
        throw DataError("f is not finite at " + where + ": " + name + " = " + ExactNumber(number));
      }
    }
    throw DataError("the approximation is not finite at " + where + " (its terms overflow)");
  }
}

class ApproxCommand {
 public:
  explicit ApproxCommand(CLI::App& command)
      : _Source(command, FunctionSource::StoredFunctions::Refused),
        _Approximation(command, {-1.0, 1.0, 0.0, 1.0}, 2e-3) {
    command.add_option("--check", _CheckGrid, "points per side of the grid on which the error is measured")
        ->check(CLI::Range(2, 2000))
        ->capture_default_str();
    command.add_flag("--json", _Json, "print the report as one JSON object");
    CLI::Option* output = command.add_option("-o,--output", _OutputPath, "write the function to this file");
    AddFormatOption(command, "--format", _Format, "the file format of --output: bits or compact")
        ->default_str(FormatName(_Format))
        ->needs(output);
    command.add_option("--plot", _PlotPath, "draw the tree into this picture (.png, .svg or .pdf)");
    _Grid = std::make_unique<GridApprox>(command);
  }

  int Run(const CommandStreams& io) const {
    if (_Grid->Requested()) return _Grid->Run(io, _Approximation, _OutputPath, _Format, _Json);
    const Rectangle rectangle = _Approximation.CheckedRectangle();
    const double tolerance = _Approximation.CheckedTolerance();
    if (!_PlotPath.empty()) CheckPicturePath(_PlotPath);
    const SourcedFunction source = _Source.Open();

    ApproximationReport report;
    report.function = &*source.description;
    report.rectangle = rectangle;
    report.tolerance = tolerance;
    bool progressShown = false;
    auto progress = [&](long values) {
      if (!io.errIsTerminal) return;
      io.err << "\rexamined " << values - 4 << " nodes" << std::flush;
      progressShown = true;
    };
    CountingFunction counted(*source.function, progress);

    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<LUMCompactFunction> result;
    try {
      result = Approximate(counted, rectangle, tolerance, _Approximation.CheckedLimits());
    } catch (...) {
      if (progressShown) io.err << "\r\033[K" << std::flush;
      throw;
    }
    report.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (progressShown) io.err << "\r\033[K" << std::flush;

    const LUMCompactFunctionImp& root = *result->GetImp();
    double xMin, xMax, yMin, yMax;
    root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, report.quantum);
    report.tree = SummariseTree(root);
    report.hostEvaluations = counted.Evaluations();
    report.examined = counted.ValueEvaluations() - 4;
    report.check = CheckApproximation(*source.function, *result, rectangle, _CheckGrid, report.tree.nodePositions);
    RefuseNonFinite(report.check, *source.function);
    if (!_OutputPath.empty()) {
      report.saved = SavedFile{_OutputPath, FormatName(_Format), SaveStoredFunction(root, _OutputPath, _Format)};
    }
    if (!_PlotPath.empty()) PlotNodes(_PlotPath, root, (*report.function)["f"].get<std::string>(), tolerance);
    if (_OutputPath != standardStream) {  // else stdout carries the function itself
      if (_Json) {
        io.out << JsonText(*ToJson(report), 2) << "\n";
      } else {
        PrintText(report, io.out);
      }
    }
    if (WithinTolerance(report)) return kExitSuccess;
    io.out.flush();
    io.err << "compactfn: warning: the error of the value measured on the check grid, "
           << ShortNumber(report.check.value.error) << " at (" << ShortNumber(report.check.value.x) << ", "
           << ShortNumber(report.check.value.y) << "), exceeds the tolerance " << ShortNumber(tolerance) << std::endl;
    return kExitAboveTolerance;
  }

 private:
  FunctionSource _Source;
  ApproximationOptions _Approximation;
  int _CheckGrid = 101;
  bool _Json = false;
  std::string _OutputPath;
  Format _Format = Format::bits;
  std::string _PlotPath;
  std::unique_ptr<GridApprox> _Grid;
};

}  // namespace

CommandAction AddApproxCommand(CLI::App& application) {
  return AddSubcommand<ApproxCommand>(
      application, "approx",
      "Approximate f on a rectangle and report the tree and its error (default: the built-in example)");
}
