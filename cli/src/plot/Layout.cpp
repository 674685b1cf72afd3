/*
 * Lays out and draws what the pictures share: the page with its title, the axes with round ticks,
 * and the colour bar. DrawPage has to come first, because it selects the font and size that later
 * DrawText calls rely on. AxesFrame then fixes the plot area, and the axes and the bar are placed
 * relative to that frame. ScalePosition is the one place where a value becomes a position on the
 * bar, so the bar's ticks agree with whatever else is coloured or marked through it.
 */
#include "Layout.h"

#include <charconv>
#include <cmath>

namespace plot {

namespace {

constexpr double titleHeight = 36.0;
constexpr double leftMargin = 72.0;
constexpr double bottomMargin = 52.0;
// Has to hold the colour bar and its labels: gap, bar, tick and space take 18 + 18 + 5 + 3 = 44,
// which leaves 106 for the text.
constexpr double rightMargin = 150.0;
constexpr double fontSize = 13.0;
constexpr double minimumFontSize = 7.0;
constexpr double titleMargin = 8.0;
constexpr double tickLength = 5.0;
constexpr double colourBarWidth = 18.0;
constexpr double colourBarGap = 18.0;

const Colour ink{0.15, 0.15, 0.15};

}  // namespace

Frame AxesFrame(PictureSize size) {
  // An 800 x 600 picture gets a frame of 578 x 512 at (72, 36). The frame has a positive area only
  // if the picture is wider than 222 and higher than 88.
  return {leftMargin, titleHeight, size.width - leftMargin - rightMargin, size.height - titleHeight - bottomMargin};
}

std::vector<double> RoundTicks(double lo, double hi, int count) {
  std::vector<double> ticks;
  // The negated comparison also catches NaN bounds, so these give no ticks, just as an empty range
  // does.
  if (!(hi > lo) || count < 1) return ticks;
  const double rough = (hi - lo) / count;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  // The step of 1, 2, 5 or 10 decades nearest the rough one, by ratio.
  double spacing = decade;
  // For 0 to 1 with count 4 the rough step is 0.25 and the decade 0.1; 0.2 is nearest by ratio,
  // which gives six ticks. The count is therefore a wish, not a limit.
  for (double factor : {2.0, 5.0, 10.0}) {
    if (std::fabs(std::log(factor * decade / rough)) < std::fabs(std::log(spacing / rough))) spacing = factor * decade;
  }
  // Multiples k * spacing, formed from whole k so that they do not drift.
  for (double k = std::ceil(lo / spacing); k * spacing <= hi * (1 + 1e-12) + 1e-300; ++k) ticks.push_back(k * spacing);
  return ticks;
}

std::string TickLabel(double value, double spacing) {
  char text[40];
  const double magnitude = std::fabs(value);
  std::to_chars_result written;
  if (magnitude >= 1e5 || (magnitude < 1e-4 && spacing < 1e-4)) {
    if (magnitude == 0.0) return "0";
    // Enough digits to tell neighbours apart: 120000 at spacing 20000 needs 5 - 4 = 1 digit, hence
    // 1.2e+05.
    const int digits = std::max(0, int(std::floor(std::log10(magnitude))) - int(std::floor(std::log10(spacing))));
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits);
  } else {
    // A spacing of 0.2 gives one decimal, 20 gives none. The small addition keeps a logarithm that
    // lands just under a whole number, as for 0.001, from costing an extra decimal.
    const int decimals = std::max(0, -int(std::floor(std::log10(spacing) + 1e-9)));
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  }
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(text, written.ptr);
}

void SetColour(cairo_t* cr, const Colour& colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

void DrawText(cairo_t* cr, const std::string& text, double x, double y, double xAlign, double yAlign) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // Vertical placement by the font's ascent, so that labels of one row line up whatever their letters.
  const double height = font.ascent;
  // Cairo places text by its baseline: with yAlign 0 the baseline lies one ascent below y, with 1
  // on y itself. Showing the text leaves a current point behind it.
  cairo_move_to(cr, x - xAlign * extents.x_advance, y + (1.0 - yAlign) * height);
  cairo_show_text(cr, text.c_str());
}

