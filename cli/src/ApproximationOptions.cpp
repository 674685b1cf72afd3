/*
 * Registers the rectangle, tolerance and limit options of a command, checks them, and runs the
 * approximation with its failures turned into exceptions. Numbers are kept as the text the user
 * typed and are parsed only when a Checked method is called, so a bad number is reported in this
 * code's own words. A command constructs the options before parsing, calls the Checked methods
 * afterwards and passes the results to Approximated. There, failures caused by the arguments
 * become UsageError, while those found in the function or met at a limit become DataError.
 */
#include "ApproximationOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <new>
#include <optional>

#include "ExpressionError.h"
#include "Numbers.h"
#include "UsageError.h"

namespace {

// The names of the outputs of f in messages, in the order of cf::SampledOutput.
constexpr const char* outputNames[] = {"f", "df/dx", "df/dy", "d2f/dxdy"};

std::string Position(double x, double y) { return "(" + ExactNumber(x) + ", " + ExactNumber(y) + ")"; }

// The three limits throw inside the switch. With ApproxStop::none the engine's outcome decides:
// either a sample was not finite, or a coefficient is too large to store. No path returns, which
// Approximated relies on at its end.
[[noreturn]] void ThrowStop(const cf::ApproximationReport& report, double tolerance, const cf::ApproxOptions& options) {
  const cf::ApproxReport& engine = report.engine;
  const char* output = outputNames[static_cast<int>(engine.output)];
  switch (report.stop) {
    case cf::ApproxStop::node_limit:
      throw DataError("the approximation examined more than " + std::to_string(options.max_nodes) +
                      " refinement nodes (--max-nodes) at tolerance " + ShortNumber(tolerance));
    case cf::ApproxStop::time_limit:
      throw DataError("the approximation took more than " + ShortNumber(options.max_seconds) +
                      " s (--max-seconds) at tolerance " + ShortNumber(tolerance));
    case cf::ApproxStop::interrupted:
      throw DataError("the approximation was interrupted");
    case cf::ApproxStop::none:
      break;
  }
  if (engine.outcome == cf::ApproxOutcome::nonFiniteSample) {
    throw DataError(std::string("f is not finite at ") + Position(engine.x, engine.y) + ": " + output + " = " +
                    ExactNumber(engine.number));
  }
  // The quantum named here is half the tolerance. At tolerance 2e-3 it is 1e-3, so coefficients
  // from about 2.1 million upwards are refused; a tolerance ten times larger raises that bound
  // tenfold.
  throw DataError(std::string("f is too large for the tolerance at ") + Position(engine.x, engine.y) + ": its " +
                  output + " coefficient " + ShortNumber(engine.number) + " is 2^31 quanta of " +
                  ShortNumber(0.5 * tolerance) + " or more, which no file format can store; raise --tol");
}

[[noreturn]] void ThrowMismatch(const cf::DerivativeMismatch& m) {
  throw DataError(std::string("the given ") + m.output + " does not match f at " + Position(m.x, m.y) + ": it is " +
                  ShortNumber(m.given) + " where the differences of f give " + ShortNumber(m.estimated) +
                  "; correct --fx, --fy and --fxy, or pass --trust-derivatives");
}

}  // namespace

// Defaults are written out by ExactNumber into the same strings that user input fills, so both
// take the same route through ParseNumber. The option pointers are kept for RectangleGiven,
// ToleranceGiven and ExcludeFrom.
ApproximationOptions::ApproximationOptions(CLI::App& command, const cf::Rect& rectangle, double tolerance,
                                           Limits limits)
    : rectangle_{ExactNumber(rectangle.xmin), ExactNumber(rectangle.xmax), ExactNumber(rectangle.ymin),
                 ExactNumber(rectangle.ymax)},
      tolerance_(ExactNumber(tolerance)),
      maxSeconds_(ExactNumber(cf::ApproxOptions().max_seconds)) {
  rectangleOption_ = command.add_option("--rect", rectangle_, "the rectangle XMIN,XMAX,YMIN,YMAX")
                         ->delimiter(',')
                         ->expected(4)
                         ->capture_default_str();
  toleranceOption_ = command.add_option("--tol", tolerance_, "the tolerance, a positive number")->capture_default_str();
  // Without the limit options, maxNodes_ and maxSeconds_ keep the defaults of cf::ApproxOptions,
  // so CheckedLimits still works.
  if (limits == Limits::none) return;
  command.add_option("--max-nodes", maxNodes_, "stop with an error after examining this many refinement nodes")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command.add_option("--max-seconds", maxSeconds_, "stop with an error after this many seconds")->capture_default_str();
}

