// The cf:: facade: every way of creating a function and every failure it reports, evaluation bit for
// bit as the fixed classes give it, the outside policy, and copies shared between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "ApproxTestSupport.h"
#include "BitStreamTrees.h"
#include "LUMCompactApproxImp.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFunction.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMMathInterval.h"
#include "LUMMathStream.h"
#include "TempPath.h"
#include "cf/Approximation.h"
#include "cf/Function.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Evaluation results are compared as 64-bit patterns, so a difference in the last bit or in the
// sign of a zero fails a test that == or a tolerance would pass.
std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A random tree on [-1, 2] x [0.5, 1.5] with every kind of stored coefficient.
cf::Function RandomFunction(unsigned seed = 7) {
  // The fitting rectangle matters to the callers: their sample points are written out for [-1, 2]
  // x [0.5, 1.5]. Tests that need functions to differ pass different seeds.
  return cf::adopt(bitstream_trees::RandomTreeBuilder(seed, 1e-3, 4, 0.6).Root()).value();
}

// The facade's ten derivatives and the root's evaluators of the same orders, in the order of cf::Jet.
struct Order {
  // Each row ties three routes to one derivative together: the facade's method, the root's
  // evaluator and the field of the jet. The two method types differ because the root takes its
  // arguments by reference.
  double (cf::Function::*facade)(double, double) const noexcept;
  double (LUMCompactFunctionImp::*root)(const double&, const double&) const;
  double cf::Jet::*field;
};
// The template arguments are the orders in x and in y, so derivative<2, 1> stands beside
// EvalThirdDerivX2Y and dxxy. A row that mixed derivatives would make the comparisons fail or
// check the wrong output.
const Order orders[] = {
    {&cf::Function::derivative<0, 0>, &LUMCompactFunctionImp::Eval, &cf::Jet::value},
    {&cf::Function::derivative<1, 0>, &LUMCompactFunctionImp::EvalFirstDerivX, &cf::Jet::dx},
    {&cf::Function::derivative<0, 1>, &LUMCompactFunctionImp::EvalFirstDerivY, &cf::Jet::dy},
    {&cf::Function::derivative<2, 0>, &LUMCompactFunctionImp::EvalSecondDerivX2, &cf::Jet::dxx},
    {&cf::Function::derivative<1, 1>, &LUMCompactFunctionImp::EvalSecondDerivXY, &cf::Jet::dxy},
    {&cf::Function::derivative<0, 2>, &LUMCompactFunctionImp::EvalSecondDerivY2, &cf::Jet::dyy},
    {&cf::Function::derivative<3, 0>, &LUMCompactFunctionImp::EvalThirdDerivX3, &cf::Jet::dxxx},
    {&cf::Function::derivative<2, 1>, &LUMCompactFunctionImp::EvalThirdDerivX2Y, &cf::Jet::dxxy},
    {&cf::Function::derivative<1, 2>, &LUMCompactFunctionImp::EvalThirdDerivXY2, &cf::Jet::dxyy},
    {&cf::Function::derivative<0, 3>, &LUMCompactFunctionImp::EvalThirdDerivY3, &cf::Jet::dyyy},
};

// Every output of the facade at (x, y) equals the root's, bit for bit: each derivative, the jet,
// operator() and the platform's function object.
void ExpectSameAsRoot(const cf::Function& f, const LUMCompactFunctionImp& root, double x, double y) {
  // The point must lie in the rectangle, or f must extrapolate. Otherwise the facade answers NaN
  // while the root still computes a value, and the comparison fails.
  const cf::Jet jet = f.jet(x, y);
  const std::shared_ptr<const LUMMathFunctionXY> platform = f.platform_function();
  for (const Order& order : orders) {
    const std::uint64_t expected = BitsOf((root.*order.root)(x, y));
    EXPECT_EQ(BitsOf((f.*order.facade)(x, y)), expected) << x << " " << y;
    EXPECT_EQ(BitsOf(jet.*order.field), expected) << x << " " << y;
  }
  EXPECT_EQ(BitsOf(f(x, y)), BitsOf(root.Eval(x, y)));
  // The platform object is checked on one output, a mixed third derivative. Its plain value is
  // compared in the sharing and thread tests.
  EXPECT_EQ(BitsOf(platform->EvalThirdDerivXY2(x, y)), BitsOf(root.EvalThirdDerivXY2(x, y)));
}

