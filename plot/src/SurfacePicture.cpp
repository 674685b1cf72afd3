#include "SurfacePicture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace cf::plot {

namespace {

Point3 Minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double ambient = 0.35;
constexpr double markEms = 0.3;
// The camera's distance from the centre of the box, in units of the box's radius.
constexpr double cameraDistance = 3.5;
// Heights not in the unit of x and y take this much of the box's larger side.
constexpr double heightShare = 0.6;
// Room around the projected box for the ticks' labels and the axes' names, in ems.
constexpr double axisRoomEms = 2.6;

const Colour ink{0.15, 0.15, 0.15};

// The box of the points and the scale that brings each axis to the drawn box, centred at 0.
class Box {
 public:
  Box(const SurfacePicture& picture, Aspect aspect) {
    lo = hi = picture.points.front();
    for (const Point3& p : picture.points) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Point3 size = Minus(hi, lo);
    auto reciprocal = [](double side) { return side > 0.0 ? 1.0 / side : 0.0; };
    if (picture.sameUnits) {
      const double s = reciprocal(std::max({size.x, size.y, size.z}));
      scale_ = {s, s, s};
    } else {
      const double s = reciprocal(std::max(size.x, size.y));
      scale_ = aspect == Aspect::equal ? Point3{s, s, 0.0} : Point3{reciprocal(size.x), reciprocal(size.y), 0.0};
      scale_.z = heightShare * reciprocal(size.z);
    }
  }

  // The point in the drawn box.
  Point3 Drawn(const Point3& p) const {
    return {(p.x - (lo.x + hi.x) / 2.0) * scale_.x, (p.y - (lo.y + hi.y) / 2.0) * scale_.y,
            (p.z - (lo.z + hi.z) / 2.0) * scale_.z};
  }
  double Radius() const {
    const Point3 corner = Drawn(hi);
    return std::max(std::sqrt(Dot(corner, corner)), 1e-9);
  }

  Point3 lo, hi;

 private:
  Point3 scale_;
};

// The view from the azimuth and elevation: a right, up and towards-the-camera direction, and a
// perspective projection onto the plane of the first two.
class Camera {
 public:
  Camera(double radius, double azimuthDegrees, double elevationDegrees) {
    const double a = azimuthDegrees * M_PI / 180.0;
    const double e = elevationDegrees * M_PI / 180.0;
    towards_ = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    right_ = {-std::sin(a), std::cos(a), 0.0};
    up_ = Cross(towards_, right_);
    distance_ = cameraDistance * radius;
  }

  // Nearer the camera is larger.
  double Depth(const Point3& p) const { return Dot(p, towards_); }
  // On the picture plane, y upwards.
  std::pair<double, double> Project(const Point3& p) const {
    const double scale = distance_ / (distance_ - Dot(p, towards_));
    return {Dot(p, right_) * scale, Dot(p, up_) * scale};
  }
  // Light from behind the viewer's upper left shoulder.
  Point3 Light() const {
    Point3 l{towards_.x + 0.4 * up_.x - 0.4 * right_.x, towards_.y + 0.4 * up_.y - 0.4 * right_.y,
             towards_.z + 0.4 * up_.z - 0.4 * right_.z};
    const double length = std::sqrt(Dot(l, l));
    return {l.x / length, l.y / length, l.z / length};
  }

 private:
  Point3 towards_, right_, up_;
  double distance_;
};

// From the picture plane to the page: the projected box fitted into a frame.
class Placement {
 public:
  Placement(const std::vector<std::pair<double, double>>& projected, const Frame& frame) {
    double xLo = projected.front().first, xHi = xLo, yLo = projected.front().second, yHi = yLo;
    for (const auto& [x, y] : projected) {
      xLo = std::min(xLo, x), xHi = std::max(xHi, x), yLo = std::min(yLo, y), yHi = std::max(yHi, y);
    }
    scale_ = std::min(frame.width / std::max(xHi - xLo, 1e-300), frame.height / std::max(yHi - yLo, 1e-300));
    height_ = (yHi - yLo) * scale_;
    middle_ = {(xLo + xHi) / 2.0, (yLo + yHi) / 2.0};
    centre_ = {frame.left + frame.width / 2.0, frame.top + frame.height / 2.0};
  }
  // The height the projection takes on the page.
  double Height() const { return height_; }
  std::pair<double, double> operator()(const std::pair<double, double>& p) const {
    return {centre_.first + (p.first - middle_.first) * scale_, centre_.second - (p.second - middle_.second) * scale_};
  }

