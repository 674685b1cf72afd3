// The root: its domain, point evaluation over the nine slots, the multi-output evaluation, owner
// count and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "FoundationTestSupport.h"

namespace {

using Root = LUMCompactFunctionImp;
using Node = LUMCompactFunctionImpNode;
using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

const double nan = std::numeric_limits<double>::quiet_NaN();

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

Node* NewNode(double c00, double c01, double c10, double c11) {
  const double c[2][2] = {{c00, c01}, {c10, c11}};
  return new Node(c);
}

std::vector<std::pair<double, double>> RandomPoints(const Root& root, unsigned seed, int count) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> x(xMin, xMax), y(yMin, yMax);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < count; ++i) points.emplace_back(x(engine), y(engine));
  return points;
}

TEST(RootDomain, DefaultRootIsInvalidAndAnswersZero) {
  const Root root;
  EXPECT_EQ(root.IsValid(), 0);
  for (const auto& evaluator : TenEvaluators<Root>()) EXPECT_EQ((root.*evaluator.evaluate)(0.0, 0.0), 0.0);
  double outputs[6] = {1, 2, 3, 4, 5, 6};
  root.Eval(0.0, 0.0, 7, &outputs[0], &outputs[1], &outputs[2], &outputs[3], &outputs[4], &outputs[5]);
  EXPECT_EQ(outputs[0], 1);
  EXPECT_EQ(outputs[5], 6);
  double v[5] = {-1, -1, -1, -1, -1};
  root.GetXYMinMaxQuantum(v[0], v[1], v[2], v[3], v[4]);
  for (double value : v) EXPECT_EQ(value, 0.0);
}

