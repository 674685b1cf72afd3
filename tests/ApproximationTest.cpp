// cf::approximate with options: the stored form within the tolerance (checked against a long double
// reference through what a reader gets back), the report, the limits, the derivative check and the
// callable forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "LUMMathFunctionXY.h"
#include "cf/Approximation.h"

namespace {

using Real = long double;

// f in long double with its derivatives in double, as the engine samples them.
struct Case {
  const char* name;
  Real (*f)(Real x, Real y);
  // Plain function pointers, so the captureless lambdas of the table convert to them and a Case
  // can be copied as a test parameter.
  double (*fx)(double x, double y);
  double (*fy)(double x, double y);
  double (*fxy)(double x, double y);
  cf::Rect rect;
  double tolerance;
};

// The position matters: the report test pins exact counts for cases[0], the callable test uses
// cases[1] and the limit tests need the long run of cases[4]. A new case goes at the end, which
// also keeps the numbered test names stable.
const Case cases[] = {
    {"sin(3x)cos(2y)",
     [](Real x, Real y) { return std::sin(3 * x) * std::cos(2 * y); },
     [](double x, double y) { return 3 * std::cos(3 * x) * std::cos(2 * y); },
     [](double x, double y) { return -2 * std::sin(3 * x) * std::sin(2 * y); },
     [](double x, double y) { return -6 * std::cos(3 * x) * std::sin(2 * y); },
     {-1, 1, 0, 1},
     2e-3},
    {"exp(xy)",
     [](Real x, Real y) { return std::exp(x * y); },
     [](double x, double y) { return y * std::exp(x * y); },
     [](double x, double y) { return x * std::exp(x * y); },
     [](double x, double y) { return (1 + x * y) * std::exp(x * y); },
     {0, 2, -1, 1},
     1e-4},
    {"1/(1+x^2+y^2)",
     [](Real x, Real y) { return 1 / (1 + x * x + y * y); },
     [](double x, double y) { return -2 * x / std::pow(1 + x * x + y * y, 2); },
     [](double x, double y) { return -2 * y / std::pow(1 + x * x + y * y, 2); },
     [](double x, double y) { return 8 * x * y / std::pow(1 + x * x + y * y, 3); },
     {-2, 2, -2, 2},
     1e-4},
    {"exp(-20(x^2+y^2))",
     [](Real x, Real y) { return std::exp(-20 * (x * x + y * y)); },
     [](double x, double y) { return -40 * x * std::exp(-20 * (x * x + y * y)); },
     [](double x, double y) { return -40 * y * std::exp(-20 * (x * x + y * y)); },
     [](double x, double y) { return 1600 * x * y * std::exp(-20 * (x * x + y * y)); },
     {-1, 1, -1, 1},
     1e-3},
    {"tanh(10(x+y-1))",
     [](Real x, Real y) { return std::tanh(10 * (x + y - 1)); },
     [](double x, double y) { return 10 / std::pow(std::cosh(10 * (x + y - 1)), 2); },
     [](double x, double y) { return 10 / std::pow(std::cosh(10 * (x + y - 1)), 2); },
     [](double x, double y) {
       // With u = 10(x+y-1), the second derivative of tanh(u) in u is -2t(1-t^2). Differentiating
       // once in x and once in y brings a factor 10 each, which gives -200.
       const double t = std::tanh(10 * (x + y - 1));
       return -200 * t * (1 - t * t);
     },
     {0, 1, 0, 1},
     1e-5},
};

// The case as a host function, for measuring: f in double and its derivatives; the outputs the
// check does not read are NaN.
class CaseHost final : public LUMMathFunctionXY {
 public:
  // Keeps a reference only, so the case must outlive the host.
  explicit CaseHost(const Case& c) : _C(c) {}
  // The same rounding of the long double value as in Approximated, so that errors measured through
  // this host can equal the report's exactly.
  double Eval(const double& x, const double& y) const override { return static_cast<double>(_C.f(x, y)); }
  double EvalFirstDerivX(const double& x, const double& y) const override { return _C.fx(x, y); }
  double EvalFirstDerivY(const double& x, const double& y) const override { return _C.fy(x, y); }
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  double EvalSecondDerivXY(const double& x, const double& y) const override { return _C.fxy(x, y); }
  double EvalSecondDerivX2(const double&, const double&) const override { return nan; }
  double EvalSecondDerivY2(const double&, const double&) const override { return nan; }
  double EvalThirdDerivX3(const double&, const double&) const override { return nan; }
  double EvalThirdDerivX2Y(const double&, const double&) const override { return nan; }
  double EvalThirdDerivXY2(const double&, const double&) const override { return nan; }
  double EvalThirdDerivY3(const double&, const double&) const override { return nan; }