 private:
  double scale_, height_;
  std::pair<double, double> middle_, centre_;
};

struct DepthItem {
  double depth;
  int index;  // a quadrilateral j * (n - 1) + i, or a mark at quadCount + k
};

// One axis along an edge of the box: the edge's two ends in data units, and which coordinate runs.
struct AxisEdge {
  Point3 from, to;
  int coordinate;  // 0 x, 1 y, 2 z
};

double Coordinate(const Point3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }
Point3 With(Point3 p, int k, double value) {
  (k == 0 ? p.x : k == 1 ? p.y : p.z) = value;
  return p;
}

// Of the box's four edges along the coordinate (at its floor for x and y), the one drawn lowest on
// the page for x and y, leftmost for z: a front edge, outside the surface's view.
AxisEdge FrontEdge(const Box& box, int coordinate,
                   const std::function<std::pair<double, double>(const Point3&)>& page) {
  AxisEdge best{};
  double bestScore = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    Point3 from = box.lo;
    const int a = coordinate == 0 ? 1 : 0, b = coordinate == 2 ? 1 : 2;
    from = With(from, a, corner & 1 ? Coordinate(box.hi, a) : Coordinate(box.lo, a));
    if (coordinate == 2)
      from = With(from, b, corner & 2 ? Coordinate(box.hi, b) : Coordinate(box.lo, b));
    else if (corner & 2)
      continue;  // x and y axes lie on the floor of the box
    const Point3 to = With(from, coordinate, Coordinate(box.hi, coordinate));
    const Point3 middle{(from.x + to.x) / 2.0, (from.y + to.y) / 2.0, (from.z + to.z) / 2.0};
    const auto [x, y] = page(middle);
    const double score = coordinate == 2 ? -x : y;
    if (score > bestScore) bestScore = score, best = {from, to, coordinate};
  }
  return best;
}

// Whether a label's box meets any of the boxes drawn; if not, it joins them.
bool Overlaps(std::vector<Frame>& drawn, const Frame& box) {
  for (const Frame& d : drawn) {
    if (box.left < d.left + d.width && d.left < box.left + box.width && box.top < d.top + d.height &&
        d.top < box.top + box.height) {
      return true;
    }
  }
  drawn.push_back(box);
  return false;
}

// The box of text anchored as DrawText anchors it.
Frame TextBox(cairo_t* cr, const Page& page, const std::string& text, double x, double y, double xAlign,
              double yAlign) {
  const double width = TextWidth(cr, text), height = page.fontSize;
  return {x - xAlign * width, y - yAlign * height, width, height};
}

