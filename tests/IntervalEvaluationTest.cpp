// The sampled second-derivative ranges and the bounds over boxes built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FoundationTestSupport.h"
#include "LUMMathInterval.h"

namespace {

using Root = LUMCompactFunctionImp;
using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

// Lists the sampled positions the way the tree is laid out: the four corners, then the positions of
// the North, South, West, East and Center slots (whether or not they hold a node) and of every
// refinement node below them, parents before children, children in slot order.
class SamplePositions {
 public:
  SamplePositions(const Root& root, bool withEmptyRootSlots) : _WithEmpty(withEmptyRootSlots) {
    root.GetXYMinMaxQuantum(_XMin, _XMax, _YMin, _YMax, _Quantum);
    Push(_XMin, _YMin);
    Push(_XMin, _YMax);
    Push(_XMax, _YMin);
    Push(_XMax, _YMax);
    const double xMid = (_XMin + _XMax) * 0.5, yMid = (_YMin + _YMax) * 0.5;
    RootSlot(TestAccess::North(root), xMid, _YMax);
    RootSlot(TestAccess::South(root), xMid, _YMin);
    RootSlot(TestAccess::West(root), _XMin, yMid);
    RootSlot(TestAccess::East(root), _XMax, yMid);
    RootSlot(TestAccess::Center(root), xMid, yMid);
  }

  // The ranges of the samples around every position, from the start values 1e80 and -1e80.
  SecondDerivRanges Ranges(const Root& root) const {
    SecondDerivRanges r{1e80, -1e80, 1e80, -1e80, 1e80, -1e80, 0, 0, 0};
    const double dx = (_XMax - _XMin) * 1e-5, dy = (_YMax - _YMin) * 1e-5;
    for (const auto& [x, y] : _Positions) {
      const double xs[4] = {x - dx, x - dx, x + dx, x + dx}, ys[4] = {y - dy, y + dy, y - dy, y + dy};
      for (int k = 0; k < 4; ++k) Widen(root.EvalSecondDerivX2(xs[k], ys[k]), r.x2Min, r.x2Max);
      for (int k = 0; k < 4; ++k) Widen(root.EvalSecondDerivXY(xs[k], ys[k]), r.xyMin, r.xyMax);
      for (int k = 0; k < 4; ++k) Widen(root.EvalSecondDerivY2(xs[k], ys[k]), r.y2Min, r.y2Max);
    }
    r.x2Bound = std::max(r.x2Max, -r.x2Min);
    r.xyBound = std::max(r.xyMax, -r.xyMin);
    r.y2Bound = std::max(r.y2Max, -r.y2Min);
    return r;
  }

  std::size_t Count() const { return _Positions.size(); }

 private:
  static void Widen(double sample, double& minimum, double& maximum) {
    if (sample < minimum) minimum = sample;
    if (sample > maximum) maximum = sample;
  }
  void Push(double x, double y) { _Positions.emplace_back(x, y); }
  template <class Node>
  void RootSlot(const Node* node, double x, double y) {
    if (node != nullptr || _WithEmpty) Visit(node, x, y, 0.5);
  }
  double Ox(double h) const { return (_XMax - _XMin) * h * 0.5; }
  double Oy(double h) const { return (_YMax - _YMin) * h * 0.5; }
  void Visit(const NodeU* node, double x, double y, double h) {
    Push(x, y);
    if (node == nullptr) return;
    if (node->_West != nullptr) Visit(node->_West, x - Ox(h), y, h * 0.5);
    if (node->_East != nullptr) Visit(node->_East, x + Ox(h), y, h * 0.5);
  }
  void Visit(const NodeV* node, double x, double y, double h) {
    Push(x, y);
    if (node == nullptr) return;
    if (node->_South != nullptr) Visit(node->_South, x, y - Oy(h), h * 0.5);
    if (node->_North != nullptr) Visit(node->_North, x, y + Oy(h), h * 0.5);
  }
  void Visit(const NodeUV* node, double x, double y, double h) {
    Push(x, y);
    if (node == nullptr) return;
    const double ox = Ox(h), oy = Oy(h);
    if (node->_West != nullptr) Visit(node->_West, x - ox, y, h * 0.5);
    if (node->_East != nullptr) Visit(node->_East, x + ox, y, h * 0.5);
    if (node->_South != nullptr) Visit(node->_South, x, y - oy, h * 0.5);
    if (node->_North != nullptr) Visit(node->_North, x, y + oy, h * 0.5);
    if (node->_SouthWest != nullptr) Visit(node->_SouthWest, x - ox, y - oy, h * 0.5);
    if (node->_SouthEast != nullptr) Visit(node->_SouthEast, x + ox, y - oy, h * 0.5);
    if (node->_NorthWest != nullptr) Visit(node->_NorthWest, x - ox, y + oy, h * 0.5);
    if (node->_NorthEast != nullptr) Visit(node->_NorthEast, x + ox, y + oy, h * 0.5);
  }

