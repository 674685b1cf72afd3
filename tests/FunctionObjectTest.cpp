// The function object: shared ownership of its root, forwarding of every evaluation, identification.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "LUMCompactFunction.h"
#include "LUMMathInterval.h"

namespace {

using Root = LUMCompactFunctionImp;

// A function object may hold no root. The values and intervals it returns are then 0, while the
// calls that write through pointers leave their targets as they were.
TEST(FunctionObject, NullRootAnswersZero) {
  const LUMCompactFunction f(nullptr);
  EXPECT_EQ(f.GetImp(), nullptr);
  for (const auto& evaluator : TenEvaluators<LUMCompactFunction>()) EXPECT_EQ((f.*evaluator.evaluate)(0.5, 0.5), 0.0);
  const LUMMathInterval box(0.0, 1.0);
  for (const LUMMathInterval& result : {f.Eval(box, box), f.EvalFirstDerivX(box, box), f.EvalFirstDerivY(box, box)}) {
    EXPECT_EQ(result._Low, 0.0);
    EXPECT_EQ(result._High, 0.0);
  }
  // Prefilled with 4 so that a written 0 would show. Option 7 is 1 + 2 + 4 and requests the value,
  // both first and all three second derivatives, yet none of the six may change.
  double out[6] = {4, 4, 4, 4, 4, 4};
  f.Eval(0.5, 0.5, 7, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  for (double value : out) EXPECT_EQ(value, 4);
  LUMMathInterval intervals[6];
  for (LUMMathInterval& interval : intervals) interval = LUMMathInterval(4, 5);
  f.Eval(box, box, 0x70, &intervals[0], &intervals[1], &intervals[2], &intervals[3], &intervals[4], &intervals[5]);
  for (const LUMMathInterval& interval : intervals) EXPECT_EQ(interval._Low, 4);
}

// Each scenario shares one root (it logs "root" when freed) between function objects and lets them go;
// the root must be freed exactly once, by the last release.
TEST(FunctionObject, SharedRootIsDestroyedOnceByTheLastOwner) {
  struct Scenario {
    const char* name;
    std::function<void(Root*, const std::function<void()>&)> run;
  };
  // Comparing whole logs covers both errors at once: a leaked root leaves the log empty, and a
  // second destruction would add another entry.
  const std::vector<std::string> freed{"root"};
  const Scenario scenarios[] = {
      {"two objects from one root",
       [](Root* root, const std::function<void()>& expectAlive) {
         // Both objects are built from the same raw pointer, so they can share ownership only
         // through the count kept in the root. Being on the heap, they can be released in a chosen
         // order.
         auto* first = new LUMCompactFunction(root);
         auto* second = new LUMCompactFunction(root);
         delete first;
         expectAlive();
         delete second;
       }},
      {"copy and source",
       [](Root* root, const std::function<void()>& expectAlive) {
         auto* source = new LUMCompactFunction(root);
         auto* copy = new LUMCompactFunction(*source);
         delete source;
         expectAlive();
         delete copy;
       }},
      {"assignment over a null root",
       [](Root* root, const std::function<void()>& expectAlive) {
         auto* source = new LUMCompactFunction(root);
         // The target starts without a root, so the assignment has nothing to release and only
         // adds a share.
         auto* target = new LUMCompactFunction(nullptr);
         *target = *source;
         delete target;
         expectAlive();
         delete source;
       }},
      {"self-assignment",
       [](Root* root, const std::function<void()>&) {
         LUMCompactFunction f(root);
         // Both sides are one object holding the only share. An assignment that released the old
         // root before taking the new one would destroy the root it is about to keep.
         LUMCompactFunction& alias = f;
         f = alias;
         EXPECT_EQ(TestAccess::RefCount(*root), 1);
       }},
      {"assigning null releases the root",
       [](Root* root, const std::function<void()>&) {
         LUMCompactFunction f(root);
         const LUMCompactFunction empty(nullptr);
         f = empty;
         // Checked while f still exists, so the entry comes from the assignment and not from f's
         // destructor.
         EXPECT_EQ(DestructionLog(), std::vector<std::string>{"root"});
         EXPECT_EQ(f.GetImp(), nullptr);
       }},
  };
  for (const Scenario& scenario : scenarios) {
    // The log is one static vector for the whole program; entries left by an earlier scenario
    // would spoil both the early check and the final one.
    DestructionLog().clear();
    // Not deleted here: the scenario's function objects take over the root, and the pointer must
    // not be used once run has returned.
    auto* root = new Root(0.0, 1.0, 0.0, 1.0, 0.5);
    // The root owns its corner, so the corner's log entry stands for the destruction of the root.
    root->SetSouthWest(new LoggedCorner("root"));
    // Taken when the root already exists and compared when it is gone, so the equality relies on
    // roots and nodes staying out of this count. What it detects is a function object left over.
    const long liveBefore = LUMKEPVirtual::LiveObjectCount();
    scenario.run(root, [&] { EXPECT_TRUE(DestructionLog().empty()) << scenario.name << ": freed too early"; });
    EXPECT_EQ(DestructionLog(), freed) << scenario.name;
    EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), liveBefore) << scenario.name;
  }
}

