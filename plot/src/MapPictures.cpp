#include "MapPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cf::plot {

namespace {

// The most decades an error bar spans: errors further below the worst one all take its lowest colour.
constexpr double errorDecades = 8.0;
// A contour is kept in a cell only where the samples this fraction of the grid around it rise above
// the noise: there its place is known to that fraction of the picture.
constexpr int contourWindowFraction = 25;

// Whether the samples within the window around cell (i, j) span more than rise.
bool RisesAbove(const Grid& grid, int i, int j, double rise) {
  const int w = std::max(1, grid.n / contourWindowFraction);
  double lo = grid.values[std::size_t(j) * grid.n + i], hi = lo;
  for (int b = std::max(0, j - w); b <= std::min(grid.n - 1, j + 1 + w); ++b) {
    for (int a = std::max(0, i - w); a <= std::min(grid.n - 1, i + 1 + w); ++a) {
      const double v = grid.values[std::size_t(b) * grid.n + a];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return hi - lo > rise;
}

// Each sample as one pixel of an image, drawn so that the pixel's centre lies on its grid point.
void DrawGridImage(cairo_t* cr, const AxesMapping& axes, const Grid& grid, const ColourBar& bar) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, grid.n, grid.n);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int j = 0; j < grid.n; ++j) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(stride) * (grid.n - 1 - j));
    for (int i = 0; i < grid.n; ++i) {
      const Colour c = MapColour(ScalePosition(bar, grid.values[std::size_t(j) * grid.n + i]));
      auto channel = [](double v) { return std::uint32_t(std::lround(v * 255.0)); };
      row[i] = channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
    }
  }
  cairo_surface_mark_dirty(image);

  const Frame& f = axes.Area();
  const double cellWidth = f.width / (grid.n - 1);
  const double cellHeight = f.height / (grid.n - 1);
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
  cairo_translate(cr, f.left - cellWidth / 2.0, f.top - cellHeight / 2.0);
  cairo_scale(cr, cellWidth, cellHeight);
  cairo_set_source_surface(cr, image, 0.0, 0.0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

void DrawWorst(cairo_t* cr, const Page& page, const AxesMapping& axes, const GridMaximum& worst) {
  const double em = page.fontSize;
  const double x = axes.X(worst.x);
  const double y = axes.Y(worst.y);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, 0.6 * em, 0.0, 2.0 * M_PI);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_set_line_width(cr, 0.25 * em);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
  cairo_set_line_width(cr, 0.1 * em);
  cairo_stroke(cr);

  // The label on a white box inside the frame, beside the ring where there is room.
  UseFont(cr, page);
  const std::string label = "worst " + ShortText(worst.value);
  const double width = TextWidth(cr, label);
  const Frame& f = axes.Area();
  const double pad = 0.25 * em, height = 1.3 * em;
  const bool leftSide = x + 0.9 * em + width + pad > f.left + f.width;
  const double left = std::max(f.left + pad, leftSide ? x - 0.9 * em - width : x + 0.9 * em);
  const double top = std::clamp(y - height / 2.0, f.top + pad, std::max(f.top + pad, f.top + f.height - height - pad));
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.85);
  cairo_rectangle(cr, left - pad, top, width + 2.0 * pad, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
  DrawText(cr, label, left, top + height / 2.0, 0.0, 0.5);
}

const Colour toleranceColour{0.85, 0.0, 0.0};

// Where the tolerance's label "tol" sits in the bar's label column: at its mark, kept inside the bar.
double ToleranceLabelY(const Page& page, const Frame& axes, const ColourBar& bar, double tolerance) {
  return std::clamp(ColourBarY(axes, bar, tolerance), axes.top + 0.5 * page.fontSize,
                    axes.top + axes.height - 0.5 * page.fontSize);
}

// The decade ticks whose labels the tolerance's label would touch.
std::vector<double> TicksUnderTolerance(const Page& page, const Frame& axes, const ColourBar& bar, double tolerance) {
  const double labelAt = ToleranceLabelY(page, axes, bar, tolerance);
  std::vector<double> covered;
  for (double tick : bar.ticks) {
    if (std::fabs(ColourBarY(axes, bar, tick) - labelAt) < 1.1 * page.fontSize) covered.push_back(tick);
  }
  return covered;
}

// A red line across the bar at the tolerance, labelled "tol" in the bar's label column.
void DrawToleranceMark(cairo_t* cr, const Page& page, const Frame& axes, const ColourBar& bar, double tolerance) {
  const Frame frame = ColourBarFrame(page, axes);
  const double y = ColourBarY(axes, bar, tolerance);
  SetColour(cr, toleranceColour);
  cairo_set_line_width(cr, 0.2 * page.fontSize);
  cairo_move_to(cr, frame.left, y);
  cairo_line_to(cr, frame.left + frame.width + TickLength(page), y);
  cairo_stroke(cr);
  UseFont(cr, page);
  DrawText(cr, "tol", frame.left + frame.width + TickLength(page) + 0.2 * page.fontSize,
           ToleranceLabelY(page, axes, bar, tolerance), 0.0, 0.5);
}

}  // namespace

GridMaximum Largest(const Grid& grid) {
  const auto largest = std::max_element(grid.values.begin(), grid.values.end());
  const int at = int(largest - grid.values.begin());
  return {*largest, grid.X(at % grid.n), grid.Y(at / grid.n)};
}