// Holds for a box inside the rectangle, or for a function that extrapolates. A box may shrink to a
// point, with equal lower and upper bounds.
void ExpectSameBoxAsRoot(const cf::Function& f, const LUMCompactFunctionImp& root, const cf::Rect& box) {
  const cf::BoxEstimate estimate = f.box_estimate(box);
  LUMMathInterval expected[6];
  root.Eval(LUMMathInterval(box.xmin, box.xmax), LUMMathInterval(box.ymin, box.ymax), 0x70, &expected[0], &expected[1],
            &expected[2], &expected[3], &expected[4], &expected[5]);
  // The order must match that of the pointers passed to Eval above, since the loop pairs the
  // intervals by index.
  const cf::Interval got[6] = {estimate.value, estimate.dx, estimate.dy, estimate.dxx, estimate.dxy, estimate.dyy};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(BitsOf(got[k].lower), BitsOf(expected[k]._Low)) << k;
    EXPECT_EQ(BitsOf(got[k].upper), BitsOf(expected[k]._High)) << k;
  }
}

bool AllNaN(const cf::Jet& jet) {
  // Going through the table covers the ten fields of the jet. isnan is used instead of a bit
  // comparison, so the sign and payload of the NaN do not matter.
  for (const Order& order : orders) {
    if (!std::isnan(jet.*order.field)) return false;
  }
  return true;
}

TEST(FacadeCreation, ApproximateGivesTheEnginesFunction) {
  SampledHostFunction host(sinCos);
  const cf::Result<cf::Function> f = cf::approximate(host, {-1.0, 1.0, 0.0, 1.0}, 2e-3);
  ASSERT_TRUE(f) << f.error().message();
  LUMCompactApproxImp engine;
  // The engine returns a raw pointer, and the unique_ptr frees that tree at the end of the test.
  // Host, rectangle and tolerance are the same as for the facade, so the two trees should match.
  const std::unique_ptr<LUMCompactFunctionImp> root(engine.Run(-1.0, 1.0, 0.0, 1.0, &host, 2e-3, 0.0));
  EXPECT_EQ(f->node_count(), 25u);
  const cf::Rect rect = f->rect();
  EXPECT_EQ(std::vector<double>({rect.xmin, rect.xmax, rect.ymin, rect.ymax}), std::vector<double>({-1, 1, 0, 1}));
  // The step of 0.125 is exact in binary, so the loops land on both borders without rounding: 17
  // values of x by 9 of y.
  for (double x = -1.0; x <= 1.0; x += 0.125) {
    for (double y = 0.0; y <= 1.0; y += 0.125) ExpectSameAsRoot(*f, *root, x, y);
  }
  // With the engine's own quantum the stored form is the engine's stream, byte for byte; by default
  // the quantum is one that keeps the stored form within the tolerance, here a finer one.
  cf::ApproxOptions engineQuantum;
  engineQuantum.quantum = cf::StoredQuantum::half_tolerance;
  const cf::Approximation half = cf::approximate(host, {-1.0, 1.0, 0.0, 1.0}, 2e-3, engineQuantum);
  ASSERT_TRUE(half.function);
  // Half of the tolerance 2e-3 is 1e-3, the quantum expected here. The default choice has to be
  // strictly smaller.
  EXPECT_EQ(half.function->quantum(), 1e-3);
  EXPECT_LT(f->quantum(), 1e-3);
  LUMCompactMemoryStreamBits stream;
  // Stream reports success as 0. The stream has to be filled before the container is built from it
  // for the comparison.
  ASSERT_EQ(root->Stream(stream), 0);
  EXPECT_EQ(half.function->to_bytes(cf::Format::bits).value(), LUMCompactEncodeBitContainer(stream));
}

TEST(FacadeCreation, SavedFilesAndBytesReadBackInBothFormats) {
  const cf::Function f = RandomFunction();
  // Both readers are told nothing about the format, so each image has to be recognised by its
  // content. Encoding the result again must give the first bytes, which shows that one round trip
  // changes nothing.
  for (const cf::Format format : {cf::Format::bits, cf::Format::compact}) {
    SCOPED_TRACE(format == cf::Format::bits ? "bits" : "compact");
    const Bytes bytes = f.to_bytes(format).value();
    const std::string path = TempPathForCurrentTest(format == cf::Format::bits ? ".cfb" : ".lmc");
    ASSERT_TRUE(f.save(path, format)) << path;
    const cf::Result<cf::Function> loaded = cf::load(path);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->to_bytes(format).value(), bytes);
    const cf::Result<cf::Function> decoded = cf::from_bytes(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->to_bytes(format).value(), bytes);
    EXPECT_EQ(decoded->node_count(), f.node_count());
    std::remove(path.c_str());
  }
}

