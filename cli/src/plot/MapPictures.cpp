/*
 * Draws sampled grids as colour maps: errors on a logarithmic bar, values on a linear one with
 * contour lines. Each drawing starts with DrawPage, then settles a ColourBar that both colours the
 * samples and is drawn beside them, so map and legend agree. The image is painted before the axes,
 * which would otherwise lose part of the frame line under it. Grid rows run upwards from yMin
 * while device rows run downwards, so the image flips them and AxesMapping does the same for
 * points. Grids need at least two points per side, because the spacing divides by n - 1.
 */
#include "MapPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Report.h"

namespace plot {

namespace {

// The most decades an error bar spans: errors further below the worst one all take its lowest colour.
constexpr double errorDecades = 8.0;

// Each sample as one pixel of an image, drawn so that the pixel's centre lies on its grid point.
void DrawGridImage(cairo_t* cr, const AxesMapping& axes, const Grid& grid, const ColourBar& bar) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, grid.n, grid.n);
  // Direct access to the pixels has to lie between this flush and the mark_dirty call below, or
  // cairo may work with stale contents.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int j = 0; j < grid.n; ++j) {
    // The stride is in bytes and may exceed the row's pixels. Grid row 0 is the lowest, so with n
    // = 5 it goes to image row 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(stride) * (grid.n - 1 - j));
    for (int i = 0; i < grid.n; ++i) {
      // Values outside the bar give positions outside [0, 1], which MapColour clamps to the end
      // colours.
      const Colour c = MapColour(ScalePosition(bar, grid.values[std::size_t(j) * grid.n + i]));
      auto channel = [](double v) { return std::uint32_t(std::lround(v * 255.0)); };
      row[i] = channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
    }
  }
  cairo_surface_mark_dirty(image);

  const Frame& f = axes.Area();
  // There are n samples but n - 1 intervals, so the image is one cell larger than the frame. With
  // n = 5 and width 400 a cell is 100 wide and the image 500, starting 50 left of the frame; the
  // clip cuts off the half cells.
  const double cellWidth = f.width / (grid.n - 1);
  const double cellHeight = f.height / (grid.n - 1);
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
  cairo_translate(cr, f.left - cellWidth / 2.0, f.top - cellHeight / 2.0);
  cairo_scale(cr, cellWidth, cellHeight);
  cairo_set_source_surface(cr, image, 0.0, 0.0);
  // The filter belongs to the pattern that setting the source has just made, so it must follow
  // that call. Nearest keeps each sample a flat cell instead of blending neighbours.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

void DrawWorst(cairo_t* cr, const AxesMapping& axes, const GridMaximum& worst) {
  const double x = axes.X(worst.x);
  const double y = axes.Y(worst.y);
  // Without a new sub-path the arc would begin with a line from the current point that earlier
  // text left.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, 8.0, 0.0, 2.0 * M_PI);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_set_line_width(cr, 3.0);
  // Keeps the circle for the thinner black stroke, so the ring has a white rim and shows on dark
  // and light colours alike.
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);

  const std::string label = "worst " + ShortNumber(worst.value);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, label.c_str(), &extents);
  const Frame& f = axes.Area();
  // A label that would pass the frame's right edge goes to the left of the ring: with the edge at
  // 650, x = 600 and a length of 70, it would end at 682.
  const bool leftSide = x + 12.0 + extents.x_advance > f.left + f.width;
  const double left = leftSide ? x - 12.0 - extents.x_advance : x + 12.0;
  // Keeps the 18 high label box two units inside the frame, whose height must be at least 22 for
  // the clamp's bounds to be in order.
  const double top = std::clamp(y - 9.0, f.top + 2.0, f.top + f.height - 20.0);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.85);
  cairo_rectangle(cr, left - 3.0, top, extents.x_advance + 6.0, 18.0);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
  DrawText(cr, label, left, top + 9.0, 0.0, 0.5);
}

void DrawToleranceMark(cairo_t* cr, const Frame& axes, const ColourBar& bar, double tolerance) {
  // A tolerance far below the worst error shows at the bar's foot.
  const double y = std::min(ColourBarY(axes, bar, tolerance), axes.top + axes.height);
  // The bar starts 18 from the frame and is 18 wide, so a line from 12 to 42 sticks out 6 on both
  // sides.
  const double left = axes.left + axes.width + 12.0;
  cairo_set_source_rgb(cr, 0.85, 0.0, 0.0);
  cairo_set_line_width(cr, 2.0);
  cairo_move_to(cr, left, y);
  cairo_line_to(cr, left + 30.0, y);
  cairo_stroke(cr);
  const double below = axes.top + axes.height + 34.0;
  cairo_move_to(cr, left, below);
  cairo_line_to(cr, left + 14.0, below);
  cairo_stroke(cr);
  DrawText(cr, "tolerance", left + 18.0, below, 0.0, 0.5);
}

}  // namespace

