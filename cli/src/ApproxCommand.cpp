#include "ApproxCommand.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "CountingFunction.h"
#include "FunctionSource.h"
#include "LUMCompactApprox.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "Report.h"
#include "UsageError.h"

namespace {

class ApproxCommand {
 public:
  explicit ApproxCommand(CLI::App& command) : _Source(command) {
    command.add_option("--rect", _Rectangle, "the rectangle XMIN,XMAX,YMIN,YMAX")
        ->delimiter(',')
        ->expected(4)
        ->capture_default_str();
    command.add_option("--tol", _Tolerance, "the tolerance, a positive number")->capture_default_str();
    command.add_option("--check", _CheckGrid, "points per side of the grid on which the error is measured")
        ->check(CLI::Range(2, 2000))
        ->capture_default_str();
    command.add_flag("--json", _Json, "print the report as one JSON object");
  }

  int Run(const CommandStreams& io) const {
    const Rectangle rectangle = CheckedRectangle();
    if (!(std::isfinite(_Tolerance) && _Tolerance > 0.0)) {
      std::ostringstream given;
      given << _Tolerance;
      throw UsageError("--tol must be a positive finite number, not " + given.str());
    }
    const SourcedFunction source = _Source.Open();

    ApproximationReport report;
    report.function = source.description;
    report.rectangle = rectangle;
    report.tolerance = _Tolerance;
    bool progressShown = false;
    auto progress = [&](long values) {
      if (!io.errIsTerminal) return;
      io.err << "\rexamined " << values - 4 << " nodes" << std::flush;
      progressShown = true;
    };
    CountingFunction counted(*source.function, progress);

    LUMCompactApprox engine;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<LUMCompactFunction> result(
        engine.Run(rectangle.xMin, rectangle.xMax, rectangle.yMin, rectangle.yMax, &counted, _Tolerance, 0.0));
    report.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (progressShown) io.err << "\r\033[K" << std::flush;
    if (result == nullptr || result->GetImp() == nullptr) {
      throw UsageError("the approximation failed: the rectangle is too small to hold a compact function");
    }

    const LUMCompactFunctionImp& root = *result->GetImp();
    double xMin, xMax, yMin, yMax;
    root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, report.quantum);
    report.tree = SummariseTree(root);
    report.hostEvaluations = counted.Evaluations();
    report.examined = counted.ValueEvaluations() - 4;
    report.check = CheckApproximation(*source.function, *result, rectangle, _CheckGrid, report.tree.nodePositions);

    if (_Json) {
      io.out << ToJson(report).dump(2) << "\n";
    } else {
      PrintText(report, io.out);
    }
    return 0;
  }

 private:
  Rectangle CheckedRectangle() const {
    const Rectangle r{_Rectangle[0], _Rectangle[1], _Rectangle[2], _Rectangle[3]};
    for (double bound : _Rectangle) {
      if (!std::isfinite(bound)) throw UsageError("--rect needs four finite numbers XMIN,XMAX,YMIN,YMAX");
    }
    if (!(r.xMin < r.xMax)) throw UsageError("--rect: XMIN must be below XMAX");
    if (!(r.yMin < r.yMax)) throw UsageError("--rect: YMIN must be below YMAX");
    return r;
  }

  FunctionSource _Source;
  std::vector<double> _Rectangle{-1.0, 1.0, 0.0, 1.0};
  double _Tolerance = 2e-3;
  int _CheckGrid = 101;
  bool _Json = false;
};

}  // namespace

CommandAction AddApproxCommand(CLI::App& application) {
  CLI::App* command = application.add_subcommand(
      "approx", "Approximate f on a rectangle and report the tree and its error (default: the built-in example)");
  auto state = std::make_shared<ApproxCommand>(*command);
  return [state](const CommandStreams& io) { return state->Run(io); };
}