  bool _WithEmpty;
  double _XMin, _XMax, _YMin, _YMax, _Quantum;
  std::vector<std::pair<double, double>> _Positions;
};

void ExpectSameRanges(const SecondDerivRanges& actual, const SecondDerivRanges& expected) {
  EXPECT_EQ(actual.x2Min, expected.x2Min);
  EXPECT_EQ(actual.x2Max, expected.x2Max);
  EXPECT_EQ(actual.xyMin, expected.xyMin);
  EXPECT_EQ(actual.xyMax, expected.xyMax);
  EXPECT_EQ(actual.y2Min, expected.y2Min);
  EXPECT_EQ(actual.y2Max, expected.y2Max);
  EXPECT_EQ(actual.x2Bound, expected.x2Bound);
  EXPECT_EQ(actual.xyBound, expected.xyBound);
  EXPECT_EQ(actual.y2Bound, expected.y2Bound);
}

LUMCompactFunctionImpNode* NewNode(double c00, double c01, double c10, double c11) {
  const double c[2][2] = {{c00, c01}, {c10, c11}};
  return new LUMCompactFunctionImpNode(c);
}

// f = 1 + 2x + 3y on [0, 2] x [0, 4] from its corners: value, slopes times the width and height.
void MakeAffine(Root& root) {
  auto corner = [](double x, double y) { return NewNode(1.0 + 2.0 * x + 3.0 * y, 2.0 * 2.0, 3.0 * 4.0, 0.0); };
  root.SetSouthWest(corner(0.0, 0.0));
  root.SetSouthEast(corner(2.0, 0.0));
  root.SetNorthWest(corner(0.0, 4.0));
  root.SetNorthEast(corner(2.0, 4.0));
}

TEST(SecondDerivRanges, MatchRecomputationOverEverySampledPosition) {
  struct Case {
    unsigned seed;
    double fill;
    int depth;
  };
  const Case cases[] = {{1, 0.0, 0}, {2, 0.5, 3}, {3, 0.9, 4}, {4, 1.0, 2}};
  for (const Case& c : cases) {
    Root root(-1.0, 3.0, 0.5, 1.75, 0.5);
    RandomTreeBuilder(c.seed, c.fill).Fill(root, c.depth);
    root.RefreshIntervalBounds();
    ExpectSameRanges(TestAccess::Ranges(root), SamplePositions(root, true).Ranges(root));
  }
}

// The sampling cut into pieces gives the ranges of the full computation bit for bit, whichever order
// and threads the pieces run in: on trees deep enough to be cut below the root slots, shallow ones,
// and the affine root, whose sampled second derivatives are all zero.
TEST(SecondDerivRanges, PiecesGiveTheFullComputationInAnyOrder) {
  using Runner = LUMCompactFunctionImp::IntervalPieceRunner;
  using Sample = std::function<void(std::size_t)>;
  const std::pair<const char*, Runner> runners[] = {
      {"in order",
       [](std::size_t n, const Sample& sample) {
         for (std::size_t k = 0; k < n; ++k) sample(k);
       }},
      {"reversed",
       [](std::size_t n, const Sample& sample) {
         for (std::size_t k = n; k-- > 0;) sample(k);
       }},
      {"three threads",
       [](std::size_t n, const Sample& sample) {
         std::vector<std::thread> threads;
         for (std::size_t t = 0; t < 3; ++t)
           threads.emplace_back([&, t] {
             for (std::size_t k = t; k < n; k += 3) sample(k);
           });
         for (std::thread& thread : threads) thread.join();
       }},
  };
  struct Case {
    unsigned seed;
    double fill;
    int depth;
  };
  const Case cases[] = {{1, 0.0, 0}, {2, 1.0, 2}, {3, 0.45, 6}, {4, 0.3, 9}};
  std::vector<std::unique_ptr<Root>> roots;
  for (const Case& c : cases) {
    roots.push_back(std::make_unique<Root>(-1.0, 3.0, 0.5, 1.75, 0.5));
    RandomTreeBuilder(c.seed, c.fill).Fill(*roots.back(), c.depth);
  }
  roots.push_back(std::make_unique<Root>(0.0, 2.0, 0.0, 4.0, 0.5));
  MakeAffine(*roots.back());
  for (std::size_t r = 0; r < roots.size(); ++r) {
    Root& root = *roots[r];
    root.RefreshIntervalBounds();
    const SecondDerivRanges full = TestAccess::Ranges(root);
    for (const auto& [name, run] : runners) {
      SCOPED_TRACE(std::string(name) + ", tree " + std::to_string(r));
      TestAccess::SetRanges(root, {0, 0, 0, 0, 0, 0, 0, 0, 0});
      root.RefreshIntervalBounds(run);
      const SecondDerivRanges pieces = TestAccess::Ranges(root);
      ExpectSameRanges(pieces, full);
      EXPECT_EQ(std::memcmp(&pieces, &full, sizeof full), 0) << "the same values, not the same bits";
    }
  }
}

// A root with corners only is still sampled at the positions of its five empty root slots, 9
// positions in all; the twist is largest at the centre, so leaving the centre out would narrow the
// range.
TEST(SecondDerivRanges, EmptyRootSlotsAreStillSampled) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  root.SetSouthWest(NewNode(1.0, 0.0, 0.0, 0.0));
  root.SetNorthEast(NewNode(-2.0, 0.0, 0.0, 0.0));
  root.RefreshIntervalBounds();
  const SamplePositions all(root, true), cornersOnly(root, false);
  EXPECT_EQ(all.Count(), 9u);
  EXPECT_EQ(cornersOnly.Count(), 4u);
  ExpectSameRanges(TestAccess::Ranges(root), all.Ranges(root));
  EXPECT_NE(all.Ranges(root).xyMin, cornersOnly.Ranges(root).xyMin);
}

