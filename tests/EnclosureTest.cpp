// Enclosures over boxes and the sign test, checked against dense sampling of every point evaluator on
// random trees and on approximations, over random boxes of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ApproxTestSupport.h"
#include "CompactEnclosure.h"
#include "FoundationTestSupport.h"
#include "LUMCompactApproxImp.h"
#include "OutwardInterval.h"

namespace {

using Root = LUMCompactFunctionImp;
using RootPointer = std::unique_ptr<Root>;

RootPointer Approximate(const SampledFunction& f, double xMin, double xMax, double yMin, double yMax,
                        double tolerance) {
  const SampledHostFunction host(f);
  LUMCompactApproxImp engine;
  return RootPointer(engine.Run(xMin, xMax, yMin, yMax, &host, tolerance, 0.0));
}

RootPointer RandomTree(unsigned seed, double xMin, double xMax, double yMin, double yMax) {
  auto root = std::make_unique<Root>(xMin, xMax, yMin, yMax, 1e-3);
  RandomTreeBuilder(seed, 0.6).Fill(*root, 5);
  root->RefreshIntervalBounds();
  return root;
}

struct NamedRoot {
  std::string name;
  RootPointer root;
};

// Hand-built random trees on rectangles of several shapes and approximations of smooth functions.
std::vector<NamedRoot> Roots() {
  std::vector<NamedRoot> roots;
  roots.push_back({"random tree 1", RandomTree(1, -1.0, 2.0, 0.5, 1.5)});
  roots.push_back({"random tree 2", RandomTree(2, 0.0, 1.0, 0.0, 1.0)});
  roots.push_back({"random tree 3", RandomTree(3, -1e3, 3e3, 1e-3, 3e-3)});
  roots.push_back({"sin(3x)cos(2y)", Approximate(sinCos, -1.0, 1.0, 0.0, 1.0, 2e-3)});
  roots.push_back({"exp(xy)", Approximate(expXY, 0.0, 2.0, -1.0, 1.0, 1e-4)});
  roots.push_back({"exp(-20 r^2)", Approximate(peak, -1.0, 1.0, -1.0, 1.0, 1e-3)});
  return roots;
}

struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

Rectangle RectangleOf(const Root& root) {
  Rectangle r;
  double quantum;
  root.GetXYMinMaxQuantum(r.xMin, r.xMax, r.yMin, r.yMax, quantum);
  return r;
}

struct Box {
  cf::Interval x, y;
};

// An interval of one side of the rectangle [lo, hi], of one of the kinds that catch faults: inside,
// touching either border, a single point (also on a border or a dyadic line of nodes), on dyadic
// lines, or reaching outside.
cf::Interval RandomSide(std::mt19937& random, double lo, double hi) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double w = hi - lo;
  const double a = lo + unit(random) * w;
  const double size = w * std::ldexp(1.0, -static_cast<int>(unit(random) * 8.0));
  const double dyadic = lo + w * std::ldexp(std::floor(unit(random) * 64.0), -6);
  switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
      return {a, std::min(hi, a + size)};
    case 1:
      return {lo, lo + size};
    case 2:
      return {hi - size, hi};
    case 3:
      return {a, a};
    case 4:
      return {dyadic, dyadic};
    case 5:
      return {dyadic, std::min(hi, dyadic + w / 64.0)};
    case 6:
      return {lo - 0.1 * w, lo + size};
    default:
      return {hi - size, hi + 0.2 * w * unit(random)};
  }
}

Box RandomBox(std::mt19937& random, const Rectangle& r) {
  return {RandomSide(random, r.xMin, r.xMax), RandomSide(random, r.yMin, r.yMax)};
}

// Coordinates of the samples along one side: a grid with both ends, the doubles next to the ends
// and the lines inside it of the finest dyadic grid of the rectangle (down to 1/256) that puts at
// most 16 of them there: the lines on which nodes meet.
std::vector<double> Samples(const cf::Interval& side, double lo, double hi, int grid) {
  std::vector<double> s;
  for (int i = 0; i <= grid; ++i) s.push_back(side.lower + (side.upper - side.lower) * i / grid);
  s.push_back(side.upper);
  s.push_back(std::nextafter(side.lower, side.upper));
  s.push_back(std::nextafter(side.upper, side.lower));
  for (int parts = 256; parts >= 1; parts /= 2) {
    std::vector<double> lines;
    for (int k = 0; k <= parts; ++k) {
      const double line = lo + (hi - lo) * k / parts;
      if (side.lower <= line && line <= side.upper) lines.push_back(line);
    }
    if (lines.size() <= 16) {
      s.insert(s.end(), lines.begin(), lines.end());
      break;
    }
  }
  return s;
}

bool Holds(const cf::Interval& i, double value) { return i.lower <= value && value <= i.upper; }

