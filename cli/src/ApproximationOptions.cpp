#include "ApproximationOptions.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <new>
#include <optional>

#include "CountingFunction.h"
#include "LUMCompactApproxImp.h"
#include "LUMCompactFunctionImp.h"
#include "ExpressionError.h"
#include "Numbers.h"
#include "UsageError.h"

namespace {

// How often, in sampled positions, the clock is read.
constexpr long clockInterval = 64;

// The names of the outputs of f in messages, in the order of cf::SampledOutput.
constexpr const char* outputNames[] = {"f", "df/dx", "df/dy", "d2f/dxdy"};

std::string Position(double x, double y) { return "(" + ExactNumber(x) + ", " + ExactNumber(y) + ")"; }

[[noreturn]] void ThrowStop(const cf::ApproxReport& report, double quantum) {
  const char* output = outputNames[static_cast<int>(report.output)];
  if (report.outcome == cf::ApproxOutcome::nonFiniteSample) {
    throw DataError(std::string("f is not finite at ") + Position(report.x, report.y) + ": " + output + " = " +
                    ExactNumber(report.number));
  }
  throw DataError(std::string("f is too large for the tolerance at ") + Position(report.x, report.y) + ": its " +
                  output + " coefficient " + ShortNumber(report.number) + " is 2^31 quanta of " +
                  ShortNumber(quantum) + " or more, which no file format can store; raise --tol");
}

}  // namespace

ApproximationOptions::ApproximationOptions(CLI::App& command, const Rectangle& rectangle, double tolerance,
                                           Limits limits)
    : _Rectangle{ExactNumber(rectangle.xMin), ExactNumber(rectangle.xMax), ExactNumber(rectangle.yMin),
                 ExactNumber(rectangle.yMax)},
      _Tolerance(ExactNumber(tolerance)),
      _MaxSeconds(ExactNumber(ApproximationLimits().maxSeconds)) {
  _RectangleOption = command.add_option("--rect", _Rectangle, "the rectangle XMIN,XMAX,YMIN,YMAX")
                         ->delimiter(',')
                         ->expected(4)
                         ->capture_default_str();
  _ToleranceOption = command.add_option("--tol", _Tolerance, "the tolerance, a positive number")->capture_default_str();
  if (limits == Limits::none) return;
  command.add_option("--max-nodes", _MaxNodes, "stop with an error after examining this many refinement nodes")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command.add_option("--max-seconds", _MaxSeconds, "stop with an error after this many seconds")->capture_default_str();
}

// By the options themselves: looking an option up by its name cannot report a lack of memory.
void ApproximationOptions::ExcludeFrom(CLI::Option& option) const {
  option.excludes(_RectangleOption)->excludes(_ToleranceOption);
}

bool ApproximationOptions::RectangleGiven() const { return _RectangleOption->count() != 0; }

bool ApproximationOptions::ToleranceGiven() const { return _ToleranceOption->count() != 0; }

ApproximationLimits ApproximationOptions::CheckedLimits() const {
  const std::optional<double> seconds = ParseNumber(_MaxSeconds);
  if (!seconds || !(*seconds > 0.0)) {
    throw UsageError("--max-seconds must be a positive finite number, not " + cf::Excerpt(_MaxSeconds));
  }
  return {_MaxNodes, *seconds};
}

Rectangle ApproximationOptions::CheckedRectangle() const {
  double bounds[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<double> bound = i < _Rectangle.size() ? ParseNumber(_Rectangle[i]) : std::nullopt;
    if (!bound) throw UsageError("--rect needs four finite numbers XMIN,XMAX,YMIN,YMAX");
    bounds[i] = *bound;
  }
  const Rectangle r{bounds[0], bounds[1], bounds[2], bounds[3]};
  if (!(r.xMin < r.xMax)) throw UsageError("--rect: XMIN must be below XMAX");
  if (!(r.yMin < r.yMax)) throw UsageError("--rect: YMIN must be below YMAX");
  if (!std::isfinite(r.xMax - r.xMin) || !std::isfinite(r.yMax - r.yMin)) {
    throw UsageError("--rect: the width and the height must be finite numbers too");
  }
  return r;
}

double ApproximationOptions::CheckedTolerance() const {
  const std::optional<double> tolerance = ParseNumber(_Tolerance);
  if (!tolerance || !(*tolerance > 0.0)) {
    throw UsageError("--tol must be a positive finite number, not " + cf::Excerpt(_Tolerance));
  }
  return *tolerance;
}

std::unique_ptr<LUMCompactFunction> Approximate(const LUMMathFunctionXY& f, const Rectangle& r, double tolerance,
                                                const ApproximationLimits& limits) {
  const auto start = std::chrono::steady_clock::now();
  // Every sampled position asks once for the value: the four corners, then one per examined node.
  auto watch = [&](long positions) {
    if (positions - 4 > limits.maxNodes) {
      throw DataError("the approximation examined more than " + std::to_string(limits.maxNodes) +
                      " refinement nodes (--max-nodes) at tolerance " + ShortNumber(tolerance));
    }
    if (positions % clockInterval == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limits.maxSeconds) {
      throw DataError("the approximation took more than " + ShortNumber(limits.maxSeconds) +
                      " s (--max-seconds) at tolerance " + ShortNumber(tolerance));
    }
  };
  const CountingFunction watched(f, watch, 1);
  LUMCompactApproxImp engine;
  std::unique_ptr<LUMCompactFunctionImp> root(engine.Run(r.xMin, r.xMax, r.yMin, r.yMax, &watched, tolerance, 0.0));
  if (root == nullptr) {
    if (engine.GetReport().outcome != cf::ApproxOutcome::complete) ThrowStop(engine.GetReport(), 0.5 * tolerance);
    // The engine also answers null when its root cannot be allocated.
    if (LUMCompactFunctionImp(r.xMin, r.xMax, r.yMin, r.yMax, 0.5 * tolerance).IsValid()) throw std::bad_alloc();
    throw UsageError(
        "the approximation failed: the rectangle is too small or too large, or the tolerance too large, to hold a "
        "compact function (widths and heights finite and above 1e-20, 2^31 times half the tolerance finite)");
  }
  // A tree missing the nodes that could not be allocated is not the approximation of f.
  if (engine.GetReport().missingNodes > 0) throw std::bad_alloc();
  auto function = std::make_unique<LUMCompactFunction>(root.get());
  root.release();  // the function object holds it now
  return function;
}