// The function objects are allocated through the platform's operators.
TEST(FunctionObject, HeapObjectsUseThePlatformOperators) {
  const long before = LUMKEPVirtual::LiveObjectCount();
  auto* f = new LUMCompactFunction(nullptr);
  EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), before + 1);
  // Deleting through the base pointer relies on a virtual destructor, which also selects the
  // operator delete that lowers the count again.
  LUMMathFunctionXY* asBase = f;
  delete asBase;
  EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), before);
}

TEST(FunctionObject, Identification) {
  const LUMCompactFunction f(nullptr);
  EXPECT_STREQ(f.IsA(), "LUMCompactFunction");
  struct KindCase {
    const char* name;
    unsigned char expected;
  };
  // Names must match in full and in case. The prefix LUMCompact and the longer
  // LUMCompactFunctionImp would expose a comparison that stops at the shorter length.
  const KindCase kinds[] = {{"LUMCompactFunction", TRUE},
                            {"LUMMathFunctionXY", TRUE},
                            {"LUMMathFunctionGeneral", FALSE},
                            {"LUMKEPVirtual", FALSE},
                            {"lumcompactfunction", FALSE},
                            {"LUMCompactFunctionImp", FALSE},
                            {"LUMCompact", FALSE},
                            {"", FALSE}};
  for (const KindCase& c : kinds) EXPECT_EQ(f.IsAKindOf(c.name), c.expected) << '"' << c.name << '"';
  EXPECT_EQ(f.IsAKindOf(nullptr), FALSE);
  struct OptionCase {
    long option;
    unsigned char expected;
  };
  // Among these cases the answer is FALSE exactly when bit 0x40 is set, whatever else is: 0x70 is
  // 0x10 + 0x20 + 0x40, and 0x140 is 0x100 + 0x40.
  const OptionCase options[] = {{0x40, FALSE}, {0x41, FALSE}, {0x70, FALSE}, {0x140, FALSE}, {0, TRUE},
                                {0x10, TRUE},  {0x20, TRUE},  {0x30, TRUE},  {0x7, TRUE},    {0x100, TRUE}};
  for (const OptionCase& c : options) EXPECT_EQ(f.IsOption(c.option), c.expected) << c.option;
}

