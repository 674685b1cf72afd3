#include "cf/Approximation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "LUMCompactApproxImp.h"
#include "LUMMathFunctionXY.h"
#include "StoredForms.h"
#include "StoredQuantum.h"
#include "cf/Nodes.h"

namespace cf {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- the host function, watched ----

// Thrown through the engine, which frees what it built, to stop a run.
struct StopRun {
  ApproxStop stop;
};

// Forwards every evaluation to f and counts them. Every position the engine samples asks once for
// the value, so the value count also counts sampled positions: the limits and the progress callback
// are checked there.
class WatchedFunction final : public LUMMathFunctionXY {
 public:
  WatchedFunction(const LUMMathFunctionXY& f, const ApproxOptions& options)
      : f_(f), options_(options), interval_(std::max(1L, options.progress_interval)) {}

  long Evaluations() const { return evaluations_; }
  // Refinement nodes: the positions after the four corners.
  long Examined() const { return std::max(0L, positions_ - 4); }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  double Eval(const double& x, const double& y) const override {
    Sampled();
    return Count(f_.Eval(x, y));
  }
  double EvalFirstDerivX(const double& x, const double& y) const override { return Count(f_.EvalFirstDerivX(x, y)); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return Count(f_.EvalFirstDerivY(x, y)); }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double& x, const double& y) const override {
    return Count(f_.EvalSecondDerivX2(x, y));
  }
  double EvalSecondDerivXY(const double& x, const double& y) const override {
    return Count(f_.EvalSecondDerivXY(x, y));
  }
  double EvalSecondDerivY2(const double& x, const double& y) const override {
    return Count(f_.EvalSecondDerivY2(x, y));
  }
  double EvalThirdDerivX3(const double& x, const double& y) const override { return Count(f_.EvalThirdDerivX3(x, y)); }
  double EvalThirdDerivX2Y(const double& x, const double& y) const override {
    return Count(f_.EvalThirdDerivX2Y(x, y));
  }
  double EvalThirdDerivXY2(const double& x, const double& y) const override {
    return Count(f_.EvalThirdDerivXY2(x, y));
  }
  double EvalThirdDerivY3(const double& x, const double& y) const override { return Count(f_.EvalThirdDerivY3(x, y)); }

 private:
  using Clock = std::chrono::steady_clock;

  double Count(double result) const {
    ++evaluations_;
    return result;
  }

  void Sampled() const {
    ++positions_;
    if (Examined() > options_.max_nodes) throw StopRun{ApproxStop::node_limit};
    if (positions_ % interval_ != 0) return;
    const double seconds = Seconds();
    if (seconds > options_.max_seconds) throw StopRun{ApproxStop::time_limit};
    if (options_.progress && !options_.progress({Examined(), evaluations_, seconds})) {
      throw StopRun{ApproxStop::interrupted};
    }
  }

  const LUMMathFunctionXY& f_;
  const ApproxOptions& options_;
  const long interval_;
  const Clock::time_point start_ = Clock::now();
  mutable long evaluations_ = 0;
  mutable long positions_ = 0;
};

std::error_code StopError(ApproxStop stop) {
  switch (stop) {
    case ApproxStop::node_limit:
      return errc::node_limit;
    case ApproxStop::time_limit:
      return errc::time_limit;
    default:
      return errc::interrupted;
  }
}

// ---- the derivatives f gives, checked ----

// Where the derivatives are checked, as fractions of the width and height: the corners, the
// middle and the Gauss points between.
constexpr double checkedFractions[] = {0.0, 0.21132486540518713, 0.5, 0.78867513459481287, 1.0};
// The step of the differences, as a fraction of the width or height.
constexpr double differenceStep = 1e-4;
// A given derivative is accepted within this many times the differences' own spread (the estimate
// at step h against the one at h / 2, about the error of the coarser), plus a relative and an
// absolute allowance for rounding.
constexpr double spreadFactor = 10.0;
constexpr double relativeAllowance = 1e-6;
constexpr double roundingAllowance = 1e-8;

// The derivative of g along one coordinate at t, by a second-order difference of step h that stays
// within [low, high]: central inside, one-sided at the ends.
template <class G>
double Difference(const G& g, double t, double h, double low, double high) {
  if (t - h < low) return (-3.0 * g(t) + 4.0 * g(t + h) - g(t + 2.0 * h)) / (2.0 * h);
  if (t + h > high) return (3.0 * g(t) - 4.0 * g(t - h) + g(t - 2.0 * h)) / (2.0 * h);
  return (g(t + h) - g(t - h)) / (2.0 * h);
}

