/*
 * Paints a sampled surface and its marks with cairo, hiding what lies behind by painting from far
 * to near. Camera derives its axes and distance from the angles and the bounding box of the
 * points, then supplies projections, depths and the light direction. DrawSurface projects the
 * grid, fits it to the page, sorts quadrilaterals and marks together by depth and paints them in
 * that order. The picture must hold n * n points with n at least 2, because the code reads the
 * first point and divides by n - 1.
 */
#include "SurfacePicture.h"

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

Point3 Minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr Colour surfaceColour{0.45, 0.62, 0.85};
constexpr double ambient = 0.25;
// In units of the page, so marks keep their size whatever their distance from the camera.
constexpr double markRadius = 3.2;
// The camera's distance from the centre of the surface, in units of the surface's radius.
constexpr double cameraDistance = 3.5;

// The view from the azimuth and elevation: a right, up and towards-the-camera direction, and a
// perspective projection onto the plane of the first two.
class Camera {
 public:
  // The points must not be empty. At azimuth 0 and elevation 0 the camera looks from the positive
  // x axis: towards is (1, 0, 0), right is (0, 1, 0) and up is (0, 0, 1).
  Camera(const std::vector<Point3>& points, double azimuthDegrees, double elevationDegrees) {
    const double a = azimuthDegrees * M_PI / 180.0;
    const double e = elevationDegrees * M_PI / 180.0;
    _Towards = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    // Taken from the azimuth alone, so it keeps length 1 even at an elevation of 90 degrees, where
    // a cross product of the z axis and the view direction would vanish.
    _Right = {-std::sin(a), std::cos(a), 0.0};
    _Up = Cross(_Towards, _Right);
    Point3 lo = points.front(), hi = points.front();
    for (const Point3& p : points) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    _Centre = {(lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, (lo.z + hi.z) / 2.0};
    const double radius = std::sqrt(Dot(Minus(hi, lo), Minus(hi, lo))) / 2.0;
    // A surface shrunk to one point has radius 0; using 1 instead keeps Project from dividing zero
    // by zero.
    _Distance = cameraDistance * (radius > 0.0 ? radius : 1.0);
  }

  // Nearer the camera is larger.
  double Depth(const Point3& p) const { return Dot(Minus(p, _Centre), _Towards); }
  // On the picture plane, y upwards.
  std::pair<double, double> Project(const Point3& p) const {
    const Point3 q = Minus(p, _Centre);
    // A grid point is at most one radius from the centre, so the divisor is at least 2.5 radii and
    // cannot reach zero. The scale runs from 3.5 / 4.5, about 0.78, at the far side to 3.5 / 2.5 =
    // 1.4 at the near side.
    const double scale = _Distance / (_Distance - Dot(q, _Towards));
    return {Dot(q, _Right) * scale, Dot(q, _Up) * scale};
  }
  // Light from behind the viewer's upper left shoulder.
  Point3 Light() const {
    Point3 l{_Towards.x + 0.4 * _Up.x - 0.4 * _Right.x, _Towards.y + 0.4 * _Up.y - 0.4 * _Right.y,
             _Towards.z + 0.4 * _Up.z - 0.4 * _Right.z};
    const double length = std::sqrt(Dot(l, l));
    return {l.x / length, l.y / length, l.z / length};
  }

 private:
  Point3 _Towards, _Right, _Up, _Centre;
  double _Distance;
};

struct DepthItem {
  double depth;
  // With n = 3 there are four quadrilaterals, numbered 0 to 3, and the marks start at 4.
  int index;  // a quadrilateral j * (n - 1) + i, or a mark at quadCount + k
};

}  // namespace

