/*
 * Builds a parametric surface from three scalar functions of (u, v) over one rectangle, and
 * evaluates its points, derivatives, normal and principal curvatures. approximate_surface fits
 * each coordinate, reads it back from its stored form, measures the joint distance on a check grid
 * and fits again more tightly after a miss. Each surface it returns passes through make_surface,
 * which verifies that rectangles, tolerance and check agree. Evaluation at one point and in
 * batches ends in the same curvature computation, which needs the first and second derivatives
 * filled in beforehand.
 */
#include "cf/Surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "LUMCompactDump.h"
#include "LUMKEPOutput.h"
#include "LUMMathFunctionXY.h"
#include "cf/Batch.h"

namespace cf {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr Point3 nanPoint{nan, nan, nan};

using Sources = std::array<const LUMMathFunctionXY*, 3>;

double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point3 Scaled(const Point3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// f approximated to tolerance and read back from its bit form, so that it holds what is stored.
Result<Function> StoredCoordinate(const LUMMathFunctionXY& f, const Rect& rect, double tolerance) {
  const Result<Function> approximated = approximate(f, rect, tolerance);
  if (!approximated) return approximated.error();
  const Result<std::vector<unsigned char>> bytes = approximated->to_bytes(Format::bits);
  if (!bytes) return bytes.error();
  return from_bytes(*bytes);
}

// Stops at the first coordinate that fails and returns its error, so later coordinates are not
// fitted in vain.
Result<std::array<Function, 3>> StoredCoordinates(const Sources& sources, const Rect& rect, double tolerance) {
  Result<Function> x = StoredCoordinate(*sources[0], rect, tolerance);
  if (!x) return x.error();
  Result<Function> y = StoredCoordinate(*sources[1], rect, tolerance);
  if (!y) return y.error();
  Result<Function> z = StoredCoordinate(*sources[2], rect, tolerance);
  if (!z) return z.error();
  return std::array<Function, 3>{*x, *y, *z};
}

// The parameter of grid line i of kCheckSide from low to high, the last one exactly high.
double GridLine(double low, double high, int i) {
  // In floating point low + (high - low) need not equal high, and an overshoot would sample
  // outside the rectangle.
  if (i == kCheckSide - 1) return high;
  // Divided as doubles: an integer quotient would be 0 for each line before the last.
  return low + (high - low) * (static_cast<double>(i) / (kCheckSide - 1));
}

// The largest distance between the coordinates and their sources on the check grid, or
// errc::non_finite_sample where a source is not finite.
Result<SurfaceCheck> MeasureDistance(const std::array<Function, 3>& coordinates, const Sources& sources,
                                     const Rect& rect, double tolerance) {
  // Starting at the lower corner with distance 0 leaves an exact fit with a location inside the
  // rectangle, as make_surface requires.
  SurfaceCheck check{0.0, rect.xmin, rect.ymin, true};
  for (int i = 0; i < kCheckSide; ++i) {
    const double u = GridLine(rect.xmin, rect.xmax, i);
    for (int j = 0; j < kCheckSide; ++j) {
      const double v = GridLine(rect.ymin, rect.ymax, j);
      double squared = 0.0;
      for (std::size_t k = 0; k < 3; ++k) {
        const double source = sources[k]->Eval(u, v);
        if (!std::isfinite(source)) return errc::non_finite_sample;
        const double difference = coordinates[k](u, v) - source;
        squared += difference * difference;
      }
      const double distance = std::sqrt(squared);
      // Strictly greater, so among equal distances the first one scanned stays, with u in the
      // outer loop. The flag set here is provisional until the scan ends.
      if (distance > check.max_distance) check = {distance, u, v, true};
    }
  }
  check.within_tolerance = check.max_distance <= tolerance;
  return check;
}

// Gathers entry i of each column into p. The six columns of a coordinate must come in the order of
// outputs below: value, du, dv, duu, duv, dvv.
void SetPointAndDerivatives(SurfacePoint& p, const std::array<const double*, 6>& x,
                            const std::array<const double*, 6>& y, const std::array<const double*, 6>& z,
                            std::size_t i) {
  Point3* const outputs[6] = {&p.point, &p.du, &p.dv, &p.duu, &p.duv, &p.dvv};
  for (std::size_t k = 0; k < 6; ++k) *outputs[k] = {x[k][i], y[k][i], z[k][i]};
  set_normal_and_curvatures(p);
}

}  // namespace

// Derives the normal and curvatures from the two fundamental forms; du to dvv must already be set.
// With du = (1,0,0), dv = (0,1,0), duu = (0,0,2) and the others zero, the normal is (0,0,1), mean
// is 1 and gauss is 0, so k1 = 2 and k2 = 0.
void set_normal_and_curvatures(SurfacePoint& p) noexcept {
  const Point3 cross = Cross(p.du, p.dv);
  const double area = std::sqrt(Dot(cross, cross));
  // du and dv parallel, or one vanishing beside the other (a pole): the normal's direction is noise.
  const double degenerate = 1e-12 * (Dot(p.du, p.du) + Dot(p.dv, p.dv));
  // The negated comparison also catches a NaN area, and two zero derivatives, where 0 > 0 fails.
  // With perpendicular du of length 1 and dv of length 1e-13, area is 1e-13 against a threshold of
  // about 1e-12, so the results become NaN.
  if (!(area > degenerate) || !std::isfinite(area)) {
    p.normal = nanPoint;
    p.k1 = p.k2 = nan;
    return;
  }
  // Swapping u and v would flip this normal, and with it the signs of the curvatures.
  p.normal = Scaled(cross, 1.0 / area);
  const double e = Dot(p.du, p.du), f = Dot(p.du, p.dv), g = Dot(p.dv, p.dv);
  const double l = Dot(p.duu, p.normal), m = Dot(p.duv, p.normal), n = Dot(p.dvv, p.normal);
  const double determinant = area * area;  // e g - f^2 without its cancellation
  const double mean = (e * n - 2.0 * f * m + g * l) / (2.0 * determinant);
  const double gauss = (l * n - m * m) / determinant;
  // Rounding can leave the discriminant slightly below 0 at an umbilic.
  const double spread = std::sqrt(std::max(0.0, mean * mean - gauss));
  // The two roots of k^2 - 2 mean k + gauss = 0; spread is not negative, so k1 is at least k2.
  p.k1 = mean + spread;
  p.k2 = mean - spread;
}

std::size_t Surface::node_count() const noexcept { return x().node_count() + y().node_count() + z().node_count(); }

Point3 Surface::operator()(double u, double v) const noexcept { return {x()(u, v), y()(u, v), z()(u, v)}; }

SurfacePoint Surface::evaluate(double u, double v) const noexcept {
  const Jet jx = x().jet(u, v), jy = y().jet(u, v), jz = z().jet(u, v);
  SurfacePoint p{};
  p.point = {jx.value, jy.value, jz.value};
  p.du = {jx.dx, jy.dx, jz.dx};
  p.dv = {jx.dy, jy.dy, jz.dy};
  p.duu = {jx.dxx, jy.dxx, jz.dxx};
  p.duv = {jx.dxy, jy.dxy, jz.dxy};
  p.dvv = {jx.dyy, jy.dyy, jz.dyy};
  set_normal_and_curvatures(p);
  return p;
}

void Surface::evaluate_points(const double* us, const double* vs, std::size_t count, Point3* out,
                              unsigned threads) const {
  // One block per coordinate: count x values, then the y values, then the z values. They are
  // interleaved into out only after all three evaluations.
  std::vector<double> values(3 * count);
  for (std::size_t k = 0; k < 3; ++k) {
    OutputArrays arrays{};
    arrays[static_cast<std::size_t>(Derivative::value)] = values.data() + k * count;
    cf::evaluate_points(coordinate(static_cast<int>(k)), us, vs, count, arrays, threads);
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = {values[i], values[count + i], values[2 * count + i]};
}

void Surface::evaluate_points(const double* us, const double* vs, std::size_t count, SurfacePoint* out,
                              unsigned threads) const {
  // Must stay in the order that SetPointAndDerivatives expects, because columns are matched by
  // position alone.
  constexpr Derivative outputs[6] = {Derivative::value, Derivative::dx,  Derivative::dy,
                                     Derivative::dxx,   Derivative::dxy, Derivative::dyy};
  std::vector<double> values(18 * count);
  std::array<std::array<const double*, 6>, 3> columns{};
  for (std::size_t k = 0; k < 3; ++k) {
    OutputArrays arrays{};
    for (std::size_t d = 0; d < 6; ++d) {
      // Each coordinate owns six consecutive columns of count values: dxx of y has k = 1 and d =
      // 3, so it starts at 9 * count.
      double* column = values.data() + (6 * k + d) * count;
      arrays[static_cast<std::size_t>(outputs[d])] = column;
      columns[k][d] = column;
    }
    cf::evaluate_points(coordinate(static_cast<int>(k)), us, vs, count, arrays, threads);
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = SurfacePoint{};
    SetPointAndDerivatives(out[i], columns[0], columns[1], columns[2], i);
  }
}

void Surface::dump(std::ostream& out) const {
  LUMKEPOutput output(out);
  // The dump only reads the roots; its constructor takes them as the fixed interface declares them.
  LUMCompactDump walk(const_cast<LUMCompactFunctionImp*>(&x().root()), const_cast<LUMCompactFunctionImp*>(&y().root()),
                      const_cast<LUMCompactFunctionImp*>(&z().root()), output);
  walk.Run();
}

// The gate for fitted surfaces and for those read from a file. A surface that missed its tolerance
// is accepted as long as its check says so.
Result<Surface> make_surface(std::array<Function, 3> coordinates, double tolerance, const SurfaceCheck& check) {
  const Rect r = coordinates[0].rect();
  for (const Function& f : coordinates) {
    const Rect s = f.rect();
    // Compared exactly, without slack, since one (u, v) is passed to all three coordinates.
    if (s.xmin != r.xmin || s.xmax != r.xmax || s.ymin != r.ymin || s.ymax != r.ymax) return errc::bad_surface;
  }
  // Written as a negated conjunction so that NaN is refused along with infinity, zero and negative
  // values.
  if (!(std::isfinite(tolerance) && tolerance > 0.0)) return errc::bad_surface;
  if (!(std::isfinite(check.max_distance) && check.max_distance >= 0.0) || !r.contains(check.u, check.v)) {
    return errc::bad_surface;
  }
  // The flag repeats what the two numbers say, so a contradiction is refused: a distance of 0.02
  // against a tolerance of 0.01 cannot be marked as within it.
  if (check.within_tolerance != (check.max_distance <= tolerance)) return errc::bad_surface;
  return Surface(std::move(coordinates), tolerance, check);
}

// Success does not mean that the tolerance was met: after the last attempt the surface is returned
// with its miss, and callers must look at within_tolerance in its check.
Result<Surface> approximate_surface(const LUMMathFunctionXY& x, const LUMMathFunctionXY& y, const LUMMathFunctionXY& z,
                                    const Rect& rect, double tolerance) {
  const Sources sources{&x, &y, &z};
  // Three coordinate errors within tolerance / sqrt(3) are within tolerance in distance.
  double coordinateTolerance = tolerance / std::sqrt(3.0);
  // A placeholder that the first completed attempt overwrites.
  Result<Surface> best = errc::bad_tolerance;
  for (int attempt = 1; attempt <= kSurfaceAttempts; ++attempt) {
    Result<std::array<Function, 3>> coordinates = StoredCoordinates(sources, rect, coordinateTolerance);
    // A retry that cannot be built (its coefficients too many quanta) leaves the last surface and its miss.
    if (!coordinates) return attempt == 1 ? Result<Surface>(coordinates.error()) : best;
    // Measured against the full tolerance, not the tightened coordinateTolerance, which only
    // steers the fit.
    const Result<SurfaceCheck> check = MeasureDistance(*coordinates, sources, rect, tolerance);
    if (!check) return check.error();
    best = make_surface(std::move(*coordinates), tolerance, *check);
    if (check->within_tolerance) break;
    // Aim below the bound by the factor it was missed by, at least halving.
    coordinateTolerance *= std::min(0.5, 0.8 * tolerance / check->max_distance);
  }
  return best;
}

}  // namespace cf