TEST(FacadeCreation, AdoptsAHandBuiltRoot) {
  // f(x, y) = x * y on [0, 2] x [0, 1] by its four corners, nodes handed over as unique pointers.
  auto root = std::make_unique<LUMCompactFunctionImp>(0.0, 2.0, 0.0, 1.0, 1e-6);
  auto corner = [](double x, double y) {
    // Slopes are stored multiplied by the sides of the cell, 2 in x and 1 in y. For x * y the x
    // slope is y, stored as y * 2; the y slope is x, stored as x * 1; the mixed derivative 1
    // becomes 1 * 2 * 1 = 2. The corner (2, 1) thus holds 2 in all four places.
    const double c[2][2] = {{x * y, y * 2.0}, {x * 1.0, 2.0}};
    return std::make_unique<LUMCompactFunctionImpNode>(c);
  };
  root->SetSouthWest(corner(0, 0));
  root->SetSouthEast(corner(2, 0));
  root->SetNorthWest(corner(0, 1));
  root->SetNorthEast(corner(2, 1));
  root->RefreshIntervalBounds();
  const cf::Result<cf::Function> f = cf::adopt(std::move(root));
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)(1.5, 0.5), 0.75);
  // The extra parentheses keep the preprocessor from splitting the macro arguments at the comma in
  // derivative<1, 0>.
  EXPECT_EQ((f->derivative<1, 0>(1.5, 0.5)), 0.5);
  // Four corners give a count of 4, so the root itself is not counted.
  EXPECT_EQ(f->node_count(), 4u);
}

TEST(FacadeEvaluation, BitForBitAsTheRootInsideAndOnTheBorders) {
  const cf::Function f = RandomFunction();
  const LUMCompactFunctionImp& root = f.root();
  // The last steps give exactly -1 + 3 = 2 and 0.5 + 1 = 1.5. Hitting the borders exactly matters,
  // since a point just beyond them would give NaN under the default policy.
  for (int i = 0; i <= 24; ++i) {
    for (int j = 0; j <= 16; ++j) ExpectSameAsRoot(f, root, -1.0 + 3.0 * i / 24.0, 0.5 + j / 16.0);
  }
  ExpectSameBoxAsRoot(f, root, {-1.0, 2.0, 0.5, 1.5});
  ExpectSameBoxAsRoot(f, root, {0.25, 0.5, 0.75, 0.8});
  // A box of zero width and height is valid and must not be taken for a reversed one.
  ExpectSameBoxAsRoot(f, root, {1.0, 1.0, 1.0, 1.0});
}

TEST(FacadeEvaluation, OutsideTheRectangleByPolicy) {
  const cf::Function f = RandomFunction();
  EXPECT_EQ(f.outside(), cf::Outside::nan);
  // with_outside returns a new function and leaves f with its own policy, so both policies are
  // compared on the same tree.
  const cf::Function extended = f.with_outside(cf::Outside::extrapolate);
  // One coordinate at a time is bad: slightly or clearly beyond a border, NaN or infinite. The
  // other stays inside, so a test of just one axis would let some of these points through.
  const double outside[][2] = {{2.0000001, 1.0}, {-1.5, 1.0}, {0.0, 0.49},    {0.0, 1.6},
                               {nan, 1.0},       {0.0, nan},  {infinity, 1.0}};
  for (const auto& point : outside) {
    EXPECT_TRUE(AllNaN(f.jet(point[0], point[1]))) << point[0] << " " << point[1];
    for (const Order& order : orders) EXPECT_TRUE(std::isnan((f.*order.facade)(point[0], point[1])));
  }
  ExpectSameAsRoot(extended, f.root(), 2.5, 1.0);
  ExpectSameAsRoot(extended, f.root(), -3.0, 0.0);
  EXPECT_EQ(f.with_outside(cf::Outside::extrapolate).with_outside(cf::Outside::nan).outside(), cf::Outside::nan);

  // The boxes fail in three ways: one sticks out to the East with 2.5 > 2, one has its x bounds
  // reversed although both lie inside, and one has a NaN bound.
  const cf::Rect boxes[] = {{1.5, 2.5, 0.5, 1.0}, {0.5, 0.25, 0.6, 0.7}, {0.0, 1.0, nan, 1.0}};
  for (const cf::Rect& box : boxes) {
    const cf::BoxEstimate estimate = f.box_estimate(box);
    EXPECT_TRUE(std::isnan(estimate.value.lower) && std::isnan(estimate.dyy.upper)) << box.xmin << " " << box.xmax;
  }
  // The box refused above for sticking out is evaluated under the other policy, and then has to
  // match the root.
  ExpectSameBoxAsRoot(extended, f.root(), {1.5, 2.5, 0.5, 1.0});
}