const cf::Interval& Output(const cf::Enclosure& e, int i) {
  const cf::Interval* const outputs[10] = {&e.value, &e.dx,   &e.dy,   &e.dxx,  &e.dxy,
                                           &e.dyy,   &e.dxxx, &e.dxxy, &e.dxyy, &e.dyyy};
  return *outputs[i];
}

TEST(OutwardRounding, StepsAsNextafterTowardsTheInfinities) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           inf,
                           -inf,
                           0x1.fffffffffffffp-1,
                           3.5e-310,
                           -7.25};
  for (double x : values) {
    EXPECT_EQ(std::signbit(lum_interval::Up(x)), std::signbit(std::nextafter(x, inf))) << x;
    EXPECT_EQ(lum_interval::Up(x), std::nextafter(x, inf)) << x;
    EXPECT_EQ(lum_interval::Down(x), std::nextafter(x, -inf)) << x;
  }
  EXPECT_TRUE(std::isnan(lum_interval::Up(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(lum_interval::Down(std::numeric_limits<double>::quiet_NaN())));
}

class EnclosureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { roots = new std::vector<NamedRoot>(Roots()); }
  static void TearDownTestSuite() {
    delete roots;
    roots = nullptr;
  }
  static std::vector<NamedRoot>* roots;
};
std::vector<NamedRoot>* EnclosureTest::roots = nullptr;

TEST_F(EnclosureTest, DenseSamplingOfEveryEvaluatorStaysInside) {
  const auto evaluators = TenEvaluators<Root>();
  std::mt19937 random(15);
  for (const NamedRoot& named : *roots) {
    const Root& g = *named.root;
    const Rectangle r = RectangleOf(g);
    for (int b = 0; b < 80; ++b) {
      const Box box = RandomBox(random, r);
      const cf::Enclosure e = cf::enclose(g, box.x, box.y);
      int misses = 0;
      for (double x : Samples(box.x, r.xMin, r.xMax, 10)) {
        for (double y : Samples(box.y, r.yMin, r.yMax, 10)) {
          for (int i = 0; i < 10; ++i) {
            const double value = (g.*evaluators[i].evaluate)(x, y);
            if (!Holds(Output(e, i), value) && misses++ < 3) {
              ADD_FAILURE() << named.name << " " << evaluators[i].name << " at (" << x << ", " << y << ") = " << value
                            << " outside [" << Output(e, i).lower << ", " << Output(e, i).upper << "] over ["
                            << box.x.lower << ", " << box.x.upper << "] x [" << box.y.lower << ", " << box.y.upper
                            << "]";
            }
          }
        }
      }
    }
  }
}