void DrawSurface(cairo_t* cr, PictureSize size, const SurfacePicture& picture) {
  DrawPage(cr, size, picture.title);
  const int n = picture.n;
  const Camera camera(picture.points, picture.azimuth, picture.elevation);

  std::vector<std::pair<double, double>> projected;
  projected.reserve(picture.points.size());
  for (const Point3& p : picture.points) projected.push_back(camera.Project(p));
  double xLo = projected.front().first, xHi = xLo, yLo = projected.front().second, yHi = yLo;
  for (const auto& [x, y] : projected) {
    xLo = std::min(xLo, x), xHi = std::max(xHi, x), yLo = std::min(yLo, y), yHi = std::max(yHi, y);
  }
  const double margin = 24.0;
  // The tiny floor here and in the scale keeps a surface seen edge-on from causing a division by
  // zero; the other side then decides the scale.
  const double extent = std::max({xHi - xLo, yHi - yLo, 1e-300});
  // One scale for both directions keeps the proportions. A page of 900 x 700 leaves 852 x 616, so
  // a projection 2 wide and 2 high gets min(426, 308) = 308.
  const double scale = std::min((size.width - 2 * margin) / std::max(xHi - xLo, 1e-300),
                                (size.height - 36.0 - 2 * margin) / std::max(yHi - yLo, 1e-300));
  const double centreX = size.width / 2.0, centreY = 36.0 + (size.height - 36.0) / 2.0;
  // The vertical term is subtracted because y grows upwards on the picture plane but downwards on
  // a cairo page.
  auto device = [&](const std::pair<double, double>& p) {
    return std::pair<double, double>{centreX + (p.first - (xLo + xHi) / 2.0) * scale,
                                     centreY - (p.second - (yLo + yHi) / 2.0) * scale};
  };

  const int quadCount = (n - 1) * (n - 1);
  auto at = [&](int i, int j) { return std::size_t(j) * n + i; };
  std::vector<DepthItem> items;
  items.reserve(quadCount + picture.marks.size());
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      double depth = 0.0;
      // The mean depth of the four corners stands for the whole quadrilateral in the sort.
      for (std::size_t k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}) {
        depth += camera.Depth(picture.points[k]);
      }
      items.push_back({depth / 4.0, j * (n - 1) + i});
    }
  }
  // A mark lies on the surface; a little nearer than its own quadrilaterals keeps it in front of them.
  const double lift = 1e-2 * extent;
  for (std::size_t k = 0; k < picture.marks.size(); ++k) {
    items.push_back({camera.Depth(picture.marks[k].point) + lift, quadCount + int(k)});
  }
  // Ascending depth puts the farthest first. At equal depth the stable sort keeps the order of
  // insertion, so a mark still comes after a quadrilateral.
  std::stable_sort(items.begin(), items.end(),
                   [](const DepthItem& a, const DepthItem& b) { return a.depth < b.depth; });

  const Point3 light = camera.Light();
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const DepthItem& item : items) {
    if (item.index >= quadCount) {
      const SurfacePicture::Mark& mark = picture.marks[item.index - quadCount];
      // Marks are not among the projected grid points, so they are projected here; they also had
      // no part in fitting the picture to the page.
      const auto [x, y] = device(camera.Project(mark.point));
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, markRadius, 0.0, 2.0 * M_PI);
      SetColour(cr, mark.colour);
      // Keeps the path, so that the outline below can be stroked along the same circle.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      cairo_set_line_width(cr, 0.6);
      cairo_stroke(cr);
      continue;
    }
    // Undoes the numbering of DepthItem: with n = 4, index 5 gives i = 2 and j = 1.
    const int i = item.index % (n - 1), j = item.index / (n - 1);
    // Listed around the edge, so the outline does not cross itself and corners 0 and 2, like 1 and
    // 3, are opposite.
    const std::size_t corners[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
    // The cross product of the two diagonals still gives a direction when two neighbouring corners
    // coincide, as where a grid edge shrinks to a point.
    const Point3 normal = Cross(Minus(picture.points[corners[2]], picture.points[corners[0]]),
                                Minus(picture.points[corners[3]], picture.points[corners[1]]));
    // Zero for a quadrilateral without area; it then gets the ambient light only, and the division
    // is skipped.
    const double length = std::sqrt(Dot(normal, normal));
    // Both sides lit alike: the parameters may run either way round.
    const double lambert = length > 0.0 ? std::fabs(Dot(normal, light)) / length : 0.0;
    // Facing the light gives 1, edge-on to it gives 0.25, and a lambert of 0.6 gives 0.25 + 0.75 *
    // 0.6 = 0.7.
    const double shade = ambient + (1.0 - ambient) * lambert;
    for (int k = 0; k < 4; ++k) {
      const auto [x, y] = device(projected[corners[k]]);
      k == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, surfaceColour.red * shade, surfaceColour.green * shade, surfaceColour.blue * shade);
    cairo_fill_preserve(cr);
    // The mesh lines, a little darker, also close the hairline seams between neighbours.
    cairo_set_source_rgb(cr, surfaceColour.red * shade * 0.8, surfaceColour.green * shade * 0.8,
                         surfaceColour.blue * shade * 0.8);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
}

}  // namespace plot