// The enclosure and the sign test are the module's, under the facade's policy outside the rectangle.
TEST(FacadeEvaluation, EnclosureAndSignTestByPolicy) {
  const cf::Function f = RandomFunction();
  const cf::Function extended = f.with_outside(cf::Outside::extrapolate);
  const cf::Rect inside{0.25, 0.5, 0.75, 0.8}, across{1.5, 2.5, 0.5, 1.0};
  for (const cf::Rect& box : {inside, across}) {
    const cf::Enclosure expected = cf::enclose(f.root(), {box.xmin, box.xmax}, {box.ymin, box.ymax});
    const cf::Enclosure got = extended.enclose(box);
    EXPECT_EQ(BitsOf(got.value.lower), BitsOf(expected.value.lower));
    EXPECT_EQ(BitsOf(got.dyyy.upper), BitsOf(expected.dyyy.upper));
    // The level lies 0.01 below the function's value at one corner of the box, close enough for
    // the answer to depend on the tree. What is checked is that facade and module agree, not which
    // answer they give.
    const double c = f.root().Eval(box.xmin, box.ymin) - 0.01;
    const cf::SignTest test = cf::is_above(f.root(), {box.xmin, box.xmax}, {box.ymin, box.ymax}, c, 4);
    EXPECT_EQ(extended.is_above(box, c, 4).answer, test.answer);
  }
  // For a box inside the rectangle the policy must make no difference, so the function that
  // answers NaN outside gives the same bits as the extrapolating one.
  EXPECT_EQ(BitsOf(f.enclose(inside).dxy.lower), BitsOf(extended.enclose(inside).dxy.lower));
  for (const cf::Rect& box : {across, cf::Rect{0.5, 0.25, 0.6, 0.7}, cf::Rect{0.0, 1.0, nan, 1.0}}) {
    const cf::Enclosure e = f.enclose(box);
    EXPECT_TRUE(std::isnan(e.value.lower) && std::isnan(e.dyyy.upper) && std::isnan(e.rounding[9]));
    // A level as far off as -1e9 must still give unknown, so the box has to be checked before the
    // level is compared with the values.
    EXPECT_EQ(f.is_above(box, -1e9, 3).answer, cf::Answer::unknown);
    EXPECT_EQ(f.is_below(box, 1e9, 3).answer, cf::Answer::unknown);
  }
}

TEST(FacadeEvaluation, PlatformFunctionSharesTheTreeAndOutlivesTheFunction) {
  std::shared_ptr<const LUMMathFunctionXY> platform;
  double expected = 0.0;
  {
    const cf::Function f = RandomFunction();
    platform = f.platform_function();
    expected = f(0.3, 0.7);
    // Equal addresses show that the platform object refers to the same tree instead of a copy. The
    // block then ends and destroys f, so the Eval after it runs on a tree that the platform object
    // alone keeps alive.
    EXPECT_EQ(static_cast<const LUMCompactFunction*>(platform.get())->GetImp(), &f.root());
  }
  EXPECT_STREQ(platform->IsA(), "LUMCompactFunction");
  EXPECT_EQ(BitsOf(platform->Eval(0.3, 0.7)), BitsOf(expected));
}

// ---- failures ----

cf::Function BilinearFunction() {
  // The four callbacks are the value, the x slope, the y slope and the mixed derivative, in that
  // order: for x * y they are x * y, y, x and 1.
  SampledHostFunction host({[](double x, double y) { return x * y; }, [](double, double y) { return y; },
                            [](double x, double) { return x; }, [](double, double) { return 1.0; }});
  return cf::approximate(host, {0.0, 2.0, 0.0, 1.0}, 0.05).value();
}

// A bit container holding doubles and the bits of a text of 0 and 1.
Bytes BitImage(std::vector<double> doubles, const std::string& bits) {
  // The container around the data is well formed whatever the doubles and bits say, so an image
  // built here gets past the container checks and fails, if at all, in the domain or the tree.
  return LUMCompactEncodeBitContainer(bitstream_trees::StreamOf(std::move(doubles), bits));
}

// The nine root slots of a bit stream: empty but for _South, which holds a chain of levels U nodes
// whose coefficients are all 0, each the _West child of the one before.
std::string SouthChain(int levels) {
  // Children are written depth first, _West before _East. The _East bits of the upper nodes
  // therefore come after the whole chain, one for each of the levels - 1 nodes above the last. Two
  // levels give 000000 1 00001 000000 0 00, which is 21 bits.
  std::string bits = "000000";  // four corners, _West, _East
  bits += "1";
  for (int level = 1; level < levels; ++level)
    bits +=
        "0000"
        "1";  // the node's record, its _West child
  bits +=
      "0000"
      "00";                                                  // the last record, no children
  for (int level = 1; level < levels; ++level) bits += "0";  // _East of each node above
  return bits + "00";                                        // _North, _Center
}