ColourBar ErrorColourBar(const ErrorPicture& picture) {
  double hi = picture.worst.value;
  double lo = hi;
  for (double e : picture.errors.values) {
    if (e > 0.0) lo = std::min(lo, e);
  }
  if (std::isfinite(picture.tolerance)) {
    hi = std::max(hi, picture.tolerance);
    lo = lo > 0.0 ? std::min(lo, picture.tolerance) : picture.tolerance;
  }
  if (!(hi > 0.0)) hi = lo = 1.0;  // nothing but zeros and no tolerance
  // Whole decades within the range of doubles.
  // The top decade above the largest value, so that a mark at it stays inside the bar.
  const int top = std::min(int(std::floor(std::log10(hi))) + 1, 308);
  int bottom = std::max(int(std::floor(std::log10(lo))), top - int(errorDecades));
  if (bottom == top) --bottom;
  ColourBar bar{std::pow(10.0, bottom), std::pow(10.0, top), true, {}, picture.caption};
  // Every decade; the drawing keeps as many as its height has room for.
  for (int decade = top; decade >= bottom; --decade) bar.ticks.push_back(std::pow(10.0, decade));
  return bar;
}

AxesMapping ErrorMapAxes(cairo_t* cr, const Page& page, const ErrorPicture& picture) {
  return MapAxes(cr, page, picture.errors.box, ColourBarWidth(cr, page, ErrorColourBar(picture)));
}

void DrawErrorMap(cairo_t* cr, const Page& page, const ErrorPicture& picture) {
  DrawPage(cr, page);
  const AxesMapping axes = ErrorMapAxes(cr, page, picture);
  const ColourBar bar = WithTicksFor(cr, page, axes.Area().height, ErrorColourBar(picture));
  DrawGridImage(cr, axes, picture.errors, bar);
  DrawAxes(cr, axes, page);
  const bool marked = std::isfinite(picture.tolerance);
  const std::vector<double> covered =
      marked ? TicksUnderTolerance(page, axes.Area(), bar, picture.tolerance) : std::vector<double>{};
  DrawColourBar(cr, page, axes.Area(), bar, covered);
  if (marked) DrawToleranceMark(cr, page, axes.Area(), bar, picture.tolerance);
  DrawWorst(cr, page, axes, picture.worst);
}

ColourBar ValueColourBar(const ValuePicture& picture) {
  const auto [lowest, highest] = std::minmax_element(picture.values.values.begin(), picture.values.values.end());
  return LinearBar(*lowest, *highest, picture.caption);
}

AxesMapping ValueMapAxes(cairo_t* cr, const Page& page, const ValuePicture& picture) {
  return MapAxes(cr, page, picture.values.box, ColourBarWidth(cr, page, ValueColourBar(picture)));
}

void DrawValueMap(cairo_t* cr, const Page& page, const ValuePicture& picture) {
  DrawPage(cr, page);
  const AxesMapping axes = ValueMapAxes(cr, page, picture);
  const ColourBar bar = WithTicksFor(cr, page, axes.Area().height, ValueColourBar(picture));
  DrawGridImage(cr, axes, picture.values, bar);

  if (bar.hi > bar.lo) {
    cairo_save(cr);
    const Frame& f = axes.Area();
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_clip(cr);
    const double noise = std::isfinite(picture.noise) ? picture.noise : 0.0;
    for (double level : bar.ticks) AddContour(cr, axes, picture.values, level, noise);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
    cairo_set_line_width(cr, 0.07 * page.fontSize);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  DrawAxes(cr, axes, page);
  DrawColourBar(cr, page, axes.Area(), bar);
}

void AddContour(cairo_t* cr, const AxesMapping& axes, const Grid& grid, double level, double noise) {
  struct Point {
    double x, y;
  };
  auto value = [&](int i, int j) { return grid.values[std::size_t(j) * grid.n + i]; };
  for (int j = 0; j + 1 < grid.n; ++j) {
    for (int i = 0; i + 1 < grid.n; ++i) {
      // Corners counter-clockwise from the lower left; edge k runs from corner k to corner k + 1.
      const int ci[4] = {i, i + 1, i + 1, i};
      const int cj[4] = {j, j, j + 1, j + 1};
      double v[4];
      bool above[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = value(ci[k], cj[k]);
        above[k] = v[k] >= level;
      }
      if (above[0] == above[1] && above[1] == above[2] && above[2] == above[3]) continue;
      if (noise > 0.0 && !RisesAbove(grid, i, j, 2.0 * noise)) continue;
      Point crossing[4];
      bool crossed[4];
      for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        crossed[k] = above[k] != above[next];
        if (!crossed[k]) continue;
        const double t = (level - v[k]) / (v[next] - v[k]);
        crossing[k] = {grid.X(ci[k]) + t * (grid.X(ci[next]) - grid.X(ci[k])),
                       grid.Y(cj[k]) + t * (grid.Y(cj[next]) - grid.Y(cj[k]))};
      }
      auto segment = [&](int a, int b) {
        cairo_move_to(cr, axes.X(crossing[a].x), axes.Y(crossing[a].y));
        cairo_line_to(cr, axes.X(crossing[b].x), axes.Y(crossing[b].y));
      };
      if (crossed[0] && crossed[1] && crossed[2] && crossed[3]) {
        // A saddle: the cell's mean decides which corners the level separates.
        const bool centreAbove = (v[0] + v[1] + v[2] + v[3]) / 4.0 >= level;
        if (centreAbove == above[0]) {
          segment(0, 1);
          segment(2, 3);
        } else {
          segment(3, 0);
          segment(1, 2);
        }
        continue;
      }
      int first = -1;
      for (int k = 0; k < 4; ++k) {
        if (!crossed[k]) continue;
        if (first < 0) {
          first = k;
        } else {
          segment(first, k);
        }
      }
    }
  }
}

}  // namespace cf::plot