TEST(RootDomain, ValidityAndReciprocalWidths) {
  struct Case {
    double xMin, xMax, yMin, yMax, quantum;
    int valid;
    double invDeltaX, invDeltaY;
  };
  const Case cases[] = {
      {0, 4, 0, 1e-20, 0.5, 0, 1.0, 1.0},  // height not above 1e-20
      {0, 1e-20, 0, 1, 0.5, 0, 1.0, 1.0},  // width exactly 1e-20
      {1, 0, 0, 1, 0.5, 0, 1.0, 1.0},      // reversed x
      {0, 1, 2, 1, 0.5, 0, 1.0, 1.0},      // reversed y: both reciprocals back to 1
      {nan, 1, 0, 1, 0.5, 0, 1.0, 1.0},    // NaN width
      {0, 1, 0, nan, 0.5, 0, 1.0, 1.0},    // NaN height
      {0, 2, 0, 4, 0.0, 0, 0.5, 0.25},     // quantum 0 keeps the reciprocals
      {0, 2, 0, 4, -1.0, 0, 0.5, 0.25},    // negative quantum
      {0, 2, 0, 4, nan, 0, 0.5, 0.25},     // NaN quantum
      {0, 2, 0, 4, 0.5, 1, 0.5, 0.25},
      {-1, 3, 2, 2.5, 1e-9, 1, 0.25, 2.0},
      {0, 2e-20, 0, 1, 0.5, 1, 1.0 / 2e-20, 1.0},
  };
  for (const Case& c : cases) {
    const Root root(c.xMin, c.xMax, c.yMin, c.yMax, c.quantum);
    EXPECT_EQ(root.IsValid(), c.valid) << c.xMin << " " << c.xMax << " " << c.yMin << " " << c.yMax << " " << c.quantum;
    EXPECT_EQ(TestAccess::InvDeltaX(root), c.invDeltaX);
    EXPECT_EQ(TestAccess::InvDeltaY(root), c.invDeltaY);
    double v[5];
    root.GetXYMinMaxQuantum(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_TRUE(SameDouble(v[0], c.xMin) && SameDouble(v[1], c.xMax) && SameDouble(v[2], c.yMin) &&
                SameDouble(v[3], c.yMax) && SameDouble(v[4], c.quantum));
  }
}

// Nodes in the slots do not make an invalid root answer.
TEST(RootDomain, InvalidRootWithTreeAnswersZeroAndWritesNothing) {
  Root root(0.0, 2.0, 0.0, 4.0, 0.0);
  RandomTreeBuilder(3, 0.8).Fill(root, 3);
  for (const auto& evaluator : TenEvaluators<Root>()) EXPECT_EQ((root.*evaluator.evaluate)(0.7, 1.3), 0.0);
  double outputs[6] = {9, 9, 9, 9, 9, 9};
  root.Eval(0.7, 1.3, 7, &outputs[0], &outputs[1], &outputs[2], &outputs[3], &outputs[4], &outputs[5]);
  for (double value : outputs) EXPECT_EQ(value, 9);
}

TEST(RootEvaluation, EmptyValidRootAnswersZero) {
  const Root root(0.0, 1.0, 0.0, 1.0, 0.5);
  for (const auto& evaluator : TenEvaluators<Root>()) EXPECT_EQ((root.*evaluator.evaluate)(0.3, 0.6), 0.0);
}

TEST(RootEvaluation, CornerValuesOnlyGiveOneInsideAndContinuedPiecesOutside) {
  Root root(-1.0, 3.0, 0.5, 1.75, 0.5);
  root.SetSouthWest(NewNode(1, 0, 0, 0));
  root.SetSouthEast(NewNode(1, 0, 0, 0));
  root.SetNorthWest(NewNode(1, 0, 0, 0));
  root.SetNorthEast(NewNode(1, 0, 0, 0));
  for (const auto& [x, y] : RandomPoints(root, 11, 50)) {
    EXPECT_NEAR(root.Eval(x, y), 1.0, 1e-15);
    for (const auto& evaluator : TenEvaluators<Root>()) {
      if (evaluator.a + evaluator.b > 0) {
        EXPECT_NEAR((root.*evaluator.evaluate)(x, y), 0.0, 1e-12) << evaluator.name;
      }
    }
  }
  // X = 1.5, Y = 0.5: B0(1.5) + B0(0.5) = 1.5 in x, 1 in y.
  EXPECT_NEAR(root.Eval(-1.0 + 1.5 * 4.0, 0.5 + 0.5 * 1.25), 1.5, 1e-15);
}

// f = x on [0, 2] x [0, 1] from the corners: the second derivative in x is 0 inside, but -4 on the
// East border, where the East corners are evaluated at u = 0 with their pieces for u >= 0.
TEST(RootEvaluation, LinearInXAndOneSidedSecondDerivativeOnEastBorder) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  root.SetSouthWest(NewNode(0, 2, 0, 0));
  root.SetNorthWest(NewNode(0, 2, 0, 0));
  root.SetSouthEast(NewNode(2, 2, 0, 0));
  root.SetNorthEast(NewNode(2, 2, 0, 0));
  for (double y : {0.0, 0.3, 0.5, 0.999, 1.0}) {
    for (double x : {0.0, 0.25, 1.0, 1.7, 1.9999}) {
      EXPECT_NEAR(root.Eval(x, y), x, 1e-15) << x << "," << y;
      EXPECT_NEAR(root.EvalFirstDerivX(x, y), 1.0, 1e-14) << x << "," << y;
      EXPECT_NEAR(root.EvalSecondDerivX2(x, y), 0.0, 1e-12) << x << "," << y;
    }
    EXPECT_NEAR(root.Eval(2.0, y), 2.0, 1e-15);
    EXPECT_NEAR(root.EvalFirstDerivX(2.0, y), 1.0, 1e-14);
    EXPECT_NEAR(root.EvalSecondDerivX2(2.0, y), -4.0, 1e-12) << y;
  }
}

TEST(RootEvaluation, CenterTwistAtTheCentre) {
  Root root(0.0, 3.0, 0.0, 7.0, 0.5);
  const double twist[2][2] = {{0, 0}, {0, 1}};
  root.SetCenter(new NodeUV(twist));
  EXPECT_EQ(root.EvalSecondDerivXY(1.5, 3.5), 4.0 * (TestAccess::InvDeltaX(root) * TestAccess::InvDeltaY(root)));
}

// At each corner of the rectangle only that corner's node contributes to the value, the first
// derivatives and the twist, however full the tree is.
TEST(RootEvaluation, RectangleCornersReadTheirCornerNode) {
  Root root(0.0, 3.0, -2.0, 5.0, 0.5);
  RandomTreeBuilder(5, 0.7).Fill(root, 4);
  const double ix = TestAccess::InvDeltaX(root), iy = TestAccess::InvDeltaY(root);
  struct Corner {
    double x, y;
    const Node* node;
  };
  const Corner corners[] = {{0.0, -2.0, TestAccess::SouthWest(root)},
                            {3.0, -2.0, TestAccess::SouthEast(root)},
                            {0.0, 5.0, TestAccess::NorthWest(root)},
                            {3.0, 5.0, TestAccess::NorthEast(root)}};
  for (const Corner& corner : corners) {
    const auto& c = corner.node->_Coefficients;
    EXPECT_EQ(root.Eval(corner.x, corner.y), c[0][0]);
    EXPECT_EQ(root.EvalFirstDerivX(corner.x, corner.y), c[0][1] * ix);
    EXPECT_EQ(root.EvalFirstDerivY(corner.x, corner.y), c[1][0] * iy);
    EXPECT_EQ(root.EvalSecondDerivXY(corner.x, corner.y), c[1][1] * (ix * iy));
  }
}