// The full computation starts again from scratch, so ranges narrow when the tree does.
TEST(SecondDerivRanges, RecomputationForgetsTheOldTree) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder(9, 0.9).Fill(root, 3);
  root.RefreshIntervalBounds();
  const SecondDerivRanges wide = TestAccess::Ranges(root);
  root.SetCenter(nullptr);
  root.SetNorth(nullptr);
  root.RefreshIntervalBounds();
  ExpectSameRanges(TestAccess::Ranges(root), SamplePositions(root, true).Ranges(root));
  EXPECT_NE(TestAccess::Ranges(root).x2Bound, wide.x2Bound);
}

// Ranges sampled from one tree say nothing about another: changing a slot makes them unknown again.
TEST(SecondDerivRanges, ChangingASlotForgetsThem) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder(9, 0.9).Fill(root, 3);
  root.RefreshIntervalBounds();
  root.SetCenter(nullptr);
  ExpectSameRanges(TestAccess::Ranges(root),
                   {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX});
}

// Before any sampling the ranges know nothing: boxes are bounded by the widest numbers, degenerate
// boxes still exactly.
TEST(IntervalEvaluation, UnsampledRootEnclosesEverything) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.5);
  MakeAffine(root);
  const SecondDerivRanges r = TestAccess::Ranges(root);
  ExpectSameRanges(r, {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX});
  LUMMathInterval value, dX, dY, dX2;
  root.Eval(LUMMathInterval(0.5, 1.5), LUMMathInterval(1.0, 3.0), 0x70, &value, &dX, &dY, &dX2, nullptr, nullptr);
  EXPECT_LE(value._Low, -1e300);
  EXPECT_GE(value._High, 1e300);
  EXPECT_LE(dX._Low, -1e300);
  EXPECT_GE(dY._High, 1e300);
  EXPECT_EQ(dX2._Low, -DBL_MAX);
  root.Eval(LUMMathInterval(1.25, 1.25), LUMMathInterval(2.5, 2.5), 0x30, &value, &dX, &dY, nullptr, nullptr, nullptr);
  EXPECT_EQ(value._Low, root.Eval(1.25, 2.5));
  EXPECT_EQ(value._High, root.Eval(1.25, 2.5));
  EXPECT_EQ(dX._Low, root.EvalFirstDerivX(1.25, 2.5));
  EXPECT_EQ(dY._High, root.EvalFirstDerivY(1.25, 2.5));
}