void DrawAxis(cairo_t* cr, const Page& page, const AxisEdge& edge, const std::string& name,
              std::pair<double, double> centre, const std::function<std::pair<double, double>(const Point3&)>& onPage,
              std::vector<Frame>& labels) {
  const double em = page.fontSize;
  const auto [x0, y0] = onPage(edge.from);
  const auto [x1, y1] = onPage(edge.to);
  // Ticks point away from the box's centre on the page.
  double ox = (x0 + x1) / 2.0 - centre.first, oy = (y0 + y1) / 2.0 - centre.second;
  const double length = std::hypot(ox, oy);
  if (length > 0.0) ox /= length, oy /= length;
  SetColour(cr, ink);
  cairo_set_line_width(cr, 0.08 * em);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  const double lo = Coordinate(edge.from, edge.coordinate), hi = Coordinate(edge.to, edge.coordinate);
  // About one tick per three ems of the edge as drawn, and three at least.
  const std::vector<double> ticks = RoundTicks(lo, hi, std::max(3, int(std::hypot(x1 - x0, y1 - y0) / (3.0 * em))));
  const std::vector<std::string> tickLabels = TickLabels(ticks);
  UseFont(cr, page, 0.9);
  double widest = 0.0;
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const auto [x, y] = onPage(With(edge.from, edge.coordinate, ticks[k]));
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + ox * TickLength(page), y + oy * TickLength(page));
    const double at = TickLength(page) + 0.25 * em;
    const double lx = x + ox * at, ly = y + oy * at, xAlign = 0.5 - 0.5 * ox, yAlign = 0.5 - 0.5 * oy;
    // A label that would touch one already drawn (at a corner two axes share) is left out.
    if (Overlaps(labels, TextBox(cr, page, tickLabels[k], lx, ly, xAlign, yAlign))) continue;
    DrawText(cr, tickLabels[k], lx, ly, xAlign, yAlign);
    widest = std::max(widest, TextWidth(cr, tickLabels[k]));
  }
  cairo_stroke(cr);
  UseFont(cr, page);
  const double away = TickLength(page) + 0.5 * em + std::fabs(ox) * widest + std::fabs(oy) * em;
  const double nx = (x0 + x1) / 2.0 + ox * away, ny = (y0 + y1) / 2.0 + oy * away;
  labels.push_back(TextBox(cr, page, name, nx, ny, 0.5 - 0.5 * ox, 0.5 - 0.5 * oy));
  DrawText(cr, name, nx, ny, 0.5 - 0.5 * ox, 0.5 - 0.5 * oy);
}

// The frame of the drawing: the page below the title, less the colour bar and the room of the axes'
// labels.
// The bar of what colours the surface: its heights, or the colours given.
ColourBar ColoursBar(const SurfacePicture& picture, const Box& box) {
  if (picture.colours.empty()) return LinearBar(box.lo.z, box.hi.z, picture.caption);
  const auto [lowest, highest] = std::minmax_element(picture.colours.begin(), picture.colours.end());
  return LinearBar(*lowest, *highest, picture.caption);
}

Frame SurfaceFrame(cairo_t* cr, const Page& page, const ColourBar& bar) {
  const double em = page.fontSize;
  const double top = TitleHeight(cr, page) + axisRoomEms * em * 0.5;
  const double room = axisRoomEms * em;
  return {PageMargin(page) + room, top,
          std::max(1.0, page.width - 2 * PageMargin(page) - 2 * room - ColourBarWidth(cr, page, bar)),
          std::max(1.0, page.height - top - PageMargin(page) - room)};
}

// The eight corners of the box, projected.
std::vector<std::pair<double, double>> ProjectedCorners(const Box& box, const Camera& camera) {
  std::vector<std::pair<double, double>> corners;
  for (int k = 0; k < 8; ++k) {
    corners.push_back(camera.Project(
        box.Drawn({k & 1 ? box.hi.x : box.lo.x, k & 2 ? box.hi.y : box.lo.y, k & 4 ? box.hi.z : box.lo.z})));
  }
  return corners;
}

}  // namespace

Page FitToSurface(const Page& page, const SurfacePicture& picture) {
  if (!page.fitHeight) return page;
  const Box box(picture, page.aspect);
  const Camera camera(box.Radius(), picture.azimuth, picture.elevation);
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  const Frame frame = SurfaceFrame(cr, page, ColoursBar(picture, box));
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  // The drawing is centred in its frame: what it leaves above and below is spare.
  Page fitted = page;
  fitted.height =
      std::max(smallestHeight, page.height - (frame.height - Placement(ProjectedCorners(box, camera), frame).Height()));
  return fitted;
}

