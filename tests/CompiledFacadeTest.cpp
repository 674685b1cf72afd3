// cf::CompiledFunction: compiled from stored and loaded functions within its bound, under the
// outside policy of its function, on several threads, and refused where the cells cannot hold a tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ApproxTestSupport.h"
#include "DyadicLinePoints.h"
#include "SmoothFunctions.h"
#include "cf/Compiled.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The gap between 1.0 and the next double, 2^-52 or about 2.2e-16; the accuracy bound below is a
// multiple of it.
constexpr double eps = std::numeric_limits<double>::epsilon();

// Stricter than == in that 0.0 and -0.0 differ, and looser in that two NaNs match whatever their
// sign or payload, which == would reject.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

cf::Function Approximated(const SmoothFunction& s, double tolerance) {
  const SampledHostFunction host(s.f);
  return cf::approximate(host, {s.xMin, s.xMax, s.yMin, s.yMax}, tolerance).value();
}

// Random points of the rectangle, the lines of its dyadic grid and their crossings, and its borders.
std::vector<std::pair<double, double>> PointsOf(const cf::Rect& r) {
  // The fixed seed makes a failure repeatable. DyadicLinePoints goes on drawing from the same
  // engine, so changing the number of random points also changes what it draws.
  std::mt19937 engine(9);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 2000; ++i) {
    points.emplace_back(r.xmin + (r.xmax - r.xmin) * unit(engine), r.ymin + (r.ymax - r.ymin) * unit(engine));
  }
  // cf::Rect spells its bounds in lower case; this local struct passes them to DyadicLinePoints as
  // xMin, xMax, yMin and yMax.
  struct {
    double xMin, xMax, yMin, yMax;
  } lines{r.xmin, r.xmax, r.ymin, r.ymax};
  for (const auto& p : DyadicLinePoints(lines, 12, engine)) {
    // Under Outside::nan a point beyond the rectangle gives NaN, and a comparison with a NaN
    // difference fails in ASSERT_LE, so such points are dropped here.
    if (r.contains(p.first, p.second)) points.push_back(p);
  }
  return points;
}