TEST(IntervalEvaluation, DegenerateBoxesGiveThePointValues) {
  Root root(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(13, 0.8).Fill(root, 4);
  root.RefreshIntervalBounds();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-1.0, 0.5}, {0.3, 1.1}, {2.9, 1.7}, {3.0, 1.75}}) {
    LUMMathInterval value, dX, dY;
    root.Eval(LUMMathInterval(x, x), LUMMathInterval(y, y), 0x30, &value, &dX, &dY, nullptr, nullptr, nullptr);
    const double f = root.Eval(x, y), fx = root.EvalFirstDerivX(x, y), fy = root.EvalFirstDerivY(x, y);
    EXPECT_EQ(value._Low, f);
    EXPECT_EQ(value._High, f);
    EXPECT_EQ(dX._Low, fx);
    EXPECT_EQ(dX._High, fx);
    EXPECT_EQ(dY._Low, fy);
    EXPECT_EQ(dY._High, fy);
  }
}

// The samples around the West and South borders lie outside the rectangle, where the corners' slope
// shapes take their mirrored pieces: the second derivative of B1 jumps from -4 to 4 there. So even an
// affine function gets non-zero ranges, about +-(8 * x-slope * W) / W^2 in x and +-(8 * y-slope * H) / H^2
// in y.
TEST(SecondDerivRanges, AffineFunctionIsCurvedJustOutsideTheRectangle) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.5);
  MakeAffine(root);
  root.RefreshIntervalBounds();
  const SecondDerivRanges r = TestAccess::Ranges(root);
  EXPECT_NEAR(r.x2Min, -8.0, 1e-2);
  EXPECT_NEAR(r.x2Max, 8.0, 1e-2);
  EXPECT_NEAR(r.y2Min, -6.0, 1e-2);
  EXPECT_NEAR(r.y2Max, 6.0, 1e-2);
  EXPECT_NEAR(r.xyBound, 0.0, 1e-6);
  EXPECT_NEAR(root.EvalSecondDerivX2(1.0, 2.0), 0.0, 1e-12);
}

// With zero curvature ranges the value is bounded by the linear terms alone and the first derivatives
// are the centre's.
TEST(IntervalEvaluation, ZeroRangesGiveLinearBounds) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.5);
  MakeAffine(root);
  TestAccess::SetRanges(root, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  LUMMathInterval value, dX, dY;
  root.Eval(LUMMathInterval(0.5, 1.5), LUMMathInterval(1.0, 3.0), 0x30, &value, &dX, &dY, nullptr, nullptr, nullptr);
  // Centre (1, 2): f0 = 9, fx = 2, fy = 3; half-widths 0.5 and 1.
  EXPECT_NEAR(value._Low, 9.0 - 2.0 * 0.5 - 3.0 * 1.0, 1e-12);
  EXPECT_NEAR(value._High, 9.0 + 2.0 * 0.5 + 3.0 * 1.0, 1e-12);
  const double fx = root.EvalFirstDerivX(1.0, 2.0), fy = root.EvalFirstDerivY(1.0, 2.0);
  EXPECT_NEAR(fx, 2.0, 1e-12);
  EXPECT_NEAR(fy, 3.0, 1e-12);
  EXPECT_EQ(dX._Low, fx);
  EXPECT_EQ(dX._High, fx);
  EXPECT_EQ(dY._Low, fy);
  EXPECT_EQ(dY._High, fy);
}