void DrawSurface(cairo_t* cr, const Page& page, const SurfacePicture& picture) {
  DrawPage(cr, page);
  const int n = picture.n;
  const Box box(picture, page.aspect);
  const Camera camera(box.Radius(), picture.azimuth, picture.elevation);
  const ColourBar bar = ColoursBar(picture, box);

  const double em = page.fontSize;
  const double room = axisRoomEms * em;
  const Frame frame = SurfaceFrame(cr, page, bar);

  std::vector<std::pair<double, double>> projected;
  projected.reserve(picture.points.size());
  for (const Point3& p : picture.points) projected.push_back(camera.Project(box.Drawn(p)));
  const std::vector<std::pair<double, double>> corners = ProjectedCorners(box, camera);
  const Placement place(corners, frame);
  auto onPage = [&](const Point3& p) { return place(camera.Project(box.Drawn(p))); };

  const int quadCount = (n - 1) * (n - 1);
  auto at = [&](int i, int j) { return std::size_t(j) * n + i; };
  std::vector<DepthItem> items;
  items.reserve(quadCount + picture.marks.size());
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      double depth = 0.0;
      for (std::size_t k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}) {
        depth += camera.Depth(box.Drawn(picture.points[k]));
      }
      items.push_back({depth / 4.0, j * (n - 1) + i});
    }
  }
  // A mark lies on the surface; a little nearer than its own quadrilaterals keeps it in front of them.
  const double lift = 1e-2 * box.Radius();
  for (std::size_t k = 0; k < picture.marks.size(); ++k) {
    items.push_back({camera.Depth(box.Drawn(picture.marks[k].point)) + lift, quadCount + int(k)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const DepthItem& a, const DepthItem& b) { return a.depth < b.depth; });

  const Point3 light = camera.Light();
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const DepthItem& item : items) {
    if (item.index >= quadCount) {
      const SurfacePicture::Mark& mark = picture.marks[item.index - quadCount];
      const auto [x, y] = onPage(mark.point);
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, markEms * em, 0.0, 2.0 * M_PI);
      SetColour(cr, mark.colour);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      cairo_set_line_width(cr, 0.05 * em);
      cairo_stroke(cr);
      continue;
    }
    const int i = item.index % (n - 1), j = item.index / (n - 1);
    const std::size_t quad[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
    const Point3 normal = Cross(Minus(box.Drawn(picture.points[quad[2]]), box.Drawn(picture.points[quad[0]])),
                                Minus(box.Drawn(picture.points[quad[3]]), box.Drawn(picture.points[quad[1]])));
    const double length = std::sqrt(Dot(normal, normal));
    // Both sides lit alike: the parameters may run either way round.
    const double lambert = length > 0.0 ? std::fabs(Dot(normal, light)) / length : 1.0;
    const double shade = ambient + (1.0 - ambient) * lambert;
    double colour = 0.0;
    for (std::size_t k : quad) colour += (picture.colours.empty() ? picture.points[k].z : picture.colours[k]) / 4.0;
    const Colour c = MapColour(ScalePosition(bar, colour));
    for (int k = 0; k < 4; ++k) {
      const auto [x, y] = place(projected[quad[k]]);
      k == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, c.red * shade, c.green * shade, c.blue * shade);
    cairo_fill_preserve(cr);
    // The mesh lines, a little darker, also close the hairline seams between neighbours.
    cairo_set_source_rgb(cr, c.red * shade * 0.8, c.green * shade * 0.8, c.blue * shade * 0.8);
    cairo_set_line_width(cr, 0.04 * em);
    cairo_stroke(cr);
  }

  std::pair<double, double> centre{0.0, 0.0};
  for (const auto& corner : corners) {
    const auto p = place(corner);
    centre.first += p.first / 8.0, centre.second += p.second / 8.0;
  }
  std::vector<Frame> labels;
  for (int coordinate = 0; coordinate < 3; ++coordinate) {
    DrawAxis(cr, page, FrontEdge(box, coordinate, onPage), picture.axisNames[coordinate], centre, onPage, labels);
  }
  // The bar beside the box as drawn, as high as the frame's middle three quarters.
  double right = frame.left;
  for (const auto& corner : corners) right = std::max(right, place(corner).first);
  const double barLeft = std::min(right + room - PageMargin(page), frame.left + frame.width + room - PageMargin(page));
  const Frame barBeside{barLeft, frame.top + frame.height / 8.0, 0.0, frame.height * 0.75};
  DrawColourBar(cr, page, barBeside, WithTicksFor(cr, page, barBeside.height, bar));
}

}  // namespace cf::plot
