// The host platform layer: reports of missing objects, the out-of-memory error, the counted
// allocation operators and the default behaviours of a function of two variables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "LUMCompactFunctionExport.h"
#include "LUMError.h"
#include "LUMMathFunctionXY.h"
#include "LUMMathInterval.h"

namespace {

// f = x^2 y + y^3 with its exact derivatives.
class Cubic : public LUMMathFunctionXY {
 public:
  using LUMMathFunctionXY::Eval;
  using LUMMathFunctionXY::EvalFirstDerivX;
  using LUMMathFunctionXY::EvalFirstDerivY;
  using LUMMathFunctionXY::EvalSecondDerivX2;
  using LUMMathFunctionXY::EvalSecondDerivXY;
  using LUMMathFunctionXY::EvalSecondDerivY2;
  // Overriding one Eval hides the other base overloads of that name, so the using declarations
  // above are what keep the interval, multi-output and option forms callable on a Cubic.
  double Eval(const double& x, const double& y) const override { return x * x * y + y * y * y; }
  double EvalFirstDerivX(const double& x, const double& y) const override { return 2 * x * y; }
  double EvalFirstDerivY(const double& x, const double& y) const override { return x * x + 3 * y * y; }
  double EvalSecondDerivX2(const double&, const double& y) const override { return 2 * y; }
  double EvalSecondDerivXY(const double& x, const double&) const override { return 2 * x; }
  double EvalSecondDerivY2(const double&, const double& y) const override { return 6 * y; }
  double EvalThirdDerivX3(const double&, const double&) const override { return 0; }
  double EvalThirdDerivX2Y(const double&, const double&) const override { return 2; }
  double EvalThirdDerivXY2(const double&, const double&) const override { return 0; }
  double EvalThirdDerivY3(const double&, const double&) const override { return 6; }

  unsigned int DynamicBytes() const { return GetDynamicMemoryBytes(); }
  unsigned int StaticBytes() const { return GetStaticMemoryBytes(); }
};

TEST(HostPlatform, NullReportsAreCountedAndTheLastKept) {
  // The count outlives a single test, so it is cleared first; reports left by earlier code would
  // otherwise shift the numbers below.
  LUMKEPnullResetReports();
  EXPECT_EQ(LUMKEPnullReports().count, 0);
  // A null file name is allowed and reads back as empty text.
  LUMKEPnull(nullptr, 0);
  // The trace is a copy taken at this moment, which is why it is fetched again after the second
  // report.
  LUMKEPnullTrace trace = LUMKEPnullReports();
  EXPECT_EQ(trace.count, 1);
  EXPECT_EQ(trace.lastFile, "");
  EXPECT_EQ(trace.lastLine, 0);
  LUMKEPnull("reader.cpp", 42);
  trace = LUMKEPnullReports();
  EXPECT_EQ(trace.count, 2);
  EXPECT_EQ(trace.lastFile, "reader.cpp");
  EXPECT_EQ(trace.lastLine, 42);
  LUMKEPnullResetReports();
  EXPECT_EQ(LUMKEPnullReports().count, 0);
}

// The module's path for a node it cannot allocate: the error is handed back by LUMKEPThrowFunction
// and raised with the module's own location.
TEST(HostPlatform, OutOfMemoryErrorIsRaisedWithSizeFileAndLine) {
  LUMError* error = LUMKEPNoMoreMemoryError(48);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->Size(), 48u);
  LUMError* handed = LUMKEPThrowFunction(error, nullptr, 0);
  EXPECT_EQ(handed, error);
  try {
    handed->Raise("CompactFunction.m/src/Reader.cpp", 321, 0);
    FAIL() << "Raise returned";
  } catch (const LUMException& exception) {
    EXPECT_EQ(exception.Size(), 48u);
    EXPECT_EQ(exception.File(), "CompactFunction.m/src/Reader.cpp");
    EXPECT_EQ(exception.Line(), 321);
    EXPECT_EQ(exception.ErrorText(), "out of memory");
    // Only fragments of the message are checked, so its wording may change as long as file and
    // line stay joined by a colon and the size appears.
    EXPECT_NE(std::string(exception.what()).find("CompactFunction.m/src/Reader.cpp:321"), std::string::npos);
    EXPECT_NE(std::string(exception.what()).find("48"), std::string::npos);
  }
  // A later request on the same thread carries its own size.
  EXPECT_EQ(LUMKEPNoMoreMemoryError(7)->Size(), 7u);
}