// Whether given is the derivative of g along t, whose magnitude is about scale.
template <class G>
bool Agrees(const G& g, double t, double h, double low, double high, double given, double scale, double& estimated) {
  const double coarse = Difference(g, t, h, low, high);
  estimated = Difference(g, t, h / 2.0, low, high);
  if (!std::isfinite(coarse) || !std::isfinite(estimated) || !std::isfinite(given)) return true;
  const double allowed = spreadFactor * std::fabs(coarse - estimated) +
                         relativeAllowance * std::max(std::fabs(given), std::fabs(estimated)) +
                         roundingAllowance * scale / h;
  return std::fabs(given - estimated) <= allowed;
}

std::optional<DerivativeMismatch> RefutedSlopes(const LUMMathFunctionXY& f, double x, double y, double hx, double hy,
                                                const Rect& r, double scale) {
  double estimated;
  const double dx = f.EvalFirstDerivX(x, y);
  if (!Agrees([&](double t) { return f.Eval(t, y); }, x, hx, r.xmin, r.xmax, dx, scale, estimated)) {
    return DerivativeMismatch{"df/dx", x, y, dx, estimated};
  }
  const double dy = f.EvalFirstDerivY(x, y);
  if (!Agrees([&](double t) { return f.Eval(x, t); }, y, hy, r.ymin, r.ymax, dy, scale, estimated)) {
    return DerivativeMismatch{"df/dy", x, y, dy, estimated};
  }
  return std::nullopt;
}

std::optional<DerivativeMismatch> RefutedTwist(const LUMMathFunctionXY& f, double x, double y, double hy, const Rect& r,
                                               double scale) {
  double estimated;
  const double dxy = f.EvalSecondDerivXY(x, y);
  if (!Agrees([&](double t) { return f.EvalFirstDerivX(x, t); }, y, hy, r.ymin, r.ymax, dxy, scale, estimated)) {
    return DerivativeMismatch{"d2f/dxdy", x, y, dxy, estimated};
  }
  return std::nullopt;
}

std::optional<DerivativeMismatch> RefutedDerivative(const LUMMathFunctionXY& f, const Rect& r) {
  const double hx = differenceStep * (r.xmax - r.xmin);
  const double hy = differenceStep * (r.ymax - r.ymin);
  // The magnitudes of f and df/dx at the checked points set the rounding allowances.
  double valueScale = 0.0, slopeScale = 0.0;
  for (double a : checkedFractions) {
    for (double b : checkedFractions) {
      const double x = r.xmin + a * (r.xmax - r.xmin), y = r.ymin + b * (r.ymax - r.ymin);
      valueScale = std::max(valueScale, std::fabs(f.Eval(x, y)));
      slopeScale = std::max(slopeScale, std::fabs(f.EvalFirstDerivX(x, y)));
    }
  }
  // The first derivatives against f everywhere first: the cross derivative is checked against df/dx.
  for (int pass = 0; pass < 2; ++pass) {
    for (double a : checkedFractions) {
      for (double b : checkedFractions) {
        const double x = r.xmin + a * (r.xmax - r.xmin), y = r.ymin + b * (r.ymax - r.ymin);
        if (std::optional<DerivativeMismatch> refuted =
                pass == 0 ? RefutedSlopes(f, x, y, hx, hy, r, valueScale) : RefutedTwist(f, x, y, hy, r, slopeScale)) {
          return refuted;
        }
      }
    }
  }
  return std::nullopt;
}

// ---- the error check ----

// f's value and first derivatives at the check points: the grid, then the node positions.
struct Reference {
  int grid = 0;
  std::vector<double> x, y, value, dx, dy;

  void Add(const LUMMathFunctionXY& f, double px, double py) {
    x.push_back(px);
    y.push_back(py);
    value.push_back(f.Eval(px, py));
    dx.push_back(f.EvalFirstDerivX(px, py));
    dy.push_back(f.EvalFirstDerivY(px, py));
  }
};