GridMaximum Largest(const Grid& grid) {
  const auto largest = std::max_element(grid.values.begin(), grid.values.end());
  // The index is j * n + i: with n = 5, index 13 is i = 3, j = 2. The grid must not be empty.
  const int at = int(largest - grid.values.begin());
  return {*largest, grid.X(at % grid.n), grid.Y(at / grid.n)};
}

ColourBar ErrorColourBar(const ErrorPicture& picture) {
  double hi = picture.worst.value;
  double lo = hi;
  // Zeros have no logarithm and are left out of the lower end.
  for (double e : picture.errors.values) {
    if (e > 0.0) lo = std::min(lo, e);
  }
  if (std::isfinite(picture.tolerance)) {
    hi = std::max(hi, picture.tolerance);
    // When all errors are zero, lo is still zero and the tolerance alone sets the range.
    lo = lo > 0.0 ? std::min(lo, picture.tolerance) : picture.tolerance;
  }
  if (!(hi > 0.0)) hi = lo = 1.0;  // nothing but zeros and no tolerance
  // A worst error of 2e-3 and a least one of 3e-7 give top -2 and bottom -7, so the bar runs from
  // 1e-7 to 1e-2.
  int top = int(std::ceil(std::log10(hi)));
  int bottom = std::max(int(std::floor(std::log10(lo))), top - int(errorDecades));
  // Equal ends, as when both are 1e-3, would make ScalePosition divide by zero.
  if (bottom == top) --bottom;
  ColourBar bar{std::pow(10.0, bottom), std::pow(10.0, top), true, {}, 0.0, picture.caption};
  // The span over eight, rounded up, so there are at most nine ticks. Spans up to eight decades
  // give 1; twelve would give 2.
  const int step = (top - bottom + 7) / 8;
  for (int decade = top; decade >= bottom; decade -= step) bar.ticks.push_back(std::pow(10.0, decade));
  return bar;
}

void DrawErrorMap(cairo_t* cr, PictureSize size, const ErrorPicture& picture) {
  DrawPage(cr, size, picture.title);
  const AxesMapping axes(picture.errors.box, AxesFrame(size));
  const ColourBar bar = ErrorColourBar(picture);
  DrawGridImage(cr, axes, picture.errors, bar);
  DrawAxes(cr, axes, "x", "y");
  DrawColourBar(cr, axes.Area(), bar);
  if (std::isfinite(picture.tolerance)) DrawToleranceMark(cr, axes.Area(), bar, picture.tolerance);
  DrawWorst(cr, axes, picture.worst);
}

void DrawValueMap(cairo_t* cr, PictureSize size, const ValuePicture& picture) {
  DrawPage(cr, size, picture.title);
  const AxesMapping axes(picture.values.box, AxesFrame(size));
  const auto [lowest, highest] = std::minmax_element(picture.values.values.begin(), picture.values.values.end());
  ColourBar bar{*lowest, *highest, false, {}, 1.0, picture.caption};
  if (!(bar.hi > bar.lo)) {  // a constant: a bar around it
    // A constant 5 gets a bar from 2.5 to 7.5 and a constant 0 one from -0.5 to 0.5, so the scale
    // never has zero length.
    const double half = std::max(1.0, std::fabs(bar.lo)) / 2.0;
    bar.lo -= half;
    bar.hi += half;
  }
  bar.ticks = RoundTicks(bar.lo, bar.hi, 8);
  if (bar.ticks.size() > 1) bar.tickSpacing = bar.ticks[1] - bar.ticks[0];
  DrawGridImage(cr, axes, picture.values, bar);

  // The clip holds the contours inside the frame and must be undone before the axes, whose labels
  // lie outside it.
  cairo_save(cr);
  const Frame& f = axes.Area();
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
  for (double level : bar.ticks) AddContour(cr, axes, picture.values, level);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_restore(cr);

  DrawAxes(cr, axes, "x", "y");
  DrawColourBar(cr, axes.Area(), bar);
}

void AddContour(cairo_t* cr, const AxesMapping& axes, const Grid& grid, double level) {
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
        // A sample equal to the level counts as above. The ends of a crossed edge therefore
        // differ, and the division for t is never by zero.
        above[k] = v[k] >= level;
      }
      if (above[0] == above[1] && above[1] == above[2] && above[2] == above[3]) continue;
      // Filled only for crossed edges; the other entries are unset and must not be read.
      Point crossing[4];
      bool crossed[4];
      for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        crossed[k] = above[k] != above[next];
        if (!crossed[k]) continue;
        // For level 2 between samples 1 and 4, t is 1/3.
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
        // Samples 3, 0, 3, 0 at level 1 have mean 1.5, so corners 0 and 2 are joined through the
        // centre and the segments cut off corners 1 and 3.
        if (centreAbove == above[0]) {
          segment(0, 1);
          segment(2, 3);
        } else {
          segment(3, 0);
          segment(1, 2);
        }
        continue;
      }
      // Going round the cell, the side changes an even number of times. With none and four already
      // handled, exactly two edges remain and one segment joins them.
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

}  // namespace plot