// Every evaluator of a random tree five levels deep against the sum of closed-form terms of all nodes
// whose support holds the point.
TEST(RootEvaluation, MultiLevelTreeMatchesClosedForms) {
  Root root(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(17, 0.75).Fill(root, 5);
  for (const auto& [x, y] : RandomPoints(root, 23, 200)) {
    for (const auto& evaluator : TenEvaluators<Root>()) {
      const ClosedFormReference reference(root, evaluator.a, evaluator.b, x, y);
      EXPECT_NEAR((root.*evaluator.evaluate)(x, y), reference.Value(), 1e-12 * reference.Magnitude())
          << evaluator.name << " at (" << x << ", " << y << ")";
    }
  }
}

// Each derivative evaluator against central differences of the evaluator one order below, at points
// that keep the difference step clear of the lines on which the second derivatives jump.
TEST(RootEvaluation, DerivativesMatchCentralDifferences) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  const int depth = 4;
  RandomTreeBuilder(29, 0.8).Fill(root, depth);
  using Evaluator = double (Root::*)(const double&, const double&) const;
  struct Case {
    const char* derivative;
    Evaluator lower, higher;
    bool alongX;
  };
  const Case cases[] = {
      {"EvalFirstDerivX", &Root::Eval, &Root::EvalFirstDerivX, true},
      {"EvalFirstDerivY", &Root::Eval, &Root::EvalFirstDerivY, false},
      {"EvalSecondDerivX2", &Root::EvalFirstDerivX, &Root::EvalSecondDerivX2, true},
      {"EvalSecondDerivXY", &Root::EvalFirstDerivX, &Root::EvalSecondDerivXY, false},
      {"EvalSecondDerivY2", &Root::EvalFirstDerivY, &Root::EvalSecondDerivY2, false},
      {"EvalThirdDerivX3", &Root::EvalSecondDerivX2, &Root::EvalThirdDerivX3, true},
      {"EvalThirdDerivX2Y", &Root::EvalSecondDerivX2, &Root::EvalThirdDerivX2Y, false},
      {"EvalThirdDerivXY2", &Root::EvalSecondDerivY2, &Root::EvalThirdDerivXY2, true},
      {"EvalThirdDerivY3", &Root::EvalSecondDerivY2, &Root::EvalThirdDerivY3, false},
  };
  // Node boundaries lie on the grid of spacing width / 2^(depth + 2) at most.
  const double cellX = 2.0 / std::ldexp(1.0, depth + 2), cellY = 1.0 / std::ldexp(1.0, depth + 2);
  const double step = 1e-6;
  int checked = 0;
  for (const auto& [x, y] : RandomPoints(root, 31, 300)) {
    const double fx = std::fmod(x, cellX) / cellX, fy = std::fmod(y, cellY) / cellY;
    if (fx < 0.05 || fx > 0.95 || fy < 0.05 || fy > 0.95) continue;
    ++checked;
    for (const Case& c : cases) {
      const double dx = c.alongX ? step : 0.0, dy = c.alongX ? 0.0 : step;
      const double difference = ((root.*c.lower)(x + dx, y + dy) - (root.*c.lower)(x - dx, y - dy)) / (2.0 * step);
      const double exact = (root.*c.higher)(x, y);
      EXPECT_NEAR(difference, exact, 1e-5 * (1.0 + std::fabs(exact)))
          << c.derivative << " at (" << x << ", " << y << ")";
    }
  }
  EXPECT_GT(checked, 100);
}

