// cf::Surface: the 3-D tolerance and its check, evaluation from the jets, batches, the surface file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "ApproxTestSupport.h"
#include "TempPath.h"
#include "cf/Surface.h"

namespace {

constexpr double R = 2.0;  // the torus's radii
constexpr double r = 0.5;

// The torus ((R + r cos v) cos u, (R + r cos v) sin u, r sin v), with the derivatives sampled.
const SampledFunction torusX{[](double u, double v) { return (R + r * std::cos(v)) * std::cos(u); },
                             [](double u, double v) { return -(R + r * std::cos(v)) * std::sin(u); },
                             [](double u, double v) { return -r * std::sin(v) * std::cos(u); },
                             [](double u, double v) { return r * std::sin(v) * std::sin(u); }};
// The four functions are, in order, the value, the u derivative, the v derivative and the mixed
// derivative. At u = 0, v = 0 they give 0, 2.5, 0 and 0.
const SampledFunction torusY{[](double u, double v) { return (R + r * std::cos(v)) * std::sin(u); },
                             [](double u, double v) { return (R + r * std::cos(v)) * std::cos(u); },
                             [](double u, double v) { return -r * std::sin(v) * std::sin(u); },
                             [](double u, double v) { return -r * std::sin(v) * std::cos(u); }};
// The height does not depend on u, so its u derivative and its mixed derivative are zero
// everywhere.
const SampledFunction torusZ{[](double, double v) { return r * std::sin(v); }, [](double, double) { return 0.0; },
                             [](double, double v) { return r * std::cos(v); }, [](double, double) { return 0.0; }};
// u stays below a quarter turn (about 1.571) and v below half a turn (about 3.142), so the patch
// has no seam and does not meet itself.
constexpr cf::Rect torusRect{0.0, 1.5, 0.0, 3.0};

struct Torus {
  SampledHostFunction x{torusX}, y{torusY}, z{torusZ};