void DrawPage(cairo_t* cr, PictureSize size, const std::string& title) {
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, fontSize);
  SetColour(cr, ink);
  // A long title is set smaller rather than cut.
  cairo_text_extents_t extents;
  cairo_text_extents(cr, title.c_str(), &extents);
  const double room = size.width - 2 * titleMargin;
  // At width 800 the room is 784, so a title 1000 long is set at about 10.2. Below the minimum
  // size it shrinks no further and may overrun the room.
  if (extents.x_advance > room) cairo_set_font_size(cr, std::max(minimumFontSize, fontSize * room / extents.x_advance));
  DrawText(cr, title, size.width / 2.0, titleHeight / 2.0, 0.5, 0.5);
  cairo_set_font_size(cr, fontSize);
}

void DrawAxes(cairo_t* cr, const AxesMapping& axes, const std::string& xName, const std::string& yName) {
  const Frame& f = axes.Area();
  const DataBox& box = axes.Box();
  SetColour(cr, ink);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_stroke(cr);

  // With fewer than two ticks there is no difference to take, and 1 stands in for the spacing.
  auto spacing = [](const std::vector<double>& ticks) { return ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0; };
  const std::vector<double> xTicks = RoundTicks(box.xMin, box.xMax, std::max(2, int(f.width / 90)));
  const double bottom = f.top + f.height;
  for (double x : xTicks) {
    const double at = axes.X(x);
    cairo_move_to(cr, at, bottom);
    cairo_line_to(cr, at, bottom + tickLength);
    DrawText(cr, TickLabel(x, spacing(xTicks)), at, bottom + tickLength + 3, 0.5, 0.0);
  }
  const std::vector<double> yTicks = RoundTicks(box.yMin, box.yMax, std::max(2, int(f.height / 60)));
  for (double y : yTicks) {
    const double at = axes.Y(y);
    cairo_move_to(cr, f.left, at);
    cairo_line_to(cr, f.left - tickLength, at);
    DrawText(cr, TickLabel(y, spacing(yTicks)), f.left - tickLength - 3, at, 1.0, 0.5);
  }
  // Showing text leaves the path in place, so this one stroke draws the tick marks gathered by
  // both loops.
  cairo_stroke(cr);
  DrawText(cr, xName, f.left + f.width / 2.0, bottom + tickLength + 22, 0.5, 0.0);
  DrawText(cr, yName, f.left - 58, f.top + f.height / 2.0, 0.0, 0.5);
}

double ScalePosition(const ColourBar& bar, double value) {
  if (!bar.logarithmic) return (value - bar.lo) / (bar.hi - bar.lo);
  if (!(value > 0.0)) return 0.0;
  // On a bar from 1e-6 to 1e-2 the value 1e-4 lies at 0.5. Both ends must be positive and
  // different.
  return (std::log10(value) - std::log10(bar.lo)) / (std::log10(bar.hi) - std::log10(bar.lo));
}

double ColourBarY(const Frame& axes, const ColourBar& bar, double value) {
  return axes.top + axes.height * (1.0 - ScalePosition(bar, value));
}

void DrawColourBar(cairo_t* cr, const Frame& axes, const ColourBar& bar) {
  const double left = axes.left + axes.width + colourBarGap;
  // Runs from the foot to the top, so offset 0 gets the colour of the lowest value, in step with
  // ColourBarY.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, axes.top + axes.height, 0.0, axes.top);
  constexpr int stops = 64;
  for (int i = 0; i <= stops; ++i) {
    const Colour c = MapColour(double(i) / stops);
    cairo_pattern_add_color_stop_rgb(gradient, double(i) / stops, c.red, c.green, c.blue);
  }
  cairo_rectangle(cr, left, axes.top, colourBarWidth, axes.height);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  SetColour(cr, ink);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, left, axes.top, colourBarWidth, axes.height);
  for (double tick : bar.ticks) {
    const double at = ColourBarY(axes, bar, tick);
    cairo_move_to(cr, left + colourBarWidth, at);
    cairo_line_to(cr, left + colourBarWidth + tickLength, at);
    // Logarithmic ticks must be powers of ten, since only the rounded exponent is printed.
    const std::string label =
        bar.logarithmic ? "1e" + std::to_string(int(std::lround(std::log10(tick)))) : TickLabel(tick, bar.tickSpacing);
    DrawText(cr, label, left + colourBarWidth + tickLength + 3, at, 0.0, 0.5);
  }
  cairo_stroke(cr);
  DrawText(cr, bar.caption, left, axes.top + axes.height + tickLength + 3, 0.0, 0.0);
}

}  // namespace plot