// The bounds worked out by hand from given ranges on the affine function (centre value 9, slopes 2
// and 3): X2 in [-2, 6], XY in [-1, 3], Y2 in [-4, 0]. The asymmetric cross range tells the sign pairs
// apart; a reversed box enters with its negative half-width.
TEST(IntervalEvaluation, BoundsFromGivenRanges) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.5);
  MakeAffine(root);
  TestAccess::SetRanges(root, {-2.0, 6.0, -1.0, 3.0, -4.0, 0.0, 6.0, 3.0, 4.0});
  struct Case {
    const char* box;
    LUMMathInterval x, y;
    LUMMathInterval value, dX, dY;
  };
  const Case cases[] = {
      {"[0.5, 1.5] x [1, 3]", {0.5, 1.5}, {1.0, 3.0}, {2.25, 15.25}, {-4.0, 8.0}, {-2.5, 8.5}},
      {"[1.5, 0.5] x [1, 3]", {1.5, 0.5}, {1.0, 3.0}, {4.25, 13.25}, {2.0, 2.0}, {0.5, 5.5}},
  };
  for (const Case& c : cases) {
    LUMMathInterval value, dX, dY, dX2, dXY, dY2;
    root.Eval(c.x, c.y, 0x70, &value, &dX, &dY, &dX2, &dXY, &dY2);
    EXPECT_NEAR(value._Low, c.value._Low, 1e-12) << c.box;
    EXPECT_NEAR(value._High, c.value._High, 1e-12) << c.box;
    EXPECT_NEAR(dX._Low, c.dX._Low, 1e-12) << c.box;
    EXPECT_NEAR(dX._High, c.dX._High, 1e-12) << c.box;
    EXPECT_NEAR(dY._Low, c.dY._Low, 1e-12) << c.box;
    EXPECT_NEAR(dY._High, c.dY._High, 1e-12) << c.box;
    EXPECT_EQ(dX2._Low, -2.0);
    EXPECT_EQ(dX2._High, 6.0);
    EXPECT_EQ(dXY._Low, -1.0);
    EXPECT_EQ(dXY._High, 3.0);
    EXPECT_EQ(dY2._Low, -4.0);
    EXPECT_EQ(dY2._High, 0.0);
  }
}

// Which outputs each option writes; the point-evaluation bits and bits above the lowest byte select
// nothing here, and null outputs are skipped.
TEST(IntervalEvaluation, OptionsSelectOutputs) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder(19, 0.7).Fill(root, 3);
  root.RefreshIntervalBounds();
  const LUMMathInterval x(0.2, 0.9), y(0.1, 0.35);
  LUMMathInterval all[6];
  root.Eval(x, y, 0x70, &all[0], &all[1], &all[2], &all[3], &all[4], &all[5]);
  struct Case {
    long option;
    bool value, first, second;
  };
  const Case cases[] = {{0, false, false, false},     {0x10, true, false, false},  {0x20, false, true, false},
                        {0x40, false, false, true},   {0x70, true, true, true},    {0x170, true, true, true},
                        {0x100, false, false, false}, {0x07, false, false, false}, {0x30, true, true, false}};
  const LUMMathInterval untouched(-7.0, -8.0);
  for (const Case& c : cases) {
    LUMMathInterval out[6] = {untouched, untouched, untouched, untouched, untouched, untouched};
    root.Eval(x, y, c.option, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    const bool written[6] = {c.value, c.first, c.first, c.second, c.second, c.second};
    for (int k = 0; k < 6; ++k) {
      const LUMMathInterval& expected = written[k] ? all[k] : untouched;
      EXPECT_EQ(out[k]._Low, expected._Low) << c.option << " output " << k;
      EXPECT_EQ(out[k]._High, expected._High) << c.option << " output " << k;
    }
  }
  LUMMathInterval dY = untouched;
  root.Eval(x, y, 0x70, nullptr, nullptr, &dY, nullptr, nullptr, nullptr);
  EXPECT_EQ(dY._Low, all[2]._Low);
}

TEST(IntervalEvaluation, SecondDerivativeRangesDoNotDependOnTheBox) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder(21, 0.7).Fill(root, 3);
  root.RefreshIntervalBounds();
  const SecondDerivRanges r = TestAccess::Ranges(root);
  for (const auto& [x, y] : std::vector<std::pair<LUMMathInterval, LUMMathInterval>>{
           {{0.0, 2.0}, {0.0, 1.0}}, {{1.1, 1.1}, {0.4, 0.4}}, {{-5.0, 9.0}, {0.9, 0.95}}}) {
    LUMMathInterval dX2, dXY, dY2;
    root.Eval(x, y, 0x40, nullptr, nullptr, nullptr, &dX2, &dXY, &dY2);
    EXPECT_EQ(dX2._Low, r.x2Min);
    EXPECT_EQ(dX2._High, r.x2Max);
    EXPECT_EQ(dXY._Low, r.xyMin);
    EXPECT_EQ(dXY._High, r.xyMax);
    EXPECT_EQ(dY2._Low, r.y2Min);
    EXPECT_EQ(dY2._High, r.y2Max);
  }
}

}  // namespace