TEST_F(EnclosureTest, PointBoxIsThePointEvaluationWithinItsRounding) {
  const auto evaluators = TenEvaluators<Root>();
  std::mt19937 random(16);
  for (const NamedRoot& named : *roots) {
    const Root& g = *named.root;
    const Rectangle r = RectangleOf(g);
    for (int p = 0; p < 300; ++p) {
      const Box box = RandomBox(random, r);
      const double x = box.x.lower, y = box.y.lower;
      const cf::Enclosure e = cf::enclose(g, {x, x}, {y, y});
      for (int i = 0; i < 10; ++i) {
        const double value = (g.*evaluators[i].evaluate)(x, y);
        const cf::Interval& out = Output(e, i);
        EXPECT_TRUE(Holds(out, value)) << named.name << " " << evaluators[i].name << " at (" << x << ", " << y << ")";
        EXPECT_LE(out.upper - out.lower, 2.0 * e.rounding[i])
            << named.name << " " << evaluators[i].name << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// Where it answers, the sign test agrees with dense sampling; a no comes with a point that shows it.
TEST_F(EnclosureTest, SignTestAgreesWithSampling) {
  std::mt19937 random(17);
  int answered = 0;
  for (const NamedRoot& named : *roots) {
    const Root& g = *named.root;
    const Rectangle r = RectangleOf(g);
    for (int b = 0; b < 60; ++b) {
      const Box box = RandomBox(random, r);
      const double c = g.Eval(box.x.lower, box.y.upper) + std::uniform_real_distribution<double>(-0.2, 0.2)(random);
      for (bool above : {true, false}) {
        const cf::SignTest t = above ? cf::is_above(g, box.x, box.y, c, 3) : cf::is_below(g, box.x, box.y, c, 3);
        if (t.answer == cf::Answer::unknown) continue;
        ++answered;
        if (t.answer == cf::Answer::no) {
          EXPECT_TRUE(Holds(box.x, t.x) && Holds(box.y, t.y));
          const double v = g.Eval(t.x, t.y);
          EXPECT_FALSE(above ? v > c : v < c) << named.name;
          continue;
        }
        for (double x : Samples(box.x, r.xMin, r.xMax, 16)) {
          for (double y : Samples(box.y, r.yMin, r.yMax, 16)) {
            const double v = g.Eval(x, y);
            ASSERT_TRUE(above ? v > c : v < c) << named.name << " at (" << x << ", " << y << ")";
          }
        }
      }
    }
  }
  EXPECT_GT(answered, 500);
}

TEST_F(EnclosureTest, BoxesOfSide1Over64AreWithinASmallFactorOfTheSampledRange) {
  const auto evaluators = TenEvaluators<Root>();
  for (const NamedRoot& named : *roots) {
    if (named.name.rfind("random", 0) == 0) continue;
    const Root& g = *named.root;
    const Rectangle r = RectangleOf(g);
    const double w = (r.xMax - r.xMin) / 64.0, h = (r.yMax - r.yMin) / 64.0;
    // The value and the first derivatives: total enclosed width over total sampled range.
    double enclosed[3] = {0, 0, 0}, sampled[3] = {0, 0, 0};
    for (int j = 0; j < 64; j += 7) {
      for (int i = 0; i < 64; i += 5) {
        const cf::Interval x{r.xMin + i * w, r.xMin + (i + 1) * w}, y{r.yMin + j * h, r.yMin + (j + 1) * h};
        const cf::Enclosure e = cf::enclose(g, x, y);
        for (int k = 0; k < 3; ++k) {
          double lo = std::numeric_limits<double>::infinity(), hi = -lo;
          for (double sx : Samples(x, r.xMin, r.xMax, 32)) {
            for (double sy : Samples(y, r.yMin, r.yMax, 32)) {
              const double v = (g.*evaluators[k].evaluate)(sx, sy);
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
          }
          enclosed[k] += Output(e, k).upper - Output(e, k).lower;
          sampled[k] += hi - lo;
        }
      }
    }
    // The narrow peak's flanks, refined deep inside each box, are the widest case.
    EXPECT_LT(enclosed[0] / sampled[0], 1.35) << named.name;
    EXPECT_LT(enclosed[1] / sampled[1], 3.5) << named.name;
    EXPECT_LT(enclosed[2] / sampled[2], 3.5) << named.name;
  }
}

TEST_F(EnclosureTest, SpecialBoxes) {
  const Root& g = *(*roots)[3].root;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const cf::Enclosure withNaN = cf::enclose(g, {0.0, nan}, {0.0, 0.5});
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(std::isnan(Output(withNaN, i).lower) && std::isnan(Output(withNaN, i).upper));

  const cf::Enclosure ordered = cf::enclose(g, {-0.5, 0.25}, {0.1, 0.3});
  const cf::Enclosure reversed = cf::enclose(g, {0.25, -0.5}, {0.3, 0.1});
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Output(ordered, i).lower, Output(reversed, i).lower);
    EXPECT_EQ(Output(ordered, i).upper, Output(reversed, i).upper);
  }

  const cf::Enclosure infinite = cf::enclose(g, {0.0, inf}, {0.0, 1.0});
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Output(infinite, i).lower, -inf) << i;
    EXPECT_EQ(Output(infinite, i).upper, inf) << i;
  }

  // So far out that the cubic pieces overflow: what is finite is held, and a NaN the evaluators give
  // there leaves nothing known.
  const auto evaluators = TenEvaluators<Root>();
  const cf::Enclosure far = cf::enclose(g, {0.0, 1.0}, {1e300, 1e301});
  for (double x : {0.0, 0.5, 1.0}) {
    for (double y : {1e300, 1e301}) {
      for (int i = 0; i < 10; ++i) {
        const double value = (g.*evaluators[i].evaluate)(x, y);
        const cf::Interval& out = Output(far, i);
        if (std::isnan(value)) {
          EXPECT_TRUE(out.lower == -inf && out.upper == inf) << evaluators[i].name;
        } else {
          EXPECT_TRUE(Holds(out, value)) << evaluators[i].name << " " << value;
        }
      }
    }
  }

  const Root invalid;
  const cf::Enclosure zero = cf::enclose(invalid, {0.0, 1.0}, {0.0, 1.0});
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Output(zero, i).lower, 0.0);
    EXPECT_EQ(Output(zero, i).upper, 0.0);
  }

  EXPECT_EQ(cf::is_above(g, {0.0, nan}, {0.0, 1.0}, 0.0, 2).answer, cf::Answer::unknown);
  EXPECT_EQ(cf::is_above(g, {0.0, 1.0}, {0.0, 1.0}, nan, 2).answer, cf::Answer::unknown);
}