// The nine slots are added in the order NW, NE, SW, SE, South, North, West, East, Center. Terms of
// like magnitudes and mixed signs move the partial sums across binades, so that the rounded sum
// depends on that order; on a rectangle of power-of-two widths the one-slot roots give each slot's
// contribution exactly.
TEST(RootEvaluation, SlotsAreAddedInTheirOrder) {
  const double magnitudes[9] = {1.0, 3.0, 0.5, 2.0, 1.5, 0.7, 4.0, 1.2, 2.5};
  RandomTreeBuilder random(67, 0.0);
  auto fillSlot = [&](Root& root, int slot, const LUMCompactFunctionImpNode& shape) {
    double c[2][2];
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) c[j][i] = shape._Coefficients[j][i] * magnitudes[slot];
    }
    switch (slot) {
      case 0:
        root.SetNorthWest(new Node(c));
        break;
      case 1:
        root.SetNorthEast(new Node(c));
        break;
      case 2:
        root.SetSouthWest(new Node(c));
        break;
      case 3:
        root.SetSouthEast(new Node(c));
        break;
      case 4:
        root.SetSouth(new NodeU(c));
        break;
      case 5:
        root.SetNorth(new NodeU(c));
        break;
      case 6:
        root.SetWest(new NodeV(c));
        break;
      case 7:
        root.SetEast(new NodeV(c));
        break;
      default:
        root.SetCenter(new NodeUV(c));
        break;
    }
  };
  Root full(0.0, 2.0, 0.0, 4.0, 0.5);
  std::vector<std::unique_ptr<Root>> single;
  for (int slot = 0; slot < 9; ++slot) {
    const std::unique_ptr<Node> shape(random.Leaf<Node>());
    fillSlot(full, slot, *shape);
    single.push_back(std::make_unique<Root>(0.0, 2.0, 0.0, 4.0, 0.5));
    fillSlot(*single.back(), slot, *shape);
  }
  // Swapping slots k and k + 1 must change some result, or the fixture could not see that swap; the
  // first two slots commute exactly (0 + a + b), so swaps start at the second pair.
  bool swapSeen[9] = {};
  for (const auto& [x, y] : RandomPoints(full, 71, 100)) {
    for (const auto& evaluator : TenEvaluators<Root>()) {
      double contribution[9];
      for (int slot = 0; slot < 9; ++slot) contribution[slot] = (*single[slot].*evaluator.evaluate)(x, y);
      double inOrder = 0.0;
      for (double term : contribution) inOrder = inOrder + term;
      EXPECT_EQ((full.*evaluator.evaluate)(x, y), inOrder) << evaluator.name << " at (" << x << ", " << y << ")";
      for (int k = 1; k < 8; ++k) {
        double swapped = 0.0;
        for (int slot = 0; slot < 9; ++slot)
          swapped = swapped + contribution[slot == k ? k + 1 : slot == k + 1 ? k : slot];
        swapSeen[k] = swapSeen[k] || swapped != inOrder;
      }
    }
  }
  for (int k = 1; k < 8; ++k)
    EXPECT_TRUE(swapSeen[k]) << "the fixture does not see a swap of slots " << k << " and " << k + 1;
}