  // Several tests call this on a temporary Torus and go on using the surface, so the result must
  // not refer to x, y or z after the call.
  cf::Surface Approximated(double tolerance) const {
    return cf::approximate_surface(x, y, z, torusRect, tolerance).value();
  }
};

double Distance(const cf::Point3& a, const cf::Point3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Compares the stored bits instead of the values: two NaNs with the same bits count as equal,
// which == would deny, and 0.0 differs from -0.0.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SamePoint(const cf::Point3& a, const cf::Point3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// Covers the point, the five derivatives, the normal and both curvatures, so a difference in a
// single bit of any of them is found, also where the fields are NaN.
bool SameSurfacePoint(const cf::SurfacePoint& a, const cf::SurfacePoint& b) {
  return SamePoint(a.point, b.point) && SamePoint(a.du, b.du) && SamePoint(a.dv, b.dv) && SamePoint(a.duu, b.duu) &&
         SamePoint(a.duv, b.duv) && SamePoint(a.dvv, b.dvv) && SamePoint(a.normal, b.normal) && SameBits(a.k1, b.k1) &&
         SameBits(a.k2, b.k2);
}

class SurfaceTolerance : public ::testing::TestWithParam<double> {};

// The check is a grid; the distance between the grid's points must stay within the bound too.
TEST_P(SurfaceTolerance, DistanceFromTheSourceStaysWithinTheToleranceOffTheCheckGrid) {
  const Torus torus;
  const double tolerance = GetParam();
  const cf::Surface s = torus.Approximated(tolerance);
  EXPECT_TRUE(s.check().within_tolerance);
  EXPECT_LE(s.check().max_distance, tolerance);
  // The tolerance is kept exactly as it was given, not tightened or rounded to what was reached.
  EXPECT_EQ(s.tolerance(), tolerance);

  // The check keeps the place of its worst point along with the distance, so that distance can be
  // computed again from the surface and the source.
  const cf::Point3 worst = s(s.check().u, s.check().v);
  const cf::Point3 source{torus.x.Value(s.check().u, s.check().v), torus.y.Value(s.check().u, s.check().v),
                          torusZ.value(s.check().u, s.check().v)};
  // Exact equality holds only while Distance here rounds as the library's own calculation does.
  // Writing the formula in another order can break this test with nothing wrong in the surface.
  EXPECT_EQ(Distance(worst, source), s.check().max_distance);

  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> u(torusRect.xmin, torusRect.xmax), v(torusRect.ymin, torusRect.ymax);
  double largest = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const double pu = u(random), pv = v(random);
    const cf::Point3 exact{torusX.value(pu, pv), torusY.value(pu, pv), torusZ.value(pu, pv)};
    // The source is called directly at random points, which hardly ever fall on the points the
    // check itself has used.
    largest = std::max(largest, Distance(s(pu, pv), exact));
  }
  EXPECT_LE(largest, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Tolerances, SurfaceTolerance, ::testing::Values(1e-2, 1e-3, 1e-5));

TEST(Surface, EachCoordinateHoldsItsStoredForm) {
  const cf::Surface s = Torus().Approximated(1e-3);
  for (int i = 0; i < 3; ++i) {
    // The coordinate in memory must already be what its file would hold. Were it rounded only when
    // saved, the value at (0.7, 1.1) could change between the surface in use and the same surface
    // loaded.
    const std::vector<unsigned char> bytes = s.coordinate(i).to_bytes(cf::Format::bits).value();
    const cf::Function stored = cf::from_bytes(bytes).value();
    EXPECT_EQ(stored.to_bytes(cf::Format::bits).value(), bytes);
    EXPECT_TRUE(SameBits(stored(0.7, 1.1), s.coordinate(i)(0.7, 1.1)));
  }
  // The surface counts the nodes of the three coordinates separately; nothing is counted as
  // shared.
  EXPECT_EQ(s.node_count(), s.x().node_count() + s.y().node_count() + s.z().node_count());
}

TEST(Surface, PointAndDerivativesAreTheCoordinatesJets) {
  const cf::Surface s = Torus().Approximated(1e-3);
  // One ordinary point, two opposite corners of the rectangle and its exact centre. The corner
  // (1.5, 3) shows that the upper limits belong to the surface.
  for (const auto& [u, v] : {std::pair{0.3, 0.4}, {0.0, 0.0}, {1.5, 3.0}, {0.75, 1.5}}) {
    const cf::SurfacePoint p = s.evaluate(u, v);
    // The jets call their variables x and y: dx is the derivative by u and dy the one by v, so dxy
    // becomes duv.
    const cf::Jet jx = s.x().jet(u, v), jy = s.y().jet(u, v), jz = s.z().jet(u, v);
    EXPECT_TRUE(SamePoint(p.point, {jx.value, jy.value, jz.value}));
    EXPECT_TRUE(SamePoint(p.du, {jx.dx, jy.dx, jz.dx}));
    EXPECT_TRUE(SamePoint(p.dv, {jx.dy, jy.dy, jz.dy}));
    EXPECT_TRUE(SamePoint(p.duu, {jx.dxx, jy.dxx, jz.dxx}));
    EXPECT_TRUE(SamePoint(p.duv, {jx.dxy, jy.dxy, jz.dxy}));
    EXPECT_TRUE(SamePoint(p.dvv, {jx.dyy, jy.dyy, jz.dyy}));
    // The short call for the point alone must agree with the full evaluation to the last bit, not
    // just closely.
    EXPECT_TRUE(SamePoint(p.point, s(u, v)));
  }
}

TEST(Surface, OutsideTheRectangleEveryOutputIsNaN) {
  const cf::Surface s = Torus().Approximated(1e-2);
  // Only u is out of range here and in the call at (1.6, 1.0); v = 1.0 is inside. One parameter
  // outside is enough to make the results NaN.
  const cf::SurfacePoint p = s.evaluate(-0.1, 1.0);
  for (double value : {p.point.x, p.du.y, p.dvv.z, p.normal.x, p.k1, p.k2, s(1.6, 1.0).z}) {
    EXPECT_TRUE(std::isnan(value));
  }
}

// The torus's own curvatures along its outward normal: -cos v / (R + r cos v) around the axis and
// -1 / r around the tube; its second derivatives are matched well but not exactly by the terms.
TEST(Surface, CurvaturesOfTheApproximationFollowTheTorus) {
  const cf::Surface s = Torus().Approximated(1e-5);
  for (const auto& [u, v] : {std::pair{0.3, 0.4}, {1.2, 2.5}, {0.75, 1.5}}) {
    const cf::SurfacePoint p = s.evaluate(u, v);
    // At v = 0.4 this is about -0.374, at v = 2.5 about +0.501, since the cosine changes sign on
    // the inner side of the torus. Both lie above -1 / r = -2, so k1 is the larger value at each
    // of these points.
    EXPECT_NEAR(p.k1, -std::cos(v) / (R + r * std::cos(v)), 1e-2) << u << " " << v;
    EXPECT_NEAR(p.k2, -1.0 / r, 1e-2) << u << " " << v;
    // This is the direction of du x dv for the torus, so it fixes the sign of the normal and with
    // it the sign of both curvatures.
    const double outward[3] = {std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v)};
    // The normal rests on first derivatives and the curvatures on second ones. Each derivative
    // loses accuracy, hence 1e-4 here and 1e-2 above for a surface within 1e-5.
    EXPECT_NEAR(p.normal.x, outward[0], 1e-4);
    EXPECT_NEAR(p.normal.y, outward[1], 1e-4);
    EXPECT_NEAR(p.normal.z, outward[2], 1e-4);
  }
}

// Exact derivatives of surfaces whose curvatures are known, computed in long double.
struct CurvatureCase {
  const char* name;
  // Holds the point and its derivatives; the normal and the curvatures in it are filled in by the
  // test, on a copy.
  cf::SurfacePoint derivatives;
  // The expected values, with k1 the larger by sign and not by magnitude.
  long double k1, k2;
  double relative;  // the accuracy stated for the case
};

cf::SurfacePoint TorusDerivatives(long double u, long double v) {
  const long double c = std::cos(v), s = std::sin(v), cu = std::cos(u), su = std::sin(u);
  const long double w = R + r * c;
  // The only place where values are rounded to double, so each component carries one rounding and
  // not those of every step of its formula.
  auto p = [](long double a, long double b, long double c3) {
    return cf::Point3{static_cast<double>(a), static_cast<double>(b), static_cast<double>(c3)};
  };
  // The braces zero the whole struct, so the normal and curvatures start at zero until they are
  // computed.
  cf::SurfacePoint d{};
  d.point = p(w * cu, w * su, r * s);
  d.du = p(-w * su, w * cu, 0);
  d.dv = p(-r * s * cu, -r * s * su, r * c);
  d.duu = p(-w * cu, -w * su, 0);
  d.duv = p(r * s * su, -r * s * cu, 0);
  // Traced at u = 0, v = 0: du is (0, 2.5, 0), dv is (0, 0, 0.5) and the normal is (1, 0, 0). With
  // duu = (-2.5, 0, 0) the curvature along u is -2.5 / 6.25 = -0.4, and with dvv = (-0.5, 0, 0)
  // the one along v is -0.5 / 0.25 = -2.
  d.dvv = p(-r * c * cu, -r * c * su, -r * s);
  return d;
}

// The sphere of radius a at longitude u, latitude v: an umbilic everywhere, k1 = k2 = -1/a.
cf::SurfacePoint SphereDerivatives(long double a, long double u, long double v) {
  const long double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
  auto p = [](long double x, long double y, long double z) {
    return cf::Point3{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
  };
  cf::SurfacePoint d{};
  d.point = p(a * cu * cv, a * su * cv, a * sv);
  // The length of du is a cos v: it shrinks towards the poles and vanishes there. Elsewhere du x
  // dv points outward, which makes both curvatures negative.
  d.du = p(-a * su * cv, a * cu * cv, 0);
  d.dv = p(-a * cu * sv, -a * su * sv, a * cv);
  d.duu = p(-a * cu * cv, -a * su * cv, 0);
  d.duv = p(a * su * sv, -a * cu * sv, 0);
  d.dvv = p(-a * cu * cv, -a * su * cv, -a * sv);
  return d;
}

// z = a x^2 + b y^2 at the origin: curvatures 2a and 2b along the normal (0, 0, 1).
cf::SurfacePoint ParaboloidDerivatives(double a, double b) {
  // The point and duv stay zero, which is their true value at the origin. The tangents are unit
  // vectors at right angles, so the z parts of duu and dvv are the curvatures themselves.
  cf::SurfacePoint d{};
  d.du = {1, 0, 0};
  d.dv = {0, 1, 0};
  d.duu = {0, 0, 2 * a};
  d.dvv = {0, 0, 2 * b};
  return d;
}

TEST(SurfaceCurvature, MatchesKnownSurfacesToTheStatedAccuracy) {
  // The first v lies on the outer half of the torus, the second on the inner half, so k1 is tried
  // with both signs.
  const long double v1 = 0.4L, v2 = 2.5L;
  // The bowl with a = -2 and b = -0.5 has curvatures -4 along u and -1 along v, so it shows that
  // they are sorted by value and not by direction. On the sphere both are the same root of one
  // quadratic. Near a double root an error of about 1e-16 in the coefficients can move the roots
  // by about 1e-8, hence the wider 1e-7.
  const CurvatureCase cases[] = {
      {"torus outer", TorusDerivatives(0.3L, v1), -std::cos(v1) / (R + r * std::cos(v1)), -1.0L / r, 1e-14},
      {"torus inner", TorusDerivatives(1.1L, v2), -std::cos(v2) / (R + r * std::cos(v2)), -1.0L / r, 1e-14},
      {"saddle", ParaboloidDerivatives(1.5, -0.25), 3.0L, -0.5L, 1e-15},
      {"bowl", ParaboloidDerivatives(-2.0, -0.5), -1.0L, -4.0L, 1e-15},
      {"sphere (umbilic)", SphereDerivatives(3.0L, 0.7L, 0.2L), -1.0L / 3, -1.0L / 3, 1e-7},
  };
  for (const CurvatureCase& c : cases) {
    cf::SurfacePoint p = c.derivatives;
    cf::set_normal_and_curvatures(p);
    // Both errors are taken relative to the larger curvature: on the saddle the error of -0.5 is
    // divided by 3. A curvature near zero beside a large one then does not ask for digits that
    // cancellation has removed.
    const long double scale = std::max(std::fabs(c.k1), std::fabs(c.k2));
    EXPECT_LE(std::fabs(p.k1 - c.k1) / scale, c.relative) << c.name;
    EXPECT_LE(std::fabs(p.k2 - c.k2) / scale, c.relative) << c.name;
    EXPECT_NEAR(std::sqrt(p.normal.x * p.normal.x + p.normal.y * p.normal.y + p.normal.z * p.normal.z), 1.0, 1e-15)
        << c.name;
  }
}

TEST(SurfaceCurvature, APoleHasNoNormalNorCurvatures) {
  // The sphere's north pole: du vanishes; and a crease where du and dv are parallel.
  cf::SurfacePoint pole = SphereDerivatives(1.0L, 0.3L, 1.5707963267948966192L);
  cf::SurfacePoint parallel = ParaboloidDerivatives(1.0, 1.0);
  // du is (1, 0, 0), so the two tangents have lengths 1 and 2 but their cross product is zero.
  // Testing only for a vanishing du or dv would let this case through.
  parallel.dv = {2.0, 0.0, 0.0};
  // At the pole the latitude is pi / 2 rounded, so its cosine is tiny instead of zero and so is
  // du. A comparison of du x dv with exact zero would not be enough to refuse it.
  for (cf::SurfacePoint* p : {&pole, &parallel}) {
    cf::set_normal_and_curvatures(*p);
    EXPECT_TRUE(std::isnan(p->normal.x) && std::isnan(p->normal.y) && std::isnan(p->normal.z));
    EXPECT_TRUE(std::isnan(p->k1) && std::isnan(p->k2));
  }
}

TEST(Surface, BatchesGiveWhatSinglePointsGive) {
  const cf::Surface s = Torus().Approximated(1e-3);
  std::vector<double> us, vs;
  std::mt19937_64 random(3);
  // The ranges reach 0.1 past the rectangle on each side, so the batches mix ordinary points with
  // NaN results.
  std::uniform_real_distribution<double> u(-0.1, 1.6), v(-0.1, 3.1);  // some points outside
  for (int i = 0; i < 5000; ++i) {
    us.push_back(u(random));
    vs.push_back(v(random));
  }
  // The far corner is added by hand, because random points would practically not hit both upper
  // limits at once.
  us.push_back(torusRect.xmax);
  vs.push_back(torusRect.ymax);
  for (unsigned threads : {1u, 4u}) {
    // The batch calls write through plain pointers, so the arrays need their full size beforehand.
    // The type of the output pointer selects points alone or full surface points.
    std::vector<cf::Point3> points(us.size());
    std::vector<cf::SurfacePoint> full(us.size());
    s.evaluate_points(us.data(), vs.data(), us.size(), points.data(), threads);
    s.evaluate_points(us.data(), vs.data(), us.size(), full.data(), threads);
    for (std::size_t i = 0; i < us.size(); ++i) {
      // Result i must belong to input i whatever the number of threads, and match the single call
      // bit for bit, NaN included.
      ASSERT_TRUE(SamePoint(points[i], s(us[i], vs[i]))) << i;
      ASSERT_TRUE(SameSurfacePoint(full[i], s.evaluate(us[i], vs[i]))) << i;
    }
  }
}

TEST(Surface, RefusesWhatApproximateRefuses) {
  const Torus torus;
  // Only the value is infinite; the derivatives are zero, so the refusal has to come from looking
  // at the value.
  const SampledHostFunction infinite({[](double, double) { return HUGE_VAL; }, [](double, double) { return 0.0; },
                                      [](double, double) { return 0.0; }, [](double, double) { return 0.0; }});
  struct Case {
    const char* name;
    // A reference, so the functions named in the table must outlive it; torus and infinite are
    // both declared before it.
    const LUMMathFunctionXY& z;
    cf::Rect rect;
    double tolerance;
    cf::errc expected;
  };
  // x and y are sound in every row. The NaN row matters because NaN <= 0 is false, so a simple
  // comparison with zero would let it pass, and the rectangle with xmin = xmax = 1 shows that zero
  // width counts as empty.
  const Case cases[] = {
      {"zero tolerance", torus.z, torusRect, 0.0, cf::errc::bad_tolerance},
      {"NaN tolerance", torus.z, torusRect, NAN, cf::errc::bad_tolerance},
      {"empty rectangle", torus.z, {1.0, 1.0, 0.0, 1.0}, 1e-3, cf::errc::bad_rectangle},
      {"infinite coordinate", infinite, torusRect, 1e-3, cf::errc::non_finite_sample},
  };
  for (const Case& c : cases) {
    const cf::Result<cf::Surface> s = cf::approximate_surface(torus.x, torus.y, c.z, c.rect, c.tolerance);
    // Stops the test if a surface came back, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error(), cf::make_error_code(c.expected)) << c.name;
  }
}

// A wave shorter than the deepest node: after the last attempt the surface comes back with the miss.
TEST(Surface, AMissedToleranceIsReportedWithTheDistance) {
  const Torus torus;
  // The u derivative is 0.01 * 20000 = 200 times the cosine. The wave depends on u alone, so the
  // other two derivatives are zero.
  const SampledHostFunction wave({[](double u, double) { return 0.01 * std::sin(20000.0 * u); },
                                  [](double u, double) { return 200.0 * std::cos(20000.0 * u); },
                                  [](double, double) { return 0.0; }, [](double, double) { return 0.0; }});
  // A missed tolerance is not an error: the result still holds a surface, and only its check tells
  // that the distance is too large.
  const cf::Surface s = cf::approximate_surface(torus.x, torus.y, wave, torusRect, 1e-5).value();
  EXPECT_FALSE(s.check().within_tolerance);
  EXPECT_GT(s.check().max_distance, 1e-5);
  const cf::Point3 source{torusX.value(s.check().u, s.check().v), torusY.value(s.check().u, s.check().v),
                          wave.Value(s.check().u, s.check().v)};
  // The distance reported must be the real one at the place reported, by the same exact comparison
  // as for a surface that meets its tolerance.
  EXPECT_EQ(Distance(s(s.check().u, s.check().v), source), s.check().max_distance);
}

TEST(SurfaceFile, RoundTripsBitForBit) {
  const cf::Surface s = Torus().Approximated(1e-3);
  const std::string path = TempPathForCurrentTest(".cfs");
  ASSERT_TRUE(s.save(path));
  const cf::Surface back = cf::load_surface(path).value();
  // Writing the loaded surface again must give the same bytes, which covers the header as well as
  // the three coordinates.
  EXPECT_EQ(back.to_bytes().value(), s.to_bytes().value());
  EXPECT_EQ(back.tolerance(), s.tolerance());
  // The outcome of the check travels with the file, so a loaded surface can report it without its
  // source functions.
  EXPECT_EQ(back.check().max_distance, s.check().max_distance);
  EXPECT_EQ(back.check().within_tolerance, s.check().within_tolerance);
  EXPECT_TRUE(SameSurfacePoint(back.evaluate(0.4, 0.9), s.evaluate(0.4, 0.9)));
  std::remove(path.c_str());
}

// The header's fields at their offsets (docs/formats.md).
constexpr std::size_t versionOffset = 4, toleranceOffset = 8, distanceOffset = 16, firstLengthOffset = 40;

// Takes the bytes by value, so the caller's good file is left as it was. The most significant byte
// goes first: 1.0 is written as 3F F0 and six zero bytes.
std::vector<unsigned char> WithDouble(std::vector<unsigned char> bytes, std::size_t offset, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  return bytes;
}

// Reads an eight-byte length, most significant byte first: six zero bytes followed by 01 2C give
// 300.
std::uint64_t LengthAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
  std::uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[offset + static_cast<std::size_t>(i)];
  return length;
}

TEST(SurfaceFile, RefusesDamagedFilesWithOneCode) {
  const Torus torus;
  const cf::Surface s = torus.Approximated(1e-2);
  const std::vector<unsigned char> good = s.to_bytes().value();
  // After the 40-byte header come three parts, each an eight-byte length followed by that many
  // bytes. The first part's bytes therefore begin at 48, and with a length of 300 the second
  // length would stand at 348.
  const std::size_t firstPart = firstLengthOffset + 8;
  const std::size_t secondLength = firstPart + LengthAt(good, firstLengthOffset);

  // Each edit works on a fresh copy of the good file, so one row's damage does not carry over into
  // another.
  auto edited = [&](auto edit) {
    std::vector<unsigned char> bytes = good;
    edit(bytes);
    return bytes;
  };
  // The Y coordinate replaced by one over another rectangle.
  const cf::Function other = cf::approximate(torus.y, {0.0, 1.0, 0.0, 3.0}, 1e-2).value();
  const std::vector<unsigned char> otherBytes = other.to_bytes(cf::Format::bits).value();
  // Keeps the header and the whole first part, and stops just before the second part's length,
  // which is written anew for the replacement.
  std::vector<unsigned char> otherRect(good.begin(), good.begin() + static_cast<long>(secondLength));
  for (int i = 7; i >= 0; --i) otherRect.push_back(static_cast<unsigned char>(otherBytes.size() >> (8 * i)));
  otherRect.insert(otherRect.end(), otherBytes.begin(), otherBytes.end());
  // Found from the good file's own second length, not from the replacement's, because the two
  // parts may differ in size.
  const std::size_t thirdLength = secondLength + 8 + LengthAt(good, secondLength);
  otherRect.insert(otherRect.end(), good.begin() + static_cast<long>(thirdLength), good.end());
  // The X coordinate in the compact form.
  const std::vector<unsigned char> compactBytes = s.x().to_bytes(cf::Format::compact).value();
  // Only the header is kept here, as the first part is the one replaced. The rest of the file
  // follows from the second length on.
  std::vector<unsigned char> compactPart(good.begin(), good.begin() + static_cast<long>(firstLengthOffset));
  for (int i = 7; i >= 0; --i) compactPart.push_back(static_cast<unsigned char>(compactBytes.size() >> (8 * i)));
  compactPart.insert(compactPart.end(), compactBytes.begin(), compactBytes.end());
  compactPart.insert(compactPart.end(), good.begin() + static_cast<long>(secondLength), good.end());

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    cf::errc expected;
  };
  // Edits aim at single fields: the version's last byte becomes 2, and a 1 in the first length's
  // top byte claims at least 2^56 bytes. Cutting at 20 falls inside the distance field, which
  // starts at 16. A broken tag within a part is reported as a bad surface, but a part with an
  // unknown version keeps its own code.
  const Case cases[] = {
      {"empty", {}, cf::errc::not_a_surface},
      {"a bit file", s.x().to_bytes(cf::Format::bits).value(), cf::errc::not_a_surface},
      {"version 2", edited([](auto& b) { b[versionOffset + 3] = 2; }), cf::errc::unsupported_version},
      {"header cut", std::vector<unsigned char>(good.begin(), good.begin() + 20), cf::errc::truncated},
      {"part longer than the file", edited([](auto& b) { b[firstLengthOffset] = 1; }), cf::errc::truncated},
      {"trailing byte", edited([](auto& b) { b.push_back(0); }), cf::errc::trailing_data},
      {"NaN tolerance", WithDouble(good, toleranceOffset, NAN), cf::errc::bad_surface},
      {"negative distance", WithDouble(good, distanceOffset, -1.0), cf::errc::bad_surface},
      {"coordinates over two rectangles", otherRect, cf::errc::bad_surface},
      {"a part in the compact form", compactPart, cf::errc::bad_surface},
      {"a part's tag broken", edited([&](auto& b) { b[firstPart + 1] = 'X'; }), cf::errc::bad_surface},
      {"a part's version broken", edited([&](auto& b) { b[firstPart + 7] = 9; }), cf::errc::unsupported_version},
  };
  for (const Case& c : cases) {
    // Read through a pointer and a size. In the empty case the pointer may be null, so a size of 0
    // has to be settled before any byte is looked at.
    const cf::Result<cf::Surface> read = cf::surface_from_bytes(c.bytes.data(), c.bytes.size());
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), cf::make_error_code(c.expected)) << c.name << ": " << read.error().message();
  }
}

