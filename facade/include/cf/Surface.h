#pragma once

// A parametric surface (X, Y, Z)(u, v) as one object: three compact functions over one (u, v)
// rectangle, approximated together to a bound on the 3-D distance from their source.
//
//   cf::Result<cf::Surface> s = cf::approximate_surface(fx, fy, fz, {0, 1, 0, 1}, 1e-3);
//   if (!s) return report(s.error().message());
//   cf::SurfacePoint p = s->evaluate(0.3, 0.4);   // point, derivatives, normal, curvatures
//   cf::Result<void> saved = s->save("s.cfs");
//
// Tolerance. Each coordinate is approximated to tolerance / sqrt(3), so that three coordinate errors
// within it are within tolerance in distance; each coordinate is then kept in its stored form (whole
// quanta), so that what is saved is what was checked. The distance between the stored surface and
// its source is measured on a grid of kCheckSide x kCheckSide parameter points; while it exceeds the
// tolerance, the coordinates are approximated again to a smaller tolerance, at most
// kSurfaceAttempts times in all. The last measurement is the surface's check(): a surface that still
// misses its tolerance is returned with check().within_tolerance false, for the caller to report.
//
// Threads: as cf::Function. A cf::Surface is an immutable value whose copies share the trees.

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "cf/Export.h"
#include "cf/Function.h"
#include "cf/Result.h"

class LUMMathFunctionXY;

namespace cf {

struct Point3 {
  double x;
  double y;
  double z;
};

// What a surface gives at one parameter point, all from the three coordinates' jets.
struct SurfacePoint {
  Point3 point;
  Point3 du, dv;         // first derivatives in u and v
  Point3 duu, duv, dvv;  // second derivatives
  // The unit normal du x dv / |du x dv|; NaN where |du x dv| <= 1e-12 (|du|^2 + |dv|^2): du and dv
  // parallel, or one vanishing beside the other (a pole).
  Point3 normal;
  // The principal curvatures along the normal (positive where the surface bends towards it),
  // k1 >= k2; NaN where the normal is. Computed in double from the fundamental forms: about 1e-14
  // relative to the larger |k| at points away from umbilics, where the two meet and their
  // difference keeps only about half the digits.
  double k1, k2;
};

// The distance check of a surface against its source.
struct SurfaceCheck {
  double max_distance;    // the largest 3-D distance found on the grid
  double u, v;            // where it was found
  bool within_tolerance;  // max_distance <= the surface's tolerance
};

// The check grid's points per side and the most approximations of the three coordinates. The grid
// divides each side into 300 steps, so that most of its points lie off the dyadic lines where the
// nodes sit and the terms interpolate their source exactly.
inline constexpr int kCheckSide = 301;
inline constexpr int kSurfaceAttempts = 4;

class CF_EXPORT Surface {
 public:
  // X, Y and Z as compact functions over rect(); coordinate(0..2) is the same.
  const Function& x() const noexcept { return coordinates_[0]; }
  const Function& y() const noexcept { return coordinates_[1]; }
  const Function& z() const noexcept { return coordinates_[2]; }
  const Function& coordinate(int i) const noexcept { return coordinates_[static_cast<std::size_t>(i)]; }

  Rect rect() const noexcept { return coordinates_[0].rect(); }
  // The bound on the 3-D distance from the source that the surface was approximated to.
  double tolerance() const noexcept { return tolerance_; }
  const SurfaceCheck& check() const noexcept { return check_; }
  // The nodes of the three trees together.
  std::size_t node_count() const noexcept;

  // The point at (u, v): NaN coordinates outside the rectangle.
  Point3 operator()(double u, double v) const noexcept;
  SurfacePoint evaluate(double u, double v) const noexcept;
  // The same for the points (us[i], vs[i]), i < count, on up to `threads` threads (0: one per core),
  // bit for bit what the single-point forms give. Throws std::bad_alloc when working memory fails.
  void evaluate_points(const double* us, const double* vs, std::size_t count, Point3* out, unsigned threads = 0) const;
  void evaluate_points(const double* us, const double* vs, std::size_t count, SurfacePoint* out,
                       unsigned threads = 0) const;

  // The diagnostic dump of the three trees (LUMCompactDump), the same text as `compactfn dump` of
  // the three coordinates.
  void dump(std::ostream& out) const;

  // The surface file (docs/formats.md): replaced as a whole ("-" writes to the standard output).
  Result<void> save(const std::string& path) const;
  Result<std::vector<unsigned char>> to_bytes() const;

 private:
  friend Result<Surface> make_surface(std::array<Function, 3> coordinates, double tolerance, const SurfaceCheck& check);
  Surface(std::array<Function, 3> coordinates, double tolerance, const SurfaceCheck& check)
      : coordinates_(std::move(coordinates)), tolerance_(tolerance), check_(check) {}

  std::array<Function, 3> coordinates_;
  double tolerance_;
  SurfaceCheck check_;
};

// Approximates (x, y, z) on rect to within tolerance in 3-D distance, as described above. Refused as
// cf::approximate refuses; an exception thrown by a coordinate function reaches the caller.
CF_EXPORT Result<Surface> approximate_surface(const LUMMathFunctionXY& x, const LUMMathFunctionXY& y,
                                              const LUMMathFunctionXY& z, const Rect& rect, double tolerance);
// A surface of three functions already made, with the tolerance and check they were made to: refused
// (errc::bad_surface) unless the three share one rectangle and the tolerance is finite and above 0.
CF_EXPORT Result<Surface> make_surface(std::array<Function, 3> coordinates, double tolerance,
                                       const SurfaceCheck& check);
// Reads a surface file ("-" for the standard input).
CF_EXPORT Result<Surface> load_surface(const std::string& path);
CF_EXPORT Result<Surface> surface_from_bytes(const unsigned char* data, std::size_t size);

// The normal and principal curvatures of a surface from its first and second derivatives.
CF_EXPORT void set_normal_and_curvatures(SurfacePoint& point) noexcept;

}  // namespace cf