// Which outputs each option writes; bits above the lowest byte are ignored.
TEST(RootEvaluation, MultiOutputOptions) {
  Root root(0.0, 2.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder(37, 0.7).Fill(root, 3);
  const double x = 0.61, y = 0.27;
  const double expected[6] = {root.Eval(x, y),
                              root.EvalFirstDerivX(x, y),
                              root.EvalFirstDerivY(x, y),
                              root.EvalSecondDerivX2(x, y),
                              root.EvalSecondDerivXY(x, y),
                              root.EvalSecondDerivY2(x, y)};
  struct Case {
    long option;
    bool written[6];
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},     {1, {1, 0, 0, 0, 0, 0}},    {2, {0, 1, 1, 0, 0, 0}},  {4, {0, 0, 0, 1, 1, 1}},
      {6, {0, 1, 1, 1, 1, 1}},     {7, {1, 1, 1, 1, 1, 1}},    {8, {0, 0, 0, 0, 0, 0}},  {0x100, {0, 0, 0, 0, 0, 0}},
      {0x105, {1, 0, 0, 1, 1, 1}}, {0x70, {0, 0, 0, 0, 0, 0}}, {-1, {1, 1, 1, 1, 1, 1}},
  };
  const double untouched = -12345.0;
  for (const Case& c : cases) {
    double out[6] = {untouched, untouched, untouched, untouched, untouched, untouched};
    root.Eval(x, y, c.option, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(out[k], c.written[k] ? expected[k] : untouched) << c.option << " output " << k;
  }
  // Null outputs are skipped, the others still written.
  double dY = untouched, dXY = untouched;
  root.Eval(x, y, 7, nullptr, nullptr, &dY, nullptr, &dXY, nullptr);
  EXPECT_EQ(dY, expected[2]);
  EXPECT_EQ(dXY, expected[4]);
}

TEST(RootLifetime, ReleaseDestroysAtTheLastOwner) {
  DestructionLog().clear();
  auto* once = new Root(0.0, 1.0, 0.0, 1.0, 0.5);
  once->SetCenter(new LoggedNodeUV("once"));
  once->Release();  // count 0 -> -1: destroyed
  EXPECT_EQ(DestructionLog(), std::vector<std::string>{"once"});

  DestructionLog().clear();
  auto* shared = new Root(0.0, 1.0, 0.0, 1.0, 0.5);
  shared->SetSouthWest(new LoggedCorner("shared"));
  shared->AddRef();
  shared->AddRef();
  EXPECT_EQ(TestAccess::RefCount(*shared), 2);
  shared->Release();
  EXPECT_TRUE(DestructionLog().empty());
  EXPECT_EQ(TestAccess::RefCount(*shared), 1);
  shared->Release();
  EXPECT_EQ(DestructionLog(), std::vector<std::string>{"shared"});
}

TEST(RootLifetime, SettersReplaceAndFreeTheNodeTheSlotHeld) {
  DestructionLog().clear();
  Root root(0.0, 1.0, 0.0, 1.0, 0.5);
  auto* first = new LoggedNodeU("first");
  root.SetNorth(first);
  root.SetNorth(first);  // the same node again: kept
  EXPECT_TRUE(DestructionLog().empty());
  root.SetNorth(new LoggedNodeU("second"));
  EXPECT_EQ(DestructionLog(), std::vector<std::string>{"first"});
  root.SetNorth(nullptr);
  EXPECT_EQ(DestructionLog(), (std::vector<std::string>{"first", "second"}));
}

// Evaluations and ranges of a root at the given points, to compare a copy with what its source was.
std::vector<double> Fingerprint(const Root& root) {
  std::vector<double> values;
  for (const auto& [x, y] : RandomPoints(root, 41, 20)) {
    for (const auto& evaluator : TenEvaluators<Root>()) values.push_back((root.*evaluator.evaluate)(x, y));
  }
  const SecondDerivRanges r = TestAccess::Ranges(root);
  values.insert(values.end(), {r.x2Min, r.x2Max, r.xyMin, r.xyMax, r.y2Min, r.y2Max, r.x2Bound, r.xyBound, r.y2Bound,
                               TestAccess::InvDeltaX(root), TestAccess::InvDeltaY(root), double(root.IsValid())});
  return values;
}

TEST(RootCopy, CopyDuplicatesTreesAndStartsItsOwnCount) {
  auto* source = new Root(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(43, 0.8).Fill(*source, 4);
  source->RefreshIntervalBounds();
  source->AddRef();
  source->AddRef();
  const std::vector<double> before = Fingerprint(*source);

  const Root copy(*source);
  EXPECT_EQ(TestAccess::RefCount(copy), 0);
  EXPECT_EQ(Fingerprint(copy), before);
  EXPECT_NE(TestAccess::Center(copy), TestAccess::Center(*source));
  EXPECT_NE(TestAccess::SouthWest(copy), TestAccess::SouthWest(*source));

  // Changing and then destroying the source leaves the copy as it was.
  source->SetCenter(new NodeUV);
  source->SetSouthWest(nullptr);
  EXPECT_NE(Fingerprint(*source), before);
  source->Release();
  source->Release();
  EXPECT_EQ(Fingerprint(copy), before);
}

TEST(RootCopy, AssignmentReplacesTreesAndKeepsTheTargetsCount) {
  Root source(0.0, 2.0, 0.0, 4.0, 0.5);
  RandomTreeBuilder(47, 0.8).Fill(source, 3);
  source.RefreshIntervalBounds();
  const std::vector<double> expected = Fingerprint(source);

  DestructionLog().clear();
  auto* target = new Root(5.0, 6.0, 5.0, 6.0, 1.0);
  target->SetCenter(new LoggedNodeUV("old centre"));
  target->AddRef();
  *target = source;
  EXPECT_EQ(DestructionLog(), std::vector<std::string>{"old centre"});
  EXPECT_EQ(TestAccess::RefCount(*target), 1);
  EXPECT_EQ(Fingerprint(*target), expected);

  Root& alias = *target;
  *target = alias;  // self-assignment changes nothing
  EXPECT_EQ(Fingerprint(*target), expected);
  target->Release();
  EXPECT_EQ(Fingerprint(source), expected);
}

TEST(RootCopy, CopyOfInvalidRootStaysInvalid) {
  Root source(0.0, 2.0, 0.0, 4.0, 0.0);
  source.SetCenter(new NodeUV);
  const Root copy(source);
  EXPECT_EQ(copy.IsValid(), 0);
  EXPECT_EQ(TestAccess::InvDeltaX(copy), 0.5);
  EXPECT_EQ(TestAccess::InvDeltaY(copy), 0.25);
}

}  // namespace