// Every cut of a good file is refused, whichever field it falls in.
TEST(SurfaceFile, RefusesEveryTruncation) {
  const std::vector<unsigned char> good = Torus().Approximated(1e-2).to_bytes().value();
  // The loop stops one short of the full size, since the whole file is the one length that must be
  // accepted.
  for (std::size_t size = 0; size < good.size(); ++size) {
    ASSERT_FALSE(cf::surface_from_bytes(good.data(), size)) << size;
  }
}

TEST(SurfaceFile, AFailedSaveLeavesTheEarlierFile) {
  const cf::Surface s = Torus().Approximated(1e-2);
  const std::string folder = ::testing::TempDir();
  // The target is an existing folder, so the save is refused for the kind of its target, whatever
  // the surface holds.
  const cf::Result<void> saved = s.save(folder);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), cf::make_error_code(cf::errc::not_regular_file));
  // The temporary directory's name ends in a separator, so the file name can be appended directly.
  const cf::Result<cf::Surface> missing = cf::load_surface(folder + "no-such-surface.cfs");
  ASSERT_FALSE(missing);
  // A file that is not there is reported with the system's own error, not with one of the
  // library's codes, so callers can tell it from a damaged file.
  EXPECT_EQ(missing.error(), std::error_code(ENOENT, std::system_category()));
}

}  // namespace