// Through the platform's base class, every evaluation gives exactly what the root gives.
TEST(FunctionObject, ForwardsEveryEvaluationToTheRoot) {
  auto* root = new Root(-1.0, 3.0, 0.5, 1.75, 0.5);
  RandomTreeBuilder(53, 0.8).Fill(*root, 4);
  root->RefreshIntervalBounds();
  const LUMCompactFunction object(root);
  const LUMMathFunctionXY& f = object;
  const auto ofRoot = TenEvaluators<Root>();
  // Both lists come from one template in the same order, so index k means the same derivative in
  // each.
  const auto ofObject = TenEvaluators<LUMMathFunctionXY>();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-1.0, 0.5}, {0.2, 1.3}, {2.75, 0.9}}) {
    for (std::size_t k = 0; k < ofRoot.size(); ++k) {
      EXPECT_EQ((f.*ofObject[k].evaluate)(x, y), (root->*ofRoot[k].evaluate)(x, y)) << ofRoot[k].name;
    }
    // The arrays start uninitialised and every element is compared, so the option must request all
    // six outputs.
    double viaObject[6], viaRoot[6];
    f.Eval(x, y, 7, &viaObject[0], &viaObject[1], &viaObject[2], &viaObject[3], &viaObject[4], &viaObject[5]);
    root->Eval(x, y, 7, &viaRoot[0], &viaRoot[1], &viaRoot[2], &viaRoot[3], &viaRoot[4], &viaRoot[5]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(viaObject[k], viaRoot[k]);

    // The box is uneven about the point, which helps to expose exchanged arguments. At (-1, 0.5)
    // it spans x from -1.25 to -0.875 and y from 0.4375 to 0.5, reaching beyond the rectangle.
    const LUMMathInterval bx(x - 0.25, x + 0.125), by(y - 0.0625, y);
    LUMMathInterval boxObject[6], boxRoot[6];
    f.Eval(bx, by, 0x70, &boxObject[0], &boxObject[1], &boxObject[2], &boxObject[3], &boxObject[4], &boxObject[5]);
    root->Eval(bx, by, 0x70, &boxRoot[0], &boxRoot[1], &boxRoot[2], &boxRoot[3], &boxRoot[4], &boxRoot[5]);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(boxObject[k]._Low, boxRoot[k]._Low);
      EXPECT_EQ(boxObject[k]._High, boxRoot[k]._High);
    }
    // The single-interval evaluations are the value, dX and dY of the root's interval evaluation.
    const LUMMathInterval single[3] = {f.Eval(bx, by), f.EvalFirstDerivX(bx, by), f.EvalFirstDerivY(bx, by)};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(single[k]._Low, boxRoot[k]._Low) << k;
      EXPECT_EQ(single[k]._High, boxRoot[k]._High) << k;
    }
  }
}

// The interval second derivatives are the platform's: nothing is known, the whole real line.
TEST(FunctionObject, IntervalSecondDerivativesAreThePlatformDefault) {
  auto* root = new Root(0.0, 1.0, 0.0, 1.0, 0.5);
  RandomTreeBuilder(59, 0.5).Fill(*root, 2);
  // The expected ranges stay infinite even though the root's bounds have been refreshed.
  root->RefreshIntervalBounds();
  const LUMCompactFunction f(root);
  const LUMMathInterval box(0.25, 0.5);
  for (const LUMMathInterval& range :
       {f.EvalSecondDerivX2(box, box), f.EvalSecondDerivXY(box, box), f.EvalSecondDerivY2(box, box)}) {
    EXPECT_EQ(range._Low, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(range._High, std::numeric_limits<double>::infinity());
  }
}

// f = 1 + 2x + 3y with zero curvature ranges: the interval y-derivative over a box is the centre's
// derivative, a point interval.
TEST(FunctionObject, AffineFunctionHasPointFirstDerivativeY) {
  auto* root = new Root(0.0, 2.0, 0.0, 4.0, 0.5);
  // Slopes are stored per local coordinate, so they are scaled by the rectangle's sides: 2 * 2 = 4
  // in x and 3 * 4 = 12 in y. The value at corner (2, 4) is 1 + 4 + 12 = 17.
  auto corner = [](double x, double y) {
    const double c[2][2] = {{1.0 + 2.0 * x + 3.0 * y, 4.0}, {12.0, 0.0}};
    return new LUMCompactFunctionImpNode(c);
  };
  root->SetSouthWest(corner(0.0, 0.0));
  root->SetSouthEast(corner(2.0, 0.0));
  root->SetNorthWest(corner(0.0, 4.0));
  root->SetNorthEast(corner(2.0, 4.0));
  // Set by hand to exact zeros, because a nonzero curvature range could widen the interval.
  TestAccess::SetRanges(*root, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  const LUMCompactFunction f(root);
  const LUMMathInterval dY = f.EvalFirstDerivY(LUMMathInterval(0.25, 1.75), LUMMathInterval(0.5, 3.5));
  // The box's centre: (0.25 + 1.75) / 2 = 1 and (0.5 + 3.5) / 2 = 2. The sum of shape terms may
  // round, hence the tolerance against 3, but both interval ends must equal this computed number
  // exactly.
  const double fy = root->EvalFirstDerivY(1.0, 2.0);
  EXPECT_NEAR(fy, 3.0, 1e-12);
  EXPECT_EQ(dY._Low, fy);
  EXPECT_EQ(dY._High, fy);
}

}  // namespace
