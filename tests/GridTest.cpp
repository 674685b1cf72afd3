// Fitting data: the bound held at every sample of the stored function, the refusals, and functions
// known by their values only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "cf/Grid.h"

namespace {

struct Grid {
  std::vector<double> xs, ys, z;
};

double Rough(double x, double y, std::mt19937& noise) {
  std::uniform_real_distribution<double> jitter(-3.0, 3.0);
  return 400.0 * std::sin(3.0 * x) * std::cos(2.0 * y) + 80.0 * std::sin(17.0 * x * y) + jitter(noise);
}

// columns x rows samples of a rough surface with noise on [0, 2] x [0, 1], the x axis uneven for a
// power above 1 (x = 2 t^power: samples crowd at 0).
Grid MakeGrid(std::size_t columns, std::size_t rows, int power, unsigned seed) {
  std::mt19937 noise(seed);
  Grid g;
  for (std::size_t i = 0; i < columns; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(columns - 1);
    g.xs.push_back(2.0 * std::pow(t, power));
  }
  for (std::size_t j = 0; j < rows; ++j) g.ys.push_back(static_cast<double>(j) / static_cast<double>(rows - 1));
  for (double y : g.ys)
    for (double x : g.xs) g.z.push_back(Rough(x, y, noise));
  return g;
}

// The largest |f - sample| in long double, evaluated by the function as a user holds it.
long double LargestMiss(const cf::Function& f, const Grid& g) {
  long double largest = 0.0L;
  for (std::size_t j = 0; j < g.ys.size(); ++j)
    for (std::size_t i = 0; i < g.xs.size(); ++i) {
      const double sample = g.z[j * g.xs.size() + i];
      if (std::isnan(sample)) continue;
      largest = std::max(largest, std::fabs(static_cast<long double>(f(g.xs[i], g.ys[j])) - sample));
    }
  return largest;
}

struct BoundCase {
  const char* name;
  std::size_t columns, rows;
  int power;
  double tolerance;
};

class GridBound : public ::testing::TestWithParam<BoundCase> {};

// Every sample within the tolerance on the function read back from its bytes, in both formats, and
// the report's figures those of that function.
TEST_P(GridBound, EverySampleWithinTheToleranceAsStored) {
  const BoundCase& c = GetParam();
  const Grid g = MakeGrid(c.columns, c.rows, c.power, 7);
  const cf::Result<cf::GridApproximation> a = cf::approximate_grid(g.xs, g.ys, g.z, c.tolerance);
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_TRUE(a->report.within_tolerance);
  EXPECT_EQ(a->report.points_checked, g.z.size());
  for (cf::Format format : {cf::Format::bits, cf::Format::compact}) {
    const cf::Result<std::vector<unsigned char>> bytes = a->function.to_bytes(format);
    ASSERT_TRUE(bytes);
    if (format == cf::Format::bits) {
      EXPECT_EQ(bytes->size(), a->report.stored_bytes);
    }
    const cf::Result<cf::Function> stored = cf::from_bytes(*bytes);
    ASSERT_TRUE(stored);
    const long double miss = LargestMiss(*stored, g);
    EXPECT_LE(miss, c.tolerance);
    EXPECT_NEAR(static_cast<double>(miss), a->report.max_error, 1e-9 * c.tolerance + 1e-12);
  }
  EXPECT_EQ(a->function.node_count(), a->report.nodes);
  EXPECT_LE(a->report.nodes, g.z.size()) << "more nodes than samples";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridBound,
    ::testing::Values(BoundCase{"dyadic_coarse", 33, 17, 1, 20.0}, BoundCase{"dyadic_fine", 65, 65, 1, 5.0},
                      BoundCase{"odd_sizes", 51, 43, 1, 20.0}, BoundCase{"odd_sizes_tight", 51, 43, 1, 5.0},
                      BoundCase{"uneven_axis", 40, 30, 2, 10.0}, BoundCase{"two_by_two", 2, 2, 1, 1.0},
                      BoundCase{"one_long_row", 300, 2, 1, 5.0},
                      // Samples 6e-10 of the width apart at one end: the samples' level is 31.
                      BoundCase{"crowded_axis", 200, 30, 4, 10.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Grid, SameBytesForAnyNumberOfThreads) {
  const Grid g = MakeGrid(90, 70, 1, 3);
  std::vector<unsigned char> first;
  for (unsigned threads : {1u, 2u, 7u}) {
    cf::GridOptions options;
    options.threads = threads;
    const cf::Result<cf::GridApproximation> a = cf::approximate_grid(g.xs, g.ys, g.z, 5.0, options);
    ASSERT_TRUE(a);
    const std::vector<unsigned char> bytes = a->function.to_bytes(cf::Format::bits).value();
    // The report's size is that of the bytes encoded beside the check.
    EXPECT_EQ(a->report.stored_bytes, bytes.size()) << threads << " threads";
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << threads << " threads";
  }
}

// The function returned is complete and is the one its bytes read back to: the same value at every
// sample and between them, and the same box estimates (from its second-derivative ranges, sampled on
// several threads), bit for bit.
TEST(Grid, FunctionReturnedIsTheOneItsBytesReadBackTo) {
  const Grid g = MakeGrid(70, 50, 2, 11);
  for (unsigned threads : {1u, 5u}) {
    cf::GridOptions options;
    options.threads = threads;
    const cf::Result<cf::GridApproximation> a = cf::approximate_grid(g.xs, g.ys, g.z, 5.0, options);
    ASSERT_TRUE(a);
    const cf::Result<cf::Function> read = cf::from_bytes(a->function.to_bytes(cf::Format::bits).value());
    ASSERT_TRUE(read);
    const auto same = [](double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    for (std::size_t j = 0; j + 1 < g.ys.size(); ++j)
      for (std::size_t i = 0; i + 1 < g.xs.size(); ++i) {
        const double x = g.xs[i], y = g.ys[j], mx = 0.5 * (x + g.xs[i + 1]), my = 0.5 * (y + g.ys[j + 1]);
        ASSERT_TRUE(same(a->function(x, y), (*read)(x, y))) << x << ", " << y;
        ASSERT_TRUE(same(a->function.derivative<1, 1>(mx, my), read->derivative<1, 1>(mx, my))) << mx << ", " << my;
      }
    const cf::Rect boxes[] = {{0.0, 2.0, 0.0, 1.0}, {0.3, 0.35, 0.6, 0.61}, {1.9, 2.0, 0.0, 0.05}};
    for (const cf::Rect& box : boxes) {
      const cf::BoxEstimate mine = a->function.box_estimate(box), theirs = read->box_estimate(box);
      for (const auto& [p, q] : {std::pair{mine.value, theirs.value},
                                 {mine.dx, theirs.dx},
                                 {mine.dy, theirs.dy},
                                 {mine.dxx, theirs.dxx},
                                 {mine.dxy, theirs.dxy},
                                 {mine.dyy, theirs.dyy}}) {
        EXPECT_TRUE(same(p.lower, q.lower) && same(p.upper, q.upper))
            << threads << " threads: [" << p.lower << ", " << p.upper << "] against [" << q.lower << ", " << q.upper
            << "]";
      }
    }
  }
}

TEST(Grid, DecreasingAxesGiveTheFunctionOfTheIncreasingOnes) {
  const Grid g = MakeGrid(30, 20, 1, 5);
  Grid flipped{{g.xs.rbegin(), g.xs.rend()}, {g.ys.rbegin(), g.ys.rend()}, {g.z.rbegin(), g.z.rend()}};
  const auto a = cf::approximate_grid(g.xs, g.ys, g.z, 5.0);
  const auto b = cf::approximate_grid(flipped.xs, flipped.ys, flipped.z, 5.0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->function.to_bytes(cf::Format::bits).value(), b->function.to_bytes(cf::Format::bits).value());
}

TEST(Grid, MissingSamplesRefusedUnlessValidOnly) {
  Grid g = MakeGrid(40, 30, 1, 9);
  g.z[3 * 40 + 5] = std::nan("");
  g.z[10 * 40 + 1] = -9999.0;
  cf::GridOptions options;
  options.no_data = -9999.0;
  EXPECT_EQ(cf::approximate_grid(g.xs, g.ys, g.z, 5.0, options).error(), cf::errc::missing_samples);
  const cf::MissingSamples missing = cf::find_missing(g.z, g.xs.size(), -9999.0);
  EXPECT_EQ(missing.count, 2u);
  EXPECT_EQ(missing.first_column, 5u);
  EXPECT_EQ(missing.first_row, 3u);
  options.valid_points_only = true;
  const auto a = cf::approximate_grid(g.xs, g.ys, g.z, 5.0, options);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->report.points_missing, 2u);
  EXPECT_EQ(a->report.points_checked, g.z.size() - 2);
  g.z[10 * 40 + 1] = std::nan("");  // the no-data sample is not a bound to hold
  EXPECT_LE(LargestMiss(a->function, g), 5.0L);
}

TEST(Grid, BadGridsAndTolerancesRefused) {
  const std::vector<double> three{0, 1, 2}, two{0, 1}, one{0}, down_up{0, 2, 1}, repeated{0, 1, 1};
  const std::vector<double> inf{0, 1, INFINITY}, six(6, 1.0), four(4, 1.0);
  struct Case {
    const char* name;
    const std::vector<double>& xs;
    const std::vector<double>& ys;
    const std::vector<double>& z;
    double tolerance;
    cf::errc expected;
  } cases[] = {
      {"one column", one, two, two, 1.0, cf::errc::bad_grid},
      {"values short", three, two, four, 1.0, cf::errc::bad_grid},
      {"values long", two, two, six, 1.0, cf::errc::bad_grid},
      {"axis not monotone", down_up, two, six, 1.0, cf::errc::bad_grid},
      {"axis repeats", repeated, two, six, 1.0, cf::errc::bad_grid},
      {"axis not finite", inf, two, six, 1.0, cf::errc::bad_grid},
      {"zero tolerance", three, two, six, 0.0, cf::errc::bad_tolerance},
      {"NaN tolerance", three, two, six, std::nan(""), cf::errc::bad_tolerance},
      {"infinite sample", two, two, std::vector<double>{0, INFINITY, 0, 0}, 1.0, cf::errc::non_finite_sample},
      {"tolerance too small for the range", two, two, std::vector<double>{0, 1e300, 0, 0}, 1e-300,
       cf::errc::coefficient_too_large},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cf::approximate_grid(c.xs, c.ys, c.z, c.tolerance).error(), c.expected) << c.name;
}

TEST(Grid, ProgressRisesToOne) {
  const Grid g = MakeGrid(50, 50, 1, 1);
  std::vector<double> seen;
  cf::GridOptions options;
  options.progress = [&](double done) { seen.push_back(done); };
  ASSERT_TRUE(cf::approximate_grid(g.xs, g.ys, g.z, 5.0, options));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0);
}

// A function known by its values: the samples are held to half the tolerance, and the dense error the
// report gives is the one a long double reference measures at the cells' midpoints.
TEST(Values, ReportedErrorsAreThoseOfTheFunctionReturned) {
  const auto f = [](long double x, long double y) { return std::exp(x * y) + std::sin(4.0L * x); };
  std::size_t asked = 0;
  const cf::ValueFunction batch = [&](const double* xs, const double* ys, std::size_t count, double* out) {
    asked += count;
    for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<double>(f(xs[k], ys[k]));
  };
  const double tolerance = 1e-3;
  cf::SampledOptions options;
  options.most_samples = 129;
  const auto a = cf::approximate_values(batch, {0, 2, -1, 1}, tolerance, options);
  ASSERT_TRUE(a) << a.error().message();
  const cf::SampledReport& r = a->report;
  EXPECT_LE(r.samples.max_error, 0.5 * tolerance);
  EXPECT_EQ(r.evaluations, asked);
  const std::size_t n = r.samples_per_axis;
  long double dense = 0.0L;
  for (std::size_t j = 0; j + 1 < n; ++j)
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double x = 2.0 * (i + 0.5) / (n - 1), y = -1.0 + 2.0 * (j + 0.5) / (n - 1);
      dense = std::max(dense, std::fabs(static_cast<long double>(a->function(x, y)) - f(x, y)));
    }
  EXPECT_NEAR(static_cast<double>(dense), r.dense_max_error, 1e-6 * tolerance);
  EXPECT_EQ(r.within_tolerance, r.dense_max_error <= tolerance);
  // A smooth function reaches the tolerance between the samples well before the most samples.
  EXPECT_TRUE(r.within_tolerance);
  EXPECT_LT(n, options.most_samples);
}

TEST(Values, NonFiniteValuesAndBadRectanglesRefused) {
  const cf::ValueFunction pole = [](const double* xs, const double*, std::size_t count, double* out) {
    for (std::size_t k = 0; k < count; ++k) out[k] = 1.0 / xs[k];
  };
  EXPECT_EQ(cf::approximate_values(pole, {0, 1, 0, 1}, 1e-3).error(), cf::errc::non_finite_sample);
  EXPECT_EQ(cf::approximate_values(pole, {1, 1, 0, 1}, 1e-3).error(), cf::errc::bad_rectangle);
  EXPECT_EQ(cf::approximate_values(pole, {1, 2, 0, 1}, -1.0).error(), cf::errc::bad_tolerance);
}

}  // namespace