// By the options themselves: looking an option up by its name cannot report a lack of memory.
void ApproximationOptions::ExcludeFrom(CLI::Option& option) const {
  option.excludes(rectangleOption_)->excludes(toleranceOption_);
}

bool ApproximationOptions::RectangleGiven() const { return rectangleOption_->count() != 0; }

bool ApproximationOptions::ToleranceGiven() const { return toleranceOption_->count() != 0; }

cf::ApproxOptions ApproximationOptions::CheckedLimits() const {
  const std::optional<double> seconds = ParseNumber(maxSeconds_);
  // Writing the test as a negation refuses NaN as well as zero and negative numbers.
  if (!seconds || !(*seconds > 0.0)) {
    throw UsageError("--max-seconds must be a positive finite number, not " + cf::Excerpt(maxSeconds_));
  }
  cf::ApproxOptions options;
  options.max_nodes = maxNodes_;
  options.max_seconds = *seconds;
  // Only a starting value: a caller that wants the derivatives compared with f must set it to
  // false afterwards.
  options.trust_derivatives = true;
  return options;
}

cf::Rect ApproximationOptions::CheckedRectangle() const {
  double bounds[4];
  for (std::size_t i = 0; i < 4; ++i) {
    // A list with fewer than four entries takes the same error path as an unreadable number, so
    // rectangle_ is never indexed past its end.
    const std::optional<double> bound = i < rectangle_.size() ? ParseNumber(rectangle_[i]) : std::nullopt;
    if (!bound) throw UsageError("--rect needs four finite numbers XMIN,XMAX,YMIN,YMAX");
    bounds[i] = *bound;
  }
  const cf::Rect r{bounds[0], bounds[1], bounds[2], bounds[3]};
  if (!(r.xmin < r.xmax)) throw UsageError("--rect: XMIN must be below XMAX");
  if (!(r.ymin < r.ymax)) throw UsageError("--rect: YMIN must be below YMAX");
  // Finite bounds can still have an infinite distance: -1e308 and 1e308 are both valid doubles,
  // but their difference of 2e308 overflows.
  if (!std::isfinite(r.xmax - r.xmin) || !std::isfinite(r.ymax - r.ymin)) {
    throw UsageError("--rect: the width and the height must be finite numbers too");
  }
  return r;
}

double ApproximationOptions::CheckedTolerance() const {
  const std::optional<double> tolerance = ParseNumber(tolerance_);
  if (!tolerance || !(*tolerance > 0.0)) {
    throw UsageError("--tol must be a positive finite number, not " + cf::Excerpt(tolerance_));
  }
  return *tolerance;
}

// Returns only when the function was built, so callers may use approximation.function without
// testing it again.
cf::Approximation Approximated(const LUMMathFunctionXY& f, const cf::Rect& r, double tolerance,
                               const cf::ApproxOptions& options) {
  cf::Approximation approximation = cf::approximate(f, r, tolerance, options);
  const std::error_code error = approximation.function.error();
  if (!error) return approximation;
  // A lack of memory continues as the standard exception, apart from the errors that blame the
  // input.
  if (error == cf::errc::out_of_memory) throw std::bad_alloc();
  if (error == cf::errc::derivative_mismatch) ThrowMismatch(approximation.report.mismatch);
  if (error == cf::errc::bad_rectangle || error == cf::errc::bad_tolerance) {
    throw UsageError(
        "the approximation failed: the rectangle is too small or too large, or the tolerance too large, to hold a "
        "compact function (widths and heights finite and above 1e-20, 2^31 times half the tolerance finite)");
  }
  // Errors not handled above are explained from the report, which says whether a limit, a sample
  // or a coefficient ended the work.
  ThrowStop(approximation.report, tolerance, options);
}