// The sign test splits as deep as it is allowed: on a box where the value crosses nothing but comes
// close to c, a shallow test cannot tell and a deeper one can.
TEST_F(EnclosureTest, SignTestSplitsToItsDepth) {
  const Root& g = *(*roots)[3].root;  // sin(3x)cos(2y), positive for 0 < x < pi/3, y < pi/4
  const cf::Interval x{0.05, 1.0}, y{0.0, 0.7};
  EXPECT_EQ(cf::is_above(g, x, y, 0.0, 0).answer, cf::Answer::unknown);
  EXPECT_EQ(cf::is_above(g, x, y, 0.0, 8).answer, cf::Answer::yes);
  const cf::SignTest no = cf::is_below(g, x, y, 0.0, 8);
  EXPECT_EQ(no.answer, cf::Answer::no);
}

// g = x on [0, 1]^2 is above 0 everywhere but on the side x = 0, where it is 0: every box that
// touches that side stays unproved, and only the depth cap (one such box a level on a line) or the
// budget of boxes (twice as many a level on a square) ends the test, at any depth asked.
TEST(SignTestLimits, EndUnprovableTestsAsUnknown) {
  auto x = std::make_unique<Root>(0.0, 1.0, 0.0, 1.0, 1e-3);
  const double west[2][2] = {{0.0, 1.0}, {0.0, 0.0}};
  const double east[2][2] = {{1.0, 1.0}, {0.0, 0.0}};
  x->SetSouthWest(new LUMCompactFunctionImpNode(west));
  x->SetNorthWest(new LUMCompactFunctionImpNode(west));
  x->SetSouthEast(new LUMCompactFunctionImpNode(east));
  x->SetNorthEast(new LUMCompactFunctionImpNode(east));
  x->RefreshIntervalBounds();
  const Box line{{0.0, 1.0}, {0.5, 0.5}}, square{{0.0, 1.0}, {0.0, 1.0}};
  for (const Box& box : {line, square}) {
    for (int depth : {cf::kDeepestSignTest, std::numeric_limits<int>::max()}) {
      EXPECT_EQ(cf::is_above(*x, box.x, box.y, 0.0, depth).answer, cf::Answer::unknown)
          << (&box == &line ? "line" : "square") << ", depth " << depth;
    }
  }
  // Away from the side, the same depth proves it.
  EXPECT_EQ(cf::is_above(*x, {0.25, 1.0}, {0.0, 1.0}, 0.0, cf::kDeepestSignTest).answer, cf::Answer::yes);
}

}  // namespace

// The value's hull over a grid of cells, whole and shared out by rows: the rows' hulls join to the
// whole one bit for bit, whatever the split, and out-of-grid rows are left out.
TEST_F(EnclosureTest, ValueHullByRowsJoinsToTheWholeHull) {
  for (const NamedRoot& named : *roots) {
    const Root& g = *named.root;
    const Rectangle r = RectangleOf(g);
    const cf::Interval x{r.xMin, r.xMax}, y{r.yMin, r.yMax};
    constexpr int parts = 7;
    const cf::Interval whole = cf::enclose_value(g, x, y, parts);
    for (int split : {1, 3, 6}) {
      const cf::Interval low = cf::enclose_value_rows(g, x, y, parts, -2, split);
      const cf::Interval high = cf::enclose_value_rows(g, x, y, parts, split, parts + 5);
      EXPECT_EQ(std::min(low.lower, high.lower), whole.lower) << named.name << ", split at row " << split;
      EXPECT_EQ(std::max(low.upper, high.upper), whole.upper) << named.name << ", split at row " << split;
    }
    const cf::Interval lastRow = cf::enclose_value_rows(g, x, y, parts, parts - 1, parts - 1);
    EXPECT_TRUE(lastRow.lower >= whole.lower && lastRow.upper <= whole.upper) << named.name;
  }
}

// The rounding bound alone is the enclosure's own, bit for bit, on ordinary, reversed, point, NaN and
// infinite boxes and on an invalid function.
TEST_F(EnclosureTest, RoundingAloneIsTheEnclosuresRounding) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Root invalid;
  const cf::Interval boxes[][2] = {{{-1.0, 1.0}, {0.0, 1.0}}, {{0.25, -0.5}, {0.3, 0.1}}, {{0.3, 0.3}, {0.7, 0.7}},
                                   {{0.0, nan}, {0.0, 0.5}},  {{0.0, inf}, {0.0, 1.0}},   {{0.0, 1.0}, {1e300, 1e301}}};
  const Root* functions[] = {(*roots)[3].root.get(), (*roots)[0].root.get(), &invalid};
  for (const Root* g : functions) {
    for (const auto& box : boxes) {
      const cf::Enclosure e = cf::enclose(*g, box[0], box[1]);
      double rounding[10];
      cf::enclose_rounding(*g, box[0], box[1], rounding);
      for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::memcmp(&rounding[i], &e.rounding[i], sizeof(double)), 0)
            << i << " on [" << box[0].lower << ", " << box[0].upper << "] x [" << box[1].lower << ", " << box[1].upper
            << "]: " << rounding[i] << " against " << e.rounding[i];
      }
    }
  }
}