 private:
  // A result that carries this NaN fails every EXPECT_EQ, since NaN is unequal even to itself.
  static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Case& _C;
};

// Runs the four-callable form on a case. Both f and the engine's samples come from the same long
// double formula, rounded to double here. The lambda refers to c, which must stay alive during the
// call.
cf::Approximation Approximated(const Case& c, const cf::ApproxOptions& options = {}) {
  return cf::approximate([&c](double x, double y) { return static_cast<double>(c.f(x, y)); }, c.fx, c.fy, c.fxy, c.rect,
                         c.tolerance, options);
}

// The largest error of g against the long double f on an n x n grid.
Real LargestError(const Case& c, const cf::Function& g, int n) {
  Real largest = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Dividing by n - 1 puts the first and last points on the edges, so n must be at least 2.
      // The product is formed first, in double, which avoids an integer division: for x in [-1, 1]
      // and n = 401, i = 100 gives -1 + 2 * 100 / 400 = -0.5, and i = 400 gives 1.
      const double x = c.rect.xmin + (c.rect.xmax - c.rect.xmin) * i / (n - 1);
      const double y = c.rect.ymin + (c.rect.ymax - c.rect.ymin) * j / (n - 1);
      // Widening g's double is exact, so the difference is taken in long double and the reference
      // is not rounded to double first.
      largest = std::max(largest, std::fabs(static_cast<Real>(g(x, y)) - c.f(x, y)));
    }
  }
  return largest;
}

class StoredForm : public testing::TestWithParam<Case> {};

// Takes the certificate apart, then checks it from the reader's side: for both formats the
// function is written, read back, measured again, written again and compared with the long double
// reference.
TEST_P(StoredForm, WhatAReaderGetsBackMeetsTheTolerance) {
  const Case& c = GetParam();
  const cf::Approximation a = Approximated(c);
  ASSERT_TRUE(a.function) << a.function.error().message();
  const cf::ApproximationReport& r = a.report;
  EXPECT_TRUE(r.certified_within_tolerance());
  // The certificate shares the tolerance between the approximation's measured error and the
  // rounding of the stored coefficients. With a tolerance of 2e-3 and a measured 1.5e-3, the
  // rounding may add at most 5e-4.
  EXPECT_LE(r.in_memory.value.error + r.quantisation_bound, c.tolerance);
  EXPECT_EQ(a.function->quantum(), r.quantum);
  const CaseHost host(c);
  for (cf::Format format : {cf::Format::bits, cf::Format::compact}) {
    const std::vector<unsigned char> bytes = a.function->to_bytes(format).value();
    const cf::Result<cf::Function> read = cf::from_bytes(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->quantum(), r.quantum);
    // The report's stored errors are those of what a reader gets back, which writes the same bytes.
    EXPECT_EQ(cf::measure_error(host, *read, 101).value.error, r.stored.value.error);
    // Rounding must be idempotent: coefficients that are already stored values may not move when
    // they are written a second time.
    EXPECT_EQ(read->to_bytes(format).value(), bytes);
    // A finer grid than the report's: 401 * 401 = 160801 points against 101 a side, so the
    // tolerance is also tested at points that the report did not measure.
    const Real stored = LargestError(c, *read, 401);
    EXPECT_LE(stored, c.tolerance) << c.name;
    // The certified bound holds between the two sums of terms everywhere, the grid included.
    EXPECT_LE(std::fabs(stored - LargestError(c, *a.function, 401)), r.quantisation_bound * (1 + 1e-9));
  }
}

// Approximates each case twice, with only the stored quantum differing, to show that this choice
// affects the stored form and not the function in memory.
TEST_P(StoredForm, TheHalfToleranceQuantumIsTheEnginesAndItsBoundIsReported) {
  const Case& c = GetParam();
  cf::ApproxOptions options;
  options.quantum = cf::StoredQuantum::half_tolerance;
  const cf::Approximation half = Approximated(c, options);
  const cf::Approximation certified = Approximated(c);
  ASSERT_TRUE(half.function);
  ASSERT_TRUE(certified.function);
  // For the first case this is 0.5 * 2e-3 = 1e-3.
  EXPECT_EQ(half.function->quantum(), 0.5 * c.tolerance);
  // The trees are the engine's either way: only the stored quantum differs.
  EXPECT_EQ(half.function->node_count(), certified.function->node_count());
  // Both ends of the lower edge and a point seven tenths along it, 0.4 for x in [-1, 1]. Exact
  // equality holds because the quantum does not enter the value in memory.
  for (double x : {c.rect.xmin, 0.3 * c.rect.xmin + 0.7 * c.rect.xmax, c.rect.xmax}) {
    EXPECT_EQ((*half.function)(x, c.rect.ymin), (*certified.function)(x, c.rect.ymin));
  }
  // The stored form with the engine's quantum misses the tolerance on these cases, and the report
  // says it: measured on the check grid, and by a bound above the room left.
  EXPECT_GT(half.report.in_memory.value.error + half.report.quantisation_bound, c.tolerance);
  // Rounding moves a value by at most the bound, so it can lower the largest error by no more than
  // that: 9e-4 in memory with a bound of 3e-4 leaves at least 6e-4 stored.
  EXPECT_GE(half.report.stored.value.error, half.report.in_memory.value.error - half.report.quantisation_bound);
}