TEST(HostPlatform, ClassOperatorsCountObjectsButNotArrays) {
  // Other objects may already be alive, so the checks compare against this starting count and not
  // against zero.
  const long before = LUMKEPVirtual::LiveObjectCount();
  auto* one = new Cubic;
  auto* two = new Cubic;
  EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), before + 2);
  delete one;
  // Deleting through the root type relies on its virtual destructor, which also selects the
  // class's operator delete; without that the count would not return to its start.
  LUMKEPVirtual* asRoot = two;
  delete asRoot;
  EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), before);
  // Array allocation uses operator new[], which leaves the count alone. The matching delete[] must
  // do the same, or the count would drop below the real number of objects.
  auto* array = new Cubic[3];
  EXPECT_EQ(LUMKEPVirtual::LiveObjectCount(), before);
  delete[] array;
  const Cubic onStack;
  EXPECT_EQ(onStack.DynamicBytes(), 0u);
  EXPECT_EQ(onStack.StaticBytes(), 0u);
}

TEST(HostPlatform, FunctionOfTwoVariablesDefaults) {
  const Cubic f;
  EXPECT_EQ(f.GetNumberOfVariables(), 2);
  // Cubic does not override IsA, so it answers with the name of its base.
  EXPECT_STREQ(f.IsA(), "LUMMathFunctionXY");
  EXPECT_EQ(f.IsAKindOf("LUMMathFunctionXY"), TRUE);
  EXPECT_EQ(f.IsAKindOf("LUMMathFunctionGeneral"), FALSE);
  EXPECT_EQ(f.IsOption(0x10), FALSE);

  // The multi-output evaluation from the single evaluators, by option group.
  const double x = 1.5, y = -0.5;
  // At (1.5, -0.5) these are -1.25, -1.5, 3, -1, 3 and -3. All are exact in binary, so equality is
  // a fair test, and none is 99, the filler used below.
  const double exact[6] = {f.Eval(x, y),
                           f.EvalFirstDerivX(x, y),
                           f.EvalFirstDerivY(x, y),
                           f.EvalSecondDerivX2(x, y),
                           f.EvalSecondDerivXY(x, y),
                           f.EvalSecondDerivY2(x, y)};
  struct Case {
    long option;
    bool written[6];
  };
  // Bit 1 selects the value, bit 2 both first derivatives and bit 4 the three second derivatives.
  // They combine freely, so 7 writes all six, while 8 selects nothing.
  const Case cases[] = {{1, {1, 0, 0, 0, 0, 0}},
                        {2, {0, 1, 1, 0, 0, 0}},
                        {4, {0, 0, 0, 1, 1, 1}},
                        {7, {1, 1, 1, 1, 1, 1}},
                        {8, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    // An output that was not selected must still hold 99 after the call.
    double out[6] = {99, 99, 99, 99, 99, 99};
    f.Eval(x, y, c.option, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], c.written[k] ? exact[k] : 99) << c.option << " " << k;
  }

  // Over boxes nothing is known: the whole real line for every selected output.
  const double inf = std::numeric_limits<double>::infinity();
  const LUMMathInterval box(0.0, 1.0);
  // The actual values of f on this box lie within [0, 2], yet the default makes no attempt to
  // narrow the answer.
  for (const LUMMathInterval& r :
       {f.Eval(box, box), f.EvalFirstDerivX(box, box), f.EvalFirstDerivY(box, box), f.EvalSecondDerivX2(box, box),
        f.EvalSecondDerivXY(box, box), f.EvalSecondDerivY2(box, box)}) {
    EXPECT_EQ(r._Low, -inf);
    EXPECT_EQ(r._High, inf);
  }
  LUMMathInterval value(1, 2), dX(1, 2), dX2(1, 2);
  // For boxes 0x20 selects the first derivatives, where the point form uses 2. The value and dX2
  // pointers are given but not selected, so both keep their low end of 1; the y derivative is
  // selected but null and is skipped.
  f.Eval(box, box, 0x20, &value, &dX, nullptr, &dX2, nullptr, nullptr);
  EXPECT_EQ(value._Low, 1);
  EXPECT_EQ(dX._Low, -inf);
  EXPECT_EQ(dX2._Low, 1);
}

TEST(HostPlatform, GridIsRowMajorInY) {
  const Cubic f;
  const double xs[3] = {-1.0, 0.0, 2.0};
  const double ys[2] = {0.5, 3.0};
  double values[6];
  f.EvalGrid(xs, 3, ys, 2, values);
  for (int j = 0; j < 2; ++j) {
    // x varies fastest: values[4] has j = 1 and i = 1, which is f(0, 3) = 27. With the axes
    // swapped, index 4 would hold f(2, 0.5) = 2.125 instead.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(values[j * 3 + i], f.Eval(xs[i], ys[j]));
  }
  // A zero or negative count on either axis means no output at all. One double is enough as the
  // target because nothing may be written, and -1 must not turn into a huge unsigned count.
  double untouched = 5.0;
  f.EvalGrid(xs, 0, ys, 2, &untouched);
  f.EvalGrid(xs, 3, ys, -1, &untouched);
  EXPECT_EQ(untouched, 5.0);
}

TEST(HostPlatform, ModuleMarks) {
  EXPECT_EQ(LUMKEPLibrary, 1);
  EXPECT_EQ(LUMCompactFunctionModule(), 1);
}

}  // namespace