Bytes WithByte(Bytes bytes, std::size_t at, unsigned char value) {
  bytes.at(at) = value;
  return bytes;
}

// The compact image of f written against itself as its previous function.
Bytes CompactAgainstItself(const cf::Function& f) {
  // The root is streamed with itself as the previous function. The ten header bytes of an ordinary
  // image go in front, so the reader accepts the header and meets the reference to a previous
  // function in the body.
  LUMMathStream stream;
  f.root().StreamCompact(&f.root(), stream);
  Bytes image = f.to_bytes(cf::Format::compact).value();
  image.resize(10);  // the file header
  image.insert(image.end(), stream.Bytes().begin(), stream.Bytes().end());
  return image;
}

std::error_code Decoded(const Bytes& bytes) { return cf::from_bytes(bytes).error(); }

std::error_code Approximated(cf::Rect rect, double tolerance) {
  SampledHostFunction host(sinCos);
  return cf::approximate(host, rect, tolerance).error();
}

// f(x, y) = 1 / x on [0, 1] x [0, 1], infinite on the West border; and 10^30 (x + y).
const SampledFunction sampledWithNaN{[](double x, double) { return 1.0 / x; },
                                     [](double x, double) { return -1.0 / (x * x); },
                                     [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};
const SampledFunction huge{[](double x, double y) { return 1e30 * (x + y); }, [](double, double) { return 1e30; },
                           [](double, double) { return 1e30; }, [](double, double) { return 0.0; }};

// Fits on the unit square, so x = 0 is among the places where the first function above divides by
// zero.
std::error_code ApproximatedFunction(const SampledFunction& f) {
  SampledHostFunction host(f);
  return cf::approximate(host, {0.0, 1.0, 0.0, 1.0}, 1e-3).error();
}

struct FailureCase {
  const char* name;
  // The failing call is kept as a function and run in the loop, so building the table calls none
  // of them and the error is reported under the row's name.
  std::function<std::error_code()> fail;
  cf::errc expected;
};

TEST(FacadeFailures, EachReachesTheCallerWithItsCode) {
  // One valid function supplies the images that most decoding cases damage. The lambdas capture
  // these images by reference, so each case has to work on a copy.
  const cf::Function bilinear = BilinearFunction();
  const Bytes bits = bilinear.to_bytes(cf::Format::bits).value();
  const Bytes compact = bilinear.to_bytes(cf::Format::compact).value();
  const std::vector<double> domain = {0.0, 2.0, 0.0, 1.0, 0.5};
  // On [0, 2] x [0, 1] with quantum 0.025 the compact layout writes only _XMax and _YMax, _XMax first.
  const Bytes quantum025 = cf::adopt(std::make_unique<LUMCompactFunctionImp>(0.0, 2.0, 0.0, 1.0, 0.025))
                               .value()
                               .to_bytes(cf::Format::compact)
                               .value();
  Bytes zeroWidth = quantum025;
  // Bytes 14 to 21 hold _XMax in this layout. Eight zero bytes are the double 0.0, which equals
  // _XMin, so the width becomes 0 while the length of the image stays right.
  std::fill(zeroWidth.begin() + 14, zeroWidth.begin() + 22, 0);

  // The coefficient is 1e3 / 1e-12 = 1e15 quanta. It is finite, so adopt accepts it, and the
  // refusal comes only when the function is to be encoded.
  auto unstorable = [] {
    auto root = std::make_unique<LUMCompactFunctionImp>(0.0, 1.0, 0.0, 1.0, 1e-12);
    const double c[2][2] = {{1e3, 0.0}, {0.0, 0.0}};
    root->SetSouthWest(std::make_unique<LUMCompactFunctionImpNode>(c));
    root->RefreshIntervalBounds();
    return cf::adopt(std::move(root)).value();
  };

  // An empty tree takes nine 0 bits, one for each root slot. Nine zeros therefore leave the domain
  // as the sole error, ten leave one bit over, and "1000" marks a corner as present but ends
  // before its four coefficients are complete.
  const FailureCase cases[] = {
      {"equal bounds",
       [] {
         return Approximated({1.0, 1.0, 0.0, 1.0}, 1e-3);
       },
       cf::errc::bad_rectangle},
      {"NaN bound",
       [] {
         return Approximated({0.0, nan, 0.0, 1.0}, 1e-3);
       },
       cf::errc::bad_rectangle},
      {"infinite bound",
       [] {
         return Approximated({0.0, 1.0, -infinity, 1.0}, 1e-3);
       },
       cf::errc::bad_rectangle},
      {"infinite width",
       [] {
         // Both bounds are finite, but their difference of 2e308 exceeds the largest double, about
         // 1.8e308. Checking the bounds alone would not catch this.
         return Approximated({-1e308, 1e308, 0.0, 1.0}, 1e-3);
       },
       cf::errc::bad_rectangle},
      {"tolerance whose 2^31 halves overflow",
       [] {
         // Half of 1e300 times 2^31 is about 1.07e309, beyond the range of a double, although the
         // tolerance itself is finite and positive.
         return Approximated({0.0, 1.0, 0.0, 1.0}, 1e300);
       },
       cf::errc::bad_tolerance},
      {"tolerance 0",
       [] {
         return Approximated({0.0, 1.0, 0.0, 1.0}, 0.0);
       },
       cf::errc::bad_tolerance},
      {"negative tolerance",
       [] {
         return Approximated({0.0, 1.0, 0.0, 1.0}, -1.0);
       },
       cf::errc::bad_tolerance},
      {"NaN tolerance",
       [] {
         // A NaN compares false with everything, so a test of the form tolerance <= 0 would let it
         // pass.
         return Approximated({0.0, 1.0, 0.0, 1.0}, nan);
       },
       cf::errc::bad_tolerance},
      {"infinite tolerance",
       [] {
         return Approximated({0.0, 1.0, 0.0, 1.0}, infinity);
       },
       cf::errc::bad_tolerance},
      {"tolerance whose half is 0",
       [] {
         // The smallest positive double is greater than 0, but its half rounds to 0, so testing
         // the sign of the tolerance is not enough.
         return Approximated({0.0, 1.0, 0.0, 1.0}, std::numeric_limits<double>::denorm_min());
       },
       cf::errc::bad_tolerance},
      {"a NaN sample", [] { return ApproximatedFunction(sampledWithNaN); }, cf::errc::non_finite_sample},
      {"10^30 at tolerance 10^-3", [] { return ApproximatedFunction(huge); }, cf::errc::coefficient_too_large},
      {"no bytes", [] { return Decoded({}); }, cf::errc::unknown_format},
      {"other bytes",
       [] {
         return Decoded({'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8});
       },
       cf::errc::unknown_format},
      {"bit container version 2", [&] { return Decoded(WithByte(bits, 7, 2)); }, cf::errc::unsupported_version},
      {"compact version 2", [&] { return Decoded(WithByte(compact, 8, 2)); }, cf::errc::unsupported_version},
      {"compact plain mode", [&] { return Decoded(WithByte(compact, 9, 0)); }, cf::errc::unsupported_version},
      {"bit container a byte short", [&] { return Decoded(Bytes(bits.begin(), bits.end() - 1)); },
       cf::errc::bad_container},
      {"bits ending in the tree", [&] { return Decoded(BitImage(domain, "1000")); }, cf::errc::truncated},
      {"compact ending in the tree", [&] { return Decoded(Bytes(compact.begin(), compact.end() - 1)); },
       cf::errc::truncated},
      {"compact header only", [&] { return Decoded(Bytes(compact.begin(), compact.begin() + 9)); },
       cf::errc::truncated},
      {"bits after the function", [&] { return Decoded(BitImage(domain, "0000000000")); }, cf::errc::trailing_data},
      {"compact after the function",
       [&] {
         // The byte is added to a copy, since the other cases read the same image.
         Bytes longer = compact;
         longer.push_back(0);
         return Decoded(longer);
       },
       cf::errc::trailing_data},
      {"bits of zero width",
       [] {
         return Decoded(BitImage({0.0, 0.0, 0.0, 1.0, 0.5}, "000000000"));
       },
       cf::errc::bad_domain},
      {"bits of NaN quantum",
       [] {
         return Decoded(BitImage({0.0, 1.0, 0.0, 1.0, nan}, "000000000"));
       },
       cf::errc::bad_domain},
      {"compact of zero width", [&] { return Decoded(zeroWidth); }, cf::errc::bad_domain},
      {"compact with an unused mask bit set", [&] { return Decoded(WithByte(compact, 11, compact[11] | 0x01)); },
       cf::errc::corrupt_data},
      {"bits 65 levels deep", [&] { return Decoded(BitImage(domain, SouthChain(66))); }, cf::errc::tree_too_deep},
      {"bits with a code of 23 significant digits",
       [&] {
         // The first 1 marks the corner as present and the second opens a nonzero coefficient.
         // 10111 is 23 in binary, the length that the reader has to refuse. The digits are
         // supplied in full, so the image does not simply run out.
         return Decoded(BitImage(domain,
                                 "1"
                                 "1"
                                 "10111"
                                 "0" +
                                     std::string(21, '0') + "1"));
       },
       cf::errc::corrupt_data},
      {"bits with a length of 0",
       [&] {
         // The same opening as in the case before, but with five zero bits as the length, which no
         // nonzero coefficient can have.
         return Decoded(BitImage(domain,
                                 "1"
                                 "1"
                                 "00000"));
       },
       cf::errc::corrupt_data},
      {"compact against a previous function", [&] { return Decoded(CompactAgainstItself(bilinear)); },
       cf::errc::needs_previous},
      {"bits of 10^15 quanta", [&] { return unstorable().to_bytes(cf::Format::bits).error(); }, cf::errc::unstorable},
      {"compact of 10^15 quanta", [&] { return unstorable().to_bytes(cf::Format::compact).error(); },
       cf::errc::unstorable},
      {"saving 10^15 quanta",
       [&] { return unstorable().save(TempPathForCurrentTest(".cfb"), cf::Format::bits).error(); },
       cf::errc::unstorable},
      {"adopting nothing", [] { return cf::adopt(nullptr).error(); }, cf::errc::invalid_function},
      {"adopting an invalid root", [] { return cf::adopt(std::make_unique<LUMCompactFunctionImp>()).error(); },
       cf::errc::invalid_function},
  };
  for (const FailureCase& c : cases) {
    const std::error_code error = c.fail();
    EXPECT_EQ(error, c.expected) << c.name << ": " << error.message();
    // Error categories are told apart by address, so this shows that the code belongs to the
    // facade's own category.
    EXPECT_EQ(&error.category(), &cf::category()) << c.name;
  }
  // The limit from its allowed side: a chain of 65 nodes ends 64 levels below the one in the slot
  // and is read, while the table's 66 are refused.
  EXPECT_EQ(Decoded(BitImage(domain, SouthChain(65))), std::error_code()) << "a node 64 levels below its slot reads";
  // The path is the one used by the refused save in the table, so a file created before the
  // encoding failed would be found here.
  EXPECT_FALSE(std::ifstream(TempPathForCurrentTest(".cfb")).good()) << "a refused save leaves no file";
}

TEST(FacadeFailures, FileSystemErrorsKeepTheirErrno) {
  const cf::Function f = RandomFunction();
  const std::string missing = ::testing::TempDir() + "no-such-folder/f.cfb";
  const cf::Result<cf::Function> loaded = cf::load(missing);
  ASSERT_FALSE(loaded);
  // Comparing with std::errc goes through the portable error condition. The next check also asks
  // for the system's own text, so the code has not been replaced by one of the facade's.
  EXPECT_EQ(loaded.error(), std::errc::no_such_file_or_directory) << loaded.error().message();
  EXPECT_EQ(loaded.error().message(), std::system_category().message(ENOENT));
  for (const cf::Format format : {cf::Format::bits, cf::Format::compact}) {
    const cf::Result<void> saved = f.save(missing, format);
    EXPECT_EQ(saved.error(), std::errc::no_such_file_or_directory) << saved.error().message();
  }
  // Asking a failed result for its value throws instead of returning something unusable.
  EXPECT_THROW(loaded.value(), std::system_error);
  // The temporary directory exists but is no file to write, and this refusal does come from the
  // facade's codes.
  EXPECT_EQ(f.save(::testing::TempDir(), cf::Format::bits).error(), cf::errc::not_regular_file);
}

TEST(FacadeFailures, EveryCodeHasItsOwnText) {
  std::vector<std::string> texts;
  // The text for -1 stands for an unknown code and ends the loop. Codes must therefore run on from
  // 1 without a gap, and a new code without a text would stop the loop early.
  for (int code = 1; cf::category().message(code) != cf::category().message(-1); ++code) {
    const std::string text = cf::category().message(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
    texts.push_back(text);
  }
  // This lower bound catches a loop that ended too soon, which would otherwise pass with a few
  // texts seen.
  EXPECT_GE(texts.size(), static_cast<std::size_t>(cf::errc::coefficient_too_large));
  EXPECT_STREQ(cf::category().name(), "cf");
  EXPECT_FALSE(std::error_code(cf::errc::success));
}

// ---- threads ----

TEST(FacadeThreads, CopiesEvaluateAndDieOnManyThreads) {
  // The optional lets the main thread drop its own function by reset() while the workers are still
  // running.
  std::optional<cf::Function> f = RandomFunction(11);
  std::vector<cf::Jet> serial;
  // The 200 points run along the diagonal from (-1, 0.5) to (2, 1.5). The workers repeat the same
  // expressions, as the results can match bit for bit only if the arguments do.
  for (int i = 0; i < 200; ++i) serial.push_back(f->jet(-1.0 + 3.0 * i / 199.0, 0.5 + i / 199.0));

  const int threads = 8;
  // Each worker writes to its own element and the main thread reads them after the joins, so no
  // lock is needed. A vector<bool> would not do, because its elements share bytes.
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // Each thread gets its own copy and makes more; the main thread lets go of its own meanwhile, so
    // that whichever thread finishes last destroys the tree.
    workers.emplace_back([copy = *f, &serial, &mismatches, t] {
      // Every round makes and destroys another copy and a platform object, so the ownership of the
      // tree is exercised by the threads at the same time as its evaluation.
      for (int round = 0; round < 20; ++round) {
        const cf::Function again = copy;
        const std::shared_ptr<const LUMMathFunctionXY> platform = again.platform_function();
        for (int i = 0; i < 200; ++i) {
          const double x = -1.0 + 3.0 * i / 199.0, y = 0.5 + i / 199.0;
          const cf::Jet jet = again.jet(x, y);
          // memcmp compares the whole jet by its bits, which works because it consists of doubles
          // alone.
          if (std::memcmp(&jet, &serial[i], sizeof jet) != 0 || BitsOf(platform->Eval(x, y)) != BitsOf(jet.value))
            ++mismatches[t];
        }
      }
    });
  }
  // The workers' copies were captured while f still existed, so the reset cannot take the tree
  // away from them. serial is captured by reference and must live until the joins.
  f.reset();
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(FacadeThreads, SavesAndLoadsOfDistinctPathsAtOnce) {
  const int threads = 4;
  std::vector<cf::Function> functions;
  // The vector is filled before the first thread starts, since the workers hold references into it
  // and a later push_back could move the elements.
  for (int t = 0; t < threads; ++t) functions.push_back(RandomFunction(20 + t));
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    const std::string path = TempPathForCurrentTest("_" + std::to_string(t) + ".cfb");
    // path is captured by value because the loop variable ends with each pass, while the shared
    // vectors outlive the joins.
    workers.emplace_back([&, t, path] {
      const Bytes expected = functions[t].to_bytes(cf::Format::bits).value();
      for (int round = 0; round < 10; ++round) {
        // Even rounds write bits and odd rounds compact to the same path, so a save also has to
        // replace a file of the other format. The name stays .cfb, so load cannot go by the
        // extension.
        const cf::Format format = round % 2 == 0 ? cf::Format::bits : cf::Format::compact;
        // A failed save is turned into a failed result, so it is counted as a mismatch and load
        // does not read the file of the round before.
        const cf::Result<cf::Function> loaded =
            functions[t].save(path, format) ? cf::load(path) : cf::Result<cf::Function>(cf::errc::unstorable);
        if (!loaded || loaded->to_bytes(cf::Format::bits).value() != expected) ++mismatches[t];
      }
      std::remove(path.c_str());
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(FacadeThreads, SavesOfOnePathAtOnceLeaveOneWholeFile) {
  const int threads = 4;
  const std::string path = TempPathForCurrentTest(".cfb");
  std::vector<cf::Function> functions;
  std::vector<Bytes> images;
  for (int t = 0; t < threads; ++t) {
    functions.push_back(RandomFunction(30 + t));
    images.push_back(functions.back().to_bytes(cf::Format::bits).value());
  }
  // The additional element belongs to the reader, which runs beside the writers and has the index
  // threads.
  std::vector<int> failures(threads + 1, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) failures[t] += functions[t].save(path, cf::Format::bits) ? 0 : 1;
    });
  }
  // Meanwhile a reader finds, whenever a file is there, one of the whole files written.
  workers.emplace_back([&] {
    for (int round = 0; round < 40; ++round) {
      const cf::Result<cf::Function> loaded = cf::load(path);
      if (!loaded) {
        // A missing file is accepted, because the reader may look before the first save is
        // finished. Other errors count as failures, among them one from a file written in part.
        failures[threads] += loaded.error() == std::errc::no_such_file_or_directory ? 0 : 1;
        continue;
      }
      const Bytes read = loaded->to_bytes(cf::Format::bits).value();
      // Whichever writer came last, the bytes must equal one of the four images. A mixture of two
      // writers would match none of them.
      failures[threads] += std::find(images.begin(), images.end(), read) == images.end() ? 1 : 0;
    }
  });
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t <= threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  // After the joins a file must be there. Which writer's it is depends on the order of the
  // threads, so any of the images is accepted.
  const cf::Result<cf::Function> last = cf::load(path);
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_NE(std::find(images.begin(), images.end(), last->to_bytes(cf::Format::bits).value()), images.end());
  // Forty saves have gone through this path, and none may leave a temporary file beside it.
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
  std::remove(path.c_str());
}

}  // namespace