// Each stored form read back and compiled: every output within 16 ulp of its largest magnitude of
// what the loaded function returns.
TEST(CompiledStored, LoadedFunctionsCompileWithinSixteenUlp) {
  for (const SmoothFunction& s : smoothFunctions) {
    for (cf::Format format : {cf::Format::bits, cf::Format::compact}) {
      // The loaded function is both what gets compiled and what the results are compared with, so
      // any rounding done by the stored form does not count against the bound.
      const cf::Function loaded = cf::from_bytes(Approximated(s, 1e-4).to_bytes(format).value()).value();
      const cf::CompiledFunction g = cf::compile(loaded).value();
      const std::vector<std::pair<double, double>> points = PointsOf(loaded.rect());
      // The largest magnitudes must be complete before the first comparison, hence two passes over
      // the points. If an output peaks at 2.0, the allowed error is 16 * 2.2e-16 * 2.0, about
      // 7.1e-15, even where that output is near zero.
      double largest[10] = {};
      for (const auto& [x, y] : points) {
        const cf::Jet jet = loaded.jet(x, y);
        // Indexes the jet as ten doubles in a row starting at value, so the tests rely on cf::Jet
        // keeping that layout.
        for (int k = 0; k < 10; ++k) largest[k] = std::max(largest[k], std::fabs((&jet.value)[k]));
      }
      for (const auto& [x, y] : points) {
        const cf::Jet exact = loaded.jet(x, y), compiled = g.jet(x, y);
        for (int k = 0; k < 10; ++k) {
          ASSERT_LE(std::fabs((&compiled.value)[k] - (&exact.value)[k]), 16.0 * eps * largest[k])
              << s.name << ", output " << k << " at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST(CompiledOutside, FollowsThePolicyOfItsFunction) {
  const cf::Function f = Approximated(smoothFunctions[1], 1e-3);
  // Left of the rectangle, above it, beyond it in both coordinates, and a NaN coordinate. These
  // points and the boxes below take the function's rectangle to be the unit square.
  const std::pair<double, double> outside[] = {{-0.5, 0.5}, {0.5, 1.25}, {2.0, -3.0}, {nan, 0.5}};
  const cf::CompiledFunction byNaN = cf::compile(f).value();
  // with_outside gives a second compiled function; byNaN must keep its own policy, which the next
  // line and the loop check.
  const cf::CompiledFunction continued = byNaN.with_outside(cf::Outside::extrapolate);
  EXPECT_EQ(byNaN.outside(), cf::Outside::nan);
  EXPECT_EQ(cf::compile(f.with_outside(cf::Outside::extrapolate)).value().outside(), cf::Outside::extrapolate);
  const cf::Function fContinued = f.with_outside(cf::Outside::extrapolate);
  for (const auto& [x, y] : outside) {
    const cf::Jet none = byNaN.jet(x, y), exact = fContinued.jet(x, y), jet = continued.jet(x, y);
    for (int k = 0; k < 10; ++k) {
      EXPECT_TRUE(std::isnan((&none.value)[k]));
      // Bit equality rather than an ulp bound: outside the rectangle the compiled form has to
      // return exactly what the function itself extrapolates.
      EXPECT_PRED2(SameBits, (&jet.value)[k], (&exact.value)[k]) << k << " at " << x << ", " << y;
    }
    EXPECT_TRUE(std::isnan(byNaN(x, y)));
  }
  // Boxes not within the rectangle: NaN under Outside::nan, the part within it otherwise.
  const cf::Rect half{0.5, 1.5, 0.0, 1.0};
  EXPECT_TRUE(std::isnan(byNaN.integrate(half)));
  EXPECT_TRUE(std::isnan(byNaN.maximum(half).bound));
  EXPECT_TRUE(std::isnan(byNaN.range(half).dx.upper));
  // The box sticks out by 0.5 on the right, so the result must equal, with no tolerance, that of
  // its part with x from 0.5 to 1.0.
  EXPECT_EQ(continued.integrate(half), continued.integrate({0.5, 1.0, 0.0, 1.0}));
  EXPECT_EQ(continued.maximum(half).bound, continued.maximum({0.5, 1.0, 0.0, 1.0}).bound);
}

// Grids and batches straddling the rectangle (its borders among their lines), value alone and with
// slopes: under Outside::nan NaN outside and each point's own result inside; extrapolating, the
// function's own results outside.
TEST(CompiledOutside, GridsAndBatchesFollowThePolicyPointByPoint) {
  const cf::Function f = Approximated(smoothFunctions[1], 1e-3);
  const cf::Function fContinued = f.with_outside(cf::Outside::extrapolate);
  const cf::CompiledFunction byNaN = cf::compile(f).value();
  const cf::CompiledFunction continued = cf::compile(fContinued).value();
  const std::vector<double> xs = {-0.25, 0.0, 0.3, 1.0, 1.5}, ys = {-1.0, 0.0, 0.7, 1.0, 2.0, nan};
  std::vector<double> px, py;
  // y is the outer loop, so point i has the index its grid output has: with five xs, i = 7 is row
  // 1, column 2, the point (0.3, 0.0).
  for (double y : ys) {
    for (double x : xs) px.push_back(x), py.push_back(y);
  }
  for (const cf::Derivatives which : {cf::kValueOnly, cf::Derivatives{0x7u}}) {
    for (const cf::CompiledFunction* g : {&byNaN, &continued}) {
      std::vector<double> grid[3], batch[3];
      cf::OutputArrays gridOut{}, batchOut{};
      for (int k = 0; k < 3; ++k) {
        // Bit k of the mask selects output k. An output not asked for keeps its null pointer,
        // which is all that evaluate_grid and evaluate_points are told, as they take no mask.
        if (!(which & (1u << k))) continue;
        grid[k].assign(px.size(), 0.0);
        batch[k].assign(px.size(), 0.0);
        gridOut[k] = grid[k].data();
        batchOut[k] = batch[k].data();
      }
      g->evaluate_grid(xs.data(), xs.size(), ys.data(), ys.size(), gridOut);
      g->evaluate_points(px.data(), py.data(), px.size(), batchOut);
      for (std::size_t i = 0; i < px.size(); ++i) {
        double own[3];
        g->evaluate(px[i], py[i], which, own);
        const cf::Jet exact = fContinued.jet(px[i], py[i]);
        const bool inside = f.rect().contains(px[i], py[i]);
        for (int k = 0; k < 3; ++k) {
          if (!(which & (1u << k))) continue;
          EXPECT_PRED2(SameBits, grid[k][i], own[k]) << k << " at " << px[i] << ", " << py[i];
          EXPECT_PRED2(SameBits, batch[k][i], own[k]) << k << " at " << px[i] << ", " << py[i];
          // Inside, it is enough that grid, batch and single evaluation agree bit for bit;
          // closeness to the function is bounded in CompiledStored.
          if (inside) continue;
          if (g == &byNaN) {
            EXPECT_TRUE(std::isnan(own[k])) << k << " at " << px[i] << ", " << py[i];
          } else {
            EXPECT_PRED2(SameBits, own[k], (&exact.value)[k]) << k << " at " << px[i] << ", " << py[i];
          }
        }
      }
    }
  }
}

// Batches of no point, of less than one run, of a few runs and a part: every thread count gives the
// points' own results, NaN outside the rectangle, nothing written beyond the batch.
TEST(CompiledBatch, EveryThreadCountGivesThePointsOwnResults) {
  const cf::CompiledFunction g = cf::compile(Approximated(smoothFunctions[1], 1e-4)).value();
  std::vector<double> xs, ys;
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> coordinate(-0.1, 1.1);
  for (int i = 0; i < 40000; ++i) {
    xs.push_back(coordinate(engine));
    // Every 997th y is NaN, 41 of the 40000, and coordinates from -0.1 to 1.1 put roughly three
    // points in ten outside the unit square.
    ys.push_back(i % 997 == 0 ? nan : coordinate(engine));
  }
  // The counts are 0, 100, 24581 and 39999. The last stops one short of the arrays, so even the
  // largest batch leaves an element that must stay untouched.
  for (std::size_t count : {std::size_t{0}, std::size_t{100}, std::size_t{8192 * 3 + 5}, xs.size() - 1}) {
    for (unsigned threads : {1u, 2u, 4u, 8u, 0u}) {
      std::vector<double> values(xs.size(), -1.0), dy(xs.size(), -1.0);
      cf::OutputArrays out{};
      // Entry 1 stays null, so the batch is also tested with a gap between the outputs asked for.
      out[0] = values.data();
      out[2] = dy.data();
      cf::evaluate_points(g, xs.data(), ys.data(), count, out, threads);
      // Runs over the whole arrays, not just count: from count on, the elements must still hold
      // the -1.0 they were filled with.
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const cf::Jet jet = g.jet(xs[i], ys[i]);
        ASSERT_PRED2(SameBits, values[i], i < count ? jet.value : -1.0)
            << count << " points, " << threads << " threads, at " << i;
        ASSERT_PRED2(SameBits, dy[i], i < count ? jet.dy : -1.0)
            << count << " points, " << threads << " threads, at " << i;
      }
    }
  }
}

TEST(CompiledErrors, TreesTooDeepForTheCellsAreRefused) {
  auto root = std::make_unique<LUMCompactFunctionImp>(0.0, 1.0, 0.0, 1.0, 0.5);
  const double c[2][2] = {{0.5, 0.25}, {0.0, 0.0}};
  auto* top = new LUMCompactFunctionImpNodeU(c);
  LUMCompactFunctionImpNodeU* node = top;
  // The right-hand assignment hangs the new node in _West before node moves on to it. With top
  // this makes a chain of 60 nodes, one per level.
  for (int level = 1; level < 60; ++level) node = node->_West = new LUMCompactFunctionImpNodeU(c);
  root->SetSouth(top);
  root->RefreshIntervalBounds();
  // Adopting the deep tree has to succeed, so that the refusal checked below comes from compile
  // alone.
  const cf::Function deep = cf::adopt(std::move(root)).value();
  const cf::Result<cf::CompiledFunction> g = cf::compile(deep);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), cf::errc::uncompilable);
  EXPECT_FALSE(g.error().message().empty());
  EXPECT_EQ(g.detail(), "the compact function's trees are deeper than the compiled form resolves");
}

}  // namespace