Reference Sampled(const LUMMathFunctionXY& f, const LUMCompactFunctionImp& g, int grid) {
  Reference reference;
  reference.grid = grid;
  double xMin, xMax, yMin, yMax, quantum;
  g.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  const double last = grid - 1;
  for (int i = 0; i < grid; ++i) {
    for (int j = 0; j < grid; ++j) {
      reference.Add(f, xMin + (xMax - xMin) * (i / last), yMin + (yMax - yMin) * (j / last));
    }
  }
  visit_nodes(g, [&](const PlacedNode& node) { reference.Add(f, node.x, node.y); });
  return reference;
}

void Compare(LargestError& largest, double expected, double actual, double x, double y) {
  const double error = std::fabs(actual - expected);
  if (std::isnan(largest.error)) return;
  if (std::isnan(error) || error > largest.error) largest = {error, x, y};
}

ErrorCheck Checked(const Reference& f, const LUMCompactFunctionImp& g) {
  ErrorCheck check;
  check.grid = f.grid;
  check.points = static_cast<long>(f.x.size());
  for (std::size_t k = 0; k < f.x.size(); ++k) {
    const double x = f.x[k], y = f.y[k];
    Compare(check.value, f.value[k], g.Eval(x, y), x, y);
    Compare(check.dx, f.dx[k], g.EvalFirstDerivX(x, y), x, y);
    Compare(check.dy, f.dy[k], g.EvalFirstDerivY(x, y), x, y);
  }
  return check;
}

// ---- the run ----

// The engine's tree of f, or why there is none.
Result<std::unique_ptr<LUMCompactFunctionImp>> Built(const LUMMathFunctionXY& f, const Rect& rect, double tolerance,
                                                     const ApproxOptions& options, ApproximationReport& report) {
  const WatchedFunction watched(f, options);
  LUMCompactApproxImp engine;
  std::unique_ptr<LUMCompactFunctionImp> root;
  const auto measured = [&] {
    report.examined = watched.Examined();
    report.host_evaluations = watched.Evaluations();
    report.seconds = watched.Seconds();
    report.engine = engine.GetReport();
  };
  try {
    root.reset(engine.Run(rect.xmin, rect.xmax, rect.ymin, rect.ymax, &watched, tolerance, 0.0));
  } catch (const StopRun& stopped) {
    measured();
    report.stop = stopped.stop;
    return StopError(stopped.stop);
  }
  measured();
  if (report.engine.outcome == ApproxOutcome::nonFiniteSample) return errc::non_finite_sample;
  if (report.engine.outcome == ApproxOutcome::coefficientTooLarge) return errc::coefficient_too_large;
  // A node that could not be allocated leaves a tree that misses its terms: no function at all.
  if (root == nullptr || report.engine.missingNodes != 0) return errc::out_of_memory;
  return root;
}

// The function, its stored tree (null: its own) in stored.
Result<Function> Approximated(const LUMMathFunctionXY& f, const Rect& rect, double tolerance,
                              const ApproxOptions& options, ApproximationReport& report,
                              std::unique_ptr<LUMCompactFunctionImp>& stored) {
  if (!UsableDomain(rect, 1.0)) return errc::bad_rectangle;
  if (!UsableDomain(rect, 0.5 * tolerance)) return errc::bad_tolerance;
  if (!options.trust_derivatives) {
    if (const std::optional<DerivativeMismatch> refuted = RefutedDerivative(f, rect)) {
      report.mismatch = *refuted;
      return errc::derivative_mismatch;
    }
  }
  Result<std::unique_ptr<LUMCompactFunctionImp>> built = Built(f, rect, tolerance, options, report);
  if (!built) return built.error();
  std::unique_ptr<LUMCompactFunctionImp> root = std::move(*built);

  const Reference reference = Sampled(f, *root, std::max(2, options.check_grid));
  report.in_memory = Checked(reference, *root);
  const double budget = tolerance - report.in_memory.value.error;
  StoredForm form =
      options.quantum == StoredQuantum::certified && budget > 0.0 ? CertifiedForm(*root, budget) : TruncatedForm(*root);
  if (form.tree != nullptr) root = WithQuantum(*root, form.quantum);
  report.quantum = form.quantum;
  report.quantisation_bound = form.bound;

  // The stored form as a reader gets it back.
  const Result<std::vector<unsigned char>> bytes = EncodeRoot(form.tree != nullptr ? *form.tree : *root, Format::bits);
  if (!bytes) return bytes.error();
  const Result<OwnedRoot> read = DecodeRoot(bytes->data(), bytes->size());
  if (!read) return read.error();
  report.stored = Checked(reference, **read);
  stored = std::move(form.tree);
  return adopt(std::move(root));
}

