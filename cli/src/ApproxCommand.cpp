#include "ApproxCommand.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "ApproximationOptions.h"
#include "CountingFunction.h"
#include "FunctionSource.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "PlotCommand.h"
#include "Report.h"
#include "StoredFunction.h"
#include "Subcommand.h"

namespace {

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
  }

  int Run(const CommandStreams& io) const {
    const Rectangle rectangle = _Approximation.CheckedRectangle();
    const double tolerance = _Approximation.CheckedTolerance();
    if (!_PlotPath.empty()) CheckPicturePath(_PlotPath);
    const SourcedFunction source = _Source.Open();

    ApproximationReport report;
    report.function = source.description;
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
    const std::unique_ptr<LUMCompactFunction> result = Approximate(counted, rectangle, tolerance);
    report.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (progressShown) io.err << "\r\033[K" << std::flush;

    const LUMCompactFunctionImp& root = *result->GetImp();
    double xMin, xMax, yMin, yMax;
    root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, report.quantum);
    report.tree = SummariseTree(root);
    report.hostEvaluations = counted.Evaluations();
    report.examined = counted.ValueEvaluations() - 4;
    report.check = CheckApproximation(*source.function, *result, rectangle, _CheckGrid, report.tree.nodePositions);
    if (!_OutputPath.empty()) {
      report.saved = SavedFile{_OutputPath, FormatName(_Format), SaveStoredFunction(root, _OutputPath, _Format)};
    }
    if (!_PlotPath.empty()) PlotNodes(_PlotPath, root, report.function["f"].get<std::string>(), tolerance);
    if (_OutputPath == standardStream) return 0;  // stdout carries the function itself

    if (_Json) {
      io.out << ToJson(report).dump(2) << "\n";
    } else {
      PrintText(report, io.out);
    }
    return 0;
  }

 private:
  FunctionSource _Source;
  ApproximationOptions _Approximation;
  int _CheckGrid = 101;
  bool _Json = false;
  std::string _OutputPath;
  StoredFormat _Format = StoredFormat::Bits;
  std::string _PlotPath;
};

}  // namespace

CommandAction AddApproxCommand(CLI::App& application) {
  return AddSubcommand<ApproxCommand>(
      application, "approx",
      "Approximate f on a rectangle and report the tree and its error (default: the built-in example)");
}