// Test names may hold only letters, digits and underscores, which rules out names such as
// "exp(xy)". The index starts at 0, so case3 is cases[3].
INSTANTIATE_TEST_SUITE_P(Functions, StoredForm, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// ---- the report ----

TEST(ApproximationReport, CountsTheEngineAndMeasuresTheCheckGrid) {
  const Case& c = cases[0];
  const cf::Approximation a = Approximated(c);
  ASSERT_TRUE(a.function);
  // Exact counts for this case with default options. A change to refinement, sampling or the
  // derivative check can move them even where the result still meets the tolerance.
  EXPECT_EQ(a.report.nodes, 25u);
  EXPECT_EQ(a.report.examined, 413);
  EXPECT_EQ(a.report.host_evaluations, 1668);
  EXPECT_EQ(a.report.in_memory.grid, 101);
  // The 10201 grid points are joined by 25 more, as many as the tree has nodes.
  EXPECT_EQ(a.report.in_memory.points, 101 * 101 + 25);
  EXPECT_EQ(a.report.stop, cf::ApproxStop::none);
  EXPECT_FALSE(a.report.depth_limited());
  EXPECT_TRUE(a.report.within_tolerance());
  // Measuring again from outside with the same grid size must give the identical error and the
  // same x for the worst df/dx, so the comparison is exact.
  const cf::ErrorCheck measured = cf::measure_error(CaseHost(c), *a.function, 101);
  EXPECT_EQ(measured.value.error, a.report.in_memory.value.error);
  EXPECT_EQ(measured.dx.x, a.report.in_memory.dx.x);
}

TEST(ApproximationReport, NamesTheDepthLimitWhereRefinementStopped) {
  // A kink along x = y: refinement reaches the last level along it and misses the tolerance.
  const cf::Approximation a = cf::approximate(
      [](double x, double y) { return std::max(x, y); }, [](double x, double y) { return x > y ? 1.0 : 0.0; },
      [](double x, double y) { return x > y ? 0.0 : 1.0; }, [](double, double) { return 0.0; }, {0, 1, 0, 1}, 1e-5,
      [] {
        cf::ApproxOptions o;
        // Both first derivatives jump between 0 and 1 across the diagonal, where a difference
        // estimate cannot be relied on to match them. Trusting them lets the run go on to the
        // depth limit.
        o.trust_derivatives = true;
        return o;
      }());
  // Reaching the depth limit still yields a function, unlike the limits on nodes and time below;
  // only the report tells that the tolerance was missed.
  ASSERT_TRUE(a.function);
  EXPECT_TRUE(a.report.depth_limited());
  EXPECT_FALSE(a.report.within_tolerance());
  // The kink lies on x = y, so the reported point must have nearly equal coordinates.
  EXPECT_NEAR(a.report.engine.depthLimitX, a.report.engine.depthLimitY, 1e-3);
}

// ---- limits and progress ----

TEST(ApproximationLimits, StopTheRunWithoutAFunction) {
  struct Limit {
    const char* name;
    cf::ApproxOptions options;
    cf::errc error;
    cf::ApproxStop stop;
  };
  std::vector<Limit> limits(3);
  // Each entry starts from default options and then tightens a single one, so the error and the
  // stop reason can only come from that limit.
  limits[0] = {"nodes", {}, cf::errc::node_limit, cf::ApproxStop::node_limit};
  limits[0].options.max_nodes = 100;
  limits[1] = {"seconds", {}, cf::errc::time_limit, cf::ApproxStop::time_limit};
  limits[1].options.max_seconds = 1e-9;
  limits[2] = {"progress", {}, cf::errc::interrupted, cf::ApproxStop::interrupted};
  // Returning true lets the run continue; the first report of 200 or more examined ends it.
  limits[2].options.progress = [](const cf::ApproxProgress& p) { return p.examined < 200; };
  for (const Limit& limit : limits) {
    const cf::Approximation a = Approximated(cases[4], limit.options);
    EXPECT_EQ(a.function.error(), limit.error) << limit.name;
    EXPECT_EQ(a.report.stop, limit.stop) << limit.name;
    // The report is filled in even though there is no function.
    EXPECT_GT(a.report.examined, 0) << limit.name;
  }
  // The node that exceeds the limit is counted before the run stops: a limit of 100 gives 101
  // examined.
  EXPECT_EQ(limits[0].options.max_nodes + 1, Approximated(cases[4], limits[0].options).report.examined);
}

TEST(ApproximationLimits, AnExceptionOfTheProgressCallbackReachesTheCaller) {
  cf::ApproxOptions options;
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not convert to the callback's bool.
  options.progress = [](const cf::ApproxProgress&) -> bool { throw std::runtime_error("stop"); };
  EXPECT_THROW(Approximated(cases[4], options), std::runtime_error);
}

// ---- derivatives given by the caller ----

TEST(GivenDerivatives, AMismatchIsRefusedWithTheOutputAndThePoint) {
  struct Wrong {
    const char* output;
    double (*fx)(double, double);
    double (*fy)(double, double);
    double (*fxy)(double, double);
  };
  const auto zero = [](double, double) { return 0.0; };
  const auto dx = [](double, double y) { return y; };
  const auto dy = [](double x, double) { return x; };
  const auto dxy = [](double, double) { return 1.0; };
  // The function is xy, with derivatives y, x and 1. Each row replaces one of them by zero and
  // names it, so the check must single out that output while the other two are right.
  const Wrong wrongs[] = {{"df/dx", zero, dy, dxy}, {"df/dy", dx, zero, dxy}, {"d2f/dxdy", dx, dy, zero}};
  for (const Wrong& w : wrongs) {
    const cf::Approximation a =
        cf::approximate([](double x, double y) { return x * y; }, w.fx, w.fy, w.fxy, {0, 1, 0, 1}, 1e-2);
    EXPECT_EQ(a.function.error(), cf::errc::derivative_mismatch) << w.output;
    EXPECT_STREQ(a.report.mismatch.output, w.output);
    EXPECT_NE(a.report.mismatch.given, a.report.mismatch.estimated);
    // The same wrong derivative is accepted once the caller asks for trust, which shows that the
    // option skips the check.
    cf::ApproxOptions trusting;
    trusting.trust_derivatives = true;
    EXPECT_TRUE(
        cf::approximate([](double x, double y) { return x * y; }, w.fx, w.fy, w.fxy, {0, 1, 0, 1}, 1e-2, trusting)
            .function);
  }
}

// Guards against false alarms: correct derivatives must pass even where a difference estimate is
// poor, as in tanh(200x), whose slope climbs to 200 within a few hundredths of a rectangle 2 wide.
TEST(GivenDerivatives, CorrectDerivativesOfSteepSmoothFunctionsPass) {
  for (const Case& c : cases) EXPECT_NE(Approximated(c).function.error(), cf::errc::derivative_mismatch) << c.name;
  // A steep front on a wide rectangle, and a function far from zero.
  EXPECT_TRUE(cf::approximate([](double x, double) { return std::tanh(200 * x); },
                              [](double x, double) { return 200 / std::pow(std::cosh(200 * x), 2); },
                              [](double, double) { return 0.0; }, [](double, double) { return 0.0; }, {-1, 1, 0, 1},
                              1e-2)
                  .function);
  // Near 1e6 neighbouring doubles are about 1.2e-10 apart, so differences of f lose digits that
  // the small product xy would have kept. The check has to allow for that rounding.
  EXPECT_TRUE(cf::approximate([](double x, double y) { return 1e6 + x * y; }, [](double, double y) { return y; },
                              [](double x, double) { return x; }, [](double, double) { return 1.0; }, {0, 1, 0, 1},
                              1e-3)
                  .function);
}

// ---- the callable forms ----

TEST(Callables, OneSampleCallableGivesTheSameTreeAsFourCallables) {
  const Case& c = cases[1];
  int calls = 0;
  const auto sample = [&](double x, double y) {
    ++calls;
    return cf::Sample{static_cast<double>(c.f(x, y)), c.fx(x, y), c.fy(x, y), c.fxy(x, y)};
  };
  // Both runs get the same options, since the byte comparison below needs equal settings.
  cf::ApproxOptions options;
  options.trust_derivatives = true;
  const cf::Approximation one = cf::approximate(sample, c.rect, c.tolerance, options);
  const cf::Approximation four = Approximated(c, options);
  ASSERT_TRUE(one.function);
  ASSERT_TRUE(four.function);
  // Equal bytes are a stricter test than equal values at some points: every stored coefficient and
  // the tree's shape must agree.
  EXPECT_EQ(one.function->to_bytes(cf::Format::bits).value(), four.function->to_bytes(cf::Format::bits).value());
  // One call a sampled position, not one an output.
  EXPECT_LT(calls, one.report.host_evaluations);
}

}  // namespace