// ---- callables as host functions ----

// A host function that gives only the four outputs the engine samples; the others are NaN.
class SampledHostFunction : public LUMMathFunctionXY {
 public:
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivX2(const double&, const double&) const override { return nan; }
  double EvalSecondDerivY2(const double&, const double&) const override { return nan; }
  double EvalThirdDerivX3(const double&, const double&) const override { return nan; }
  double EvalThirdDerivX2Y(const double&, const double&) const override { return nan; }
  double EvalThirdDerivXY2(const double&, const double&) const override { return nan; }
  double EvalThirdDerivY3(const double&, const double&) const override { return nan; }
};

using Callable = std::function<double(double, double)>;

class CallableFunction final : public SampledHostFunction {
 public:
  CallableFunction(Callable f, Callable fx, Callable fy, Callable fxy)
      : f_(std::move(f)), fx_(std::move(fx)), fy_(std::move(fy)), fxy_(std::move(fxy)) {}
  double Eval(const double& x, const double& y) const override { return f_(x, y); }
  double EvalFirstDerivX(const double& x, const double& y) const override { return fx_(x, y); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return fy_(x, y); }
  using SampledHostFunction::EvalSecondDerivXY;
  double EvalSecondDerivXY(const double& x, const double& y) const override { return fxy_(x, y); }

 private:
  Callable f_, fx_, fy_, fxy_;
};

// The engine asks for the four outputs at a point one after the other, so the last point's sample is
// kept and g is called once a point.
class SampleFunction final : public SampledHostFunction {
 public:
  explicit SampleFunction(std::function<Sample(double, double)> g) : g_(std::move(g)) {}
  double Eval(const double& x, const double& y) const override { return At(x, y).value; }
  double EvalFirstDerivX(const double& x, const double& y) const override { return At(x, y).dx; }
  double EvalFirstDerivY(const double& x, const double& y) const override { return At(x, y).dy; }
  using SampledHostFunction::EvalSecondDerivXY;
  double EvalSecondDerivXY(const double& x, const double& y) const override { return At(x, y).dxy; }

 private:
  const Sample& At(double x, double y) const {
    if (!known_ || x != x_ || y != y_) {
      last_ = g_(x, y);
      x_ = x;
      y_ = y;
      known_ = true;
    }
    return last_;
  }

  std::function<Sample(double, double)> g_;
  mutable bool known_ = false;
  mutable double x_ = 0.0;
  mutable double y_ = 0.0;
  mutable Sample last_{};
};

}  // namespace

Approximation approximate(const LUMMathFunctionXY& f, const Rect& rect, double tolerance,
                          const ApproxOptions& options) {
  Approximation result{errc::out_of_memory, {}};
  result.report.tolerance = tolerance;
  try {
    std::unique_ptr<LUMCompactFunctionImp> stored;
    result.function = Approximated(f, rect, tolerance, options, result.report, stored);
    if (result.function) result.function->stored_ = std::move(stored);
  } catch (const std::bad_alloc&) {
    result.function = errc::out_of_memory;
  }
  if (result.function) result.report.nodes = result.function->node_count();
  return result;
}

ErrorCheck measure_error(const LUMMathFunctionXY& f, const Function& g, int grid) {
  return Checked(Sampled(f, g.root(), std::max(2, grid)), g.root());
}

Approximation approximate(std::function<double(double, double)> f, std::function<double(double, double)> fx,
                          std::function<double(double, double)> fy, std::function<double(double, double)> fxy,
                          const Rect& rect, double tolerance, const ApproxOptions& options) {
  const CallableFunction host(std::move(f), std::move(fx), std::move(fy), std::move(fxy));
  return approximate(static_cast<const LUMMathFunctionXY&>(host), rect, tolerance, options);
}

Approximation approximate(std::function<Sample(double, double)> g, const Rect& rect, double tolerance,
                          const ApproxOptions& options) {
  const SampleFunction host(std::move(g));
  return approximate(static_cast<const LUMMathFunctionXY&>(host), rect, tolerance, options);
}

}  // namespace cf
