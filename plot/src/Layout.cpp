#include "Layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "TextLayer.h"

namespace cf::plot {

namespace {

// Sizes in units of the page's font size.
constexpr double marginEms = 0.8;
constexpr double tickEms = 0.45;
constexpr double gapEms = 0.35;
constexpr double lineEms = 1.25;
constexpr double colourBarEms = 1.1;
constexpr double colourBarGapEms = 1.0;
// The smallest title font, before a title is wrapped instead.
constexpr double titleShrink = 0.85;
constexpr int longestTitleLines = 3;
// The smallest caption of a colour bar, as a share of the font.
constexpr double captionShrink = 0.6;

// Below this many units in the last place a range is rounding, not data.
constexpr double flatUlps = 1024.0;
// The ticks of an axis are no finer than this many.
constexpr int finestAxisTicks = 12;
// The most ticks an axis gets, whatever its count asks.
constexpr int mostTicks = 60;

const Colour ink{0.15, 0.15, 0.15};

// The text cut after each ", " or ": " (phrases), or after each space (words).
std::vector<std::string> Pieces(const std::string& text, bool phrases) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const bool cut =
        phrases ? k + 1 < text.size() && (text[k] == ',' || text[k] == ':') && text[k + 1] == ' ' : text[k] == ' ';
    if (!cut) continue;
    const std::size_t end = phrases ? k + 2 : k + 1;
    pieces.push_back(text.substr(start, end - start));
    start = end;
    k = end - 1;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// Greedy lines, each at most room wide in the current font where it can be: cut between phrases,
// a phrase too wide for a line between its words (a longer word has a line of its own).
std::vector<std::string> WrapWords(cairo_t* cr, const std::string& text, double room) {
  std::vector<std::string> lines;
  std::string line;
  auto add = [&](const std::string& piece) {
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    if (!line.empty() && TextWidth(cr, trimmed(line + piece)) > room) {
      lines.push_back(trimmed(line));
      line.clear();
    }
    line += piece;
  };
  for (const std::string& phrase : Pieces(text, true)) {
    if (TextWidth(cr, phrase) <= room) {
      add(phrase);
      continue;
    }
    for (const std::string& word : Pieces(phrase, false)) add(word);
  }
  if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line.erase(line.find_last_not_of(' ') + 1));
  return lines;
}

double Widest(cairo_t* cr, const std::vector<std::string>& lines) {
  double widest = 0.0;
  for (const std::string& line : lines) widest = std::max(widest, TextWidth(cr, line));
  return widest;
}

double Spacing(const std::vector<double>& ticks) { return ticks.size() > 1 ? ticks[1] - ticks[0] : 0.0; }

}  // namespace

bool IsFlatRange(double lo, double hi) {
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  const double ulp = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
  return !(hi - lo > flatUlps * ulp);
}

std::vector<double> RoundTicks(double lo, double hi, int count) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi) || count < 1) return {};
  // Halves first, so that the width of a range across all doubles does not overflow.
  const double middle = lo / 2.0 + hi / 2.0;
  if (IsFlatRange(lo, hi)) return {middle == 0.0 ? 0.0 : middle};
  const double rough = (hi / 2.0 - lo / 2.0) / count * 2.0;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  // The step of 1, 2, 5 or 10 decades nearest the rough one, by ratio.
  double spacing = decade;
  for (double factor : {2.0, 5.0, 10.0}) {
    if (std::fabs(std::log(factor * decade / rough)) < std::fabs(std::log(spacing / rough))) spacing = factor * decade;
  }
  if (!std::isfinite(spacing) || !(spacing > 0.0)) return {middle};
  // Multiples k * spacing, formed from whole k so that they do not drift; a flat range is excluded
  // above, so that consecutive k give distinct ticks, and the count bounds the loop whatever happens.
  std::vector<double> ticks;
  const double first = std::ceil(lo / spacing);
  for (int step = 0; step < mostTicks; ++step) {
    const double tick = (first + step) * spacing + 0.0;  // + 0.0 turns -0 into 0
    // hi itself counts, though forming it as a multiple may round a little above it.
    if (tick > hi + 1e-9 * spacing || !(ticks.empty() || tick > ticks.back())) break;
    ticks.push_back(tick);
  }
  if (ticks.empty()) ticks.push_back(middle);
  return ticks;
}

std::string TickLabel(double value, double spacing) {
  if (value == 0.0) value = 0.0;  // no "-0"
  if (!(spacing > 0.0)) return ShortText(value);
  char text[64];
  const double magnitude = std::fabs(value);
  std::to_chars_result written;
  if (magnitude >= 1e5 || (magnitude < 1e-4 && spacing < 1e-4)) {
    if (magnitude == 0.0) return "0";
    const int digits = std::clamp(int(std::floor(std::log10(magnitude))) - int(std::floor(std::log10(spacing))), 0, 17);
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits);
  } else {
    const int decimals = std::clamp(-int(std::floor(std::log10(spacing) + 1e-9)), 0, 20);
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  }
  const std::string label(text, written.ptr);
  // A value that rounds to zero at these decimals is zero, without its sign.
  return label.find_first_not_of("-0.") == std::string::npos && label[0] == '-' ? label.substr(1) : label;
}

std::vector<std::string> TickLabels(const std::vector<double>& ticks) {
  std::vector<std::string> labels;
  for (double tick : ticks) labels.push_back(TickLabel(tick, Spacing(ticks)));
  return labels;
}

std::string ShortText(double value) {
  char text[64];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, value == 0.0 ? 0.0 : value, std::chars_format::general, 6);
  return std::string(text, written.ptr);
}

void SetColour(cairo_t* cr, const Colour& colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

void UseFont(cairo_t* cr, const Page& page, double scale) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Metrics as designed, not hinted to the pixels: a page is laid out alike at every dpi and format.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr, options);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_font_size(cr, page.fontSize * scale);
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, ValidText(text).c_str(), &extents);
  return extents.x_advance;
}

void DrawText(cairo_t* cr, const std::string& text, double x, double y, double xAlign, double yAlign, bool upright) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // Vertical placement by the font's ascent, so that labels of one row line up whatever their letters.
  const double along = -xAlign * TextWidth(cr, text);
  const double across = (1.0 - yAlign) * font.ascent;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (upright) cairo_rotate(cr, -M_PI / 2.0);
  cairo_move_to(cr, along, across);
  ShowText(cr, text, upright);
  cairo_restore(cr);
}

double PageMargin(const Page& page) { return marginEms * page.fontSize; }
double TickLength(const Page& page) { return tickEms * page.fontSize; }

namespace {

// The title's lines and the scale of its font.
struct TitleLines {
  std::vector<std::string> lines;
  double scale = 1.0;
};

// A long title is set a little smaller, then wrapped, so that it never reaches an edge; with too
// many lines, or a word wider than the page, smaller still.
TitleLines SetTitle(cairo_t* cr, const Page& page) {
  TitleLines title;
  if (page.title.empty()) return title;
  const double room = page.width - 2.0 * PageMargin(page);
  UseFont(cr, page);
  if (TextWidth(cr, page.title) > room) title.scale = std::max(titleShrink, room / TextWidth(cr, page.title));
  UseFont(cr, page, title.scale);
  title.lines = WrapWords(cr, page.title, room);
  while (title.scale > 0.5 && (title.lines.size() > std::size_t(longestTitleLines) || Widest(cr, title.lines) > room)) {
    title.scale *= 0.9;
    UseFont(cr, page, title.scale);
    title.lines = WrapWords(cr, page.title, room);
  }
  UseFont(cr, page);
  return title;
}

double LineHeight(const Page& page, double scale) { return lineEms * page.fontSize * scale; }

}  // namespace

double TitleHeight(cairo_t* cr, const Page& page) {
  const TitleLines title = SetTitle(cr, page);
  if (title.lines.empty()) return PageMargin(page);
  return PageMargin(page) + title.lines.size() * LineHeight(page, title.scale) + gapEms * page.fontSize;
}

void DrawPage(cairo_t* cr, const Page& page) {
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_paint(cr);
  const TitleLines title = SetTitle(cr, page);
  UseFont(cr, page, title.scale);
  SetColour(cr, ink);
  double top = PageMargin(page);
  for (const std::string& line : title.lines) {
    DrawText(cr, line, page.width / 2.0, top, 0.5, 0.0);
    top += LineHeight(page, title.scale);
  }
  UseFont(cr, page);
}

AxesMapping MapAxes(cairo_t* cr, const Page& page, const DataBox& box, double sideWidth) {
  return AxesMapping(box, PlaceAxes(cr, page, TitleHeight(cr, page), box, sideWidth));
}

std::vector<double> AxisTicks(cairo_t* cr, double lo, double hi, double length, bool horizontal, const Page& page) {
  // Fewer ticks until their labels keep an em apart.
  const double em = page.fontSize;
  const int most = std::clamp(int(length / (horizontal ? 5.0 * em : 2.2 * em)), 2, finestAxisTicks);
  for (int count = most; count > 1; --count) {
    const std::vector<double> ticks = RoundTicks(lo, hi, count);
    if (ticks.size() < 2) return ticks;
    double widest = em;
    if (horizontal) {
      for (const std::string& label : TickLabels(ticks)) widest = std::max(widest, TextWidth(cr, label));
    }
    const double apart = length * Spacing(ticks) / (hi - lo);
    if (apart >= widest + em) return ticks;
  }
  return RoundTicks(lo, hi, 1);
}

Frame PlaceAxes(cairo_t* cr, const Page& page, double titleHeight, const DataBox& box, double sideWidth) {
  UseFont(cr, page);
  const double em = page.fontSize;
  const double margin = PageMargin(page);
  const double labelHeight = lineEms * em;
  // The widest y label of ticks finer than the frame will have: finer ticks take as many decimals or
  // more, so that the frame's own labels fit.
  double yLabelWidth = 0.0;
  for (const std::string& label : TickLabels(RoundTicks(box.yMin, box.yMax, finestAxisTicks))) {
    yLabelWidth = std::max(yLabelWidth, TextWidth(cr, label));
  }
  const double left = margin + (page.yLabel.empty() ? 0.0 : labelHeight) + yLabelWidth + TickLength(page) + gapEms * em;
  const double bottom = margin + (page.xLabel.empty() ? 0.0 : labelHeight) + labelHeight + TickLength(page);
  // The last x label reaches half its width beyond the frame; the top y label half a line above it.
  const double right = margin + std::max(sideWidth, 2.0 * em);
  const double top = titleHeight + 0.5 * em;
  Frame room{left, top, std::max(1.0, page.width - left - right), std::max(1.0, page.height - top - bottom)};
  if (page.aspect == Aspect::fill) return room;
  const double dx = box.xMax - box.xMin, dy = box.yMax - box.yMin;
  const double scale = std::min(room.width / dx, room.height / dy);
  const double width = std::max(1.0, dx * scale), height = std::max(1.0, dy * scale);
  // The frame and what stands beside it, centred in the room left.
  return {room.left + (room.width - width) / 2.0, room.top + (room.height - height) / 2.0, width, height};
}

Page FitToMap(const Page& page, const std::function<AxesMapping(cairo_t*, const Page&)>& axesOf) {
  if (!page.fitHeight || page.aspect != Aspect::equal) return page;
  // Measured on a scratch surface: text extents do not depend on it, hinting being off.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  const double roomTop = TitleHeight(cr, page) + 0.5 * page.fontSize;
  const Frame frame = axesOf(cr, page).Area();
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  // The frame is centred in its room: the room above it, as much below, is spare.
  Page fitted = page;
  fitted.height = std::max(smallestHeight, page.height - 2.0 * std::max(0.0, frame.top - roomTop));
  return fitted;
}

void DrawAxes(cairo_t* cr, const AxesMapping& axes, const Page& page) {
  const Frame& f = axes.Area();
  const DataBox& box = axes.Box();
  const double em = page.fontSize;
  const double tick = TickLength(page);
  UseFont(cr, page);
  SetColour(cr, ink);
  cairo_set_line_width(cr, 0.08 * em);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_stroke(cr);

  const std::vector<double> xTicks = AxisTicks(cr, box.xMin, box.xMax, f.width, true, page);
  const std::vector<std::string> xLabels = TickLabels(xTicks);
  const double bottom = f.top + f.height;
  for (std::size_t k = 0; k < xTicks.size(); ++k) {
    const double at = axes.X(xTicks[k]);
    cairo_move_to(cr, at, bottom);
    cairo_line_to(cr, at, bottom + tick);
    DrawText(cr, xLabels[k], at, bottom + tick + 0.15 * em, 0.5, 0.0);
  }
  const std::vector<double> yTicks = AxisTicks(cr, box.yMin, box.yMax, f.height, false, page);
  const std::vector<std::string> yLabels = TickLabels(yTicks);
  double widest = 0.0;
  for (std::size_t k = 0; k < yTicks.size(); ++k) {
    const double at = axes.Y(yTicks[k]);
    cairo_move_to(cr, f.left, at);
    cairo_line_to(cr, f.left - tick, at);
    DrawText(cr, yLabels[k], f.left - tick - 0.2 * em, at, 1.0, 0.5);
    widest = std::max(widest, TextWidth(cr, yLabels[k]));
  }
  cairo_stroke(cr);
  DrawText(cr, page.xLabel, f.left + f.width / 2.0, bottom + tick + lineEms * em, 0.5, 0.0);
  DrawText(cr, page.yLabel, f.left - tick - 0.2 * em - widest - gapEms * em, f.top + f.height / 2.0, 0.5, 1.0, true);
}

ColourBar LinearBar(double lo, double hi, const std::string& caption) {
  ColourBar bar{lo, hi, false, RoundTicks(lo, hi, finestAxisTicks), caption};
  if (bar.ticks.size() == 1) bar.lo = bar.hi = bar.ticks.front();
  return bar;
}

ColourBar WithTicksFor(cairo_t* cr, const Page& page, double height, ColourBar bar) {
  if (!(bar.hi > bar.lo)) return bar;
  if (!bar.logarithmic) {
    bar.ticks = AxisTicks(cr, bar.lo, bar.hi, height, false, page);
    return bar;
  }
  // Every k-th decade from the top, k the least that keeps the labels two ems apart.
  const int top = int(std::lround(std::log10(bar.hi))), bottom = int(std::lround(std::log10(bar.lo)));
  const int decades = std::max(1, top - bottom);
  const int step = std::max(1, int(std::ceil(2.0 * page.fontSize * decades / std::max(height, 1.0))));
  bar.ticks.clear();
  for (int decade = top; decade >= bottom; decade -= step) bar.ticks.push_back(std::pow(10.0, decade));
  return bar;
}

double ScalePosition(const ColourBar& bar, double value) {
  if (!(bar.hi > bar.lo)) return 0.5;
  // In halves, so that a bar as wide as the doubles go does not overflow.
  if (!bar.logarithmic) return (value / 2.0 - bar.lo / 2.0) / (bar.hi / 2.0 - bar.lo / 2.0);
  if (!(value > 0.0)) return 0.0;
  return (std::log10(value) - std::log10(bar.lo)) / (std::log10(bar.hi) - std::log10(bar.lo));
}

std::vector<std::string> BarLabels(const ColourBar& bar) {
  if (!bar.logarithmic) return TickLabels(bar.ticks);
  std::vector<std::string> labels;
  for (double tick : bar.ticks) labels.push_back("1e" + std::to_string(int(std::lround(std::log10(tick)))));
  return labels;
}

Frame ColourBarFrame(const Page& page, const Frame& axes) {
  return {axes.left + axes.width + colourBarGapEms * page.fontSize, axes.top, colourBarEms * page.fontSize,
          axes.height};
}

double ColourBarWidth(cairo_t* cr, const Page& page, const ColourBar& bar) {
  UseFont(cr, page);
  double widest = 0.0;
  for (const std::string& label : BarLabels(bar)) widest = std::max(widest, TextWidth(cr, label));
  const double em = page.fontSize;
  return (colourBarGapEms + colourBarEms) * em + TickLength(page) + 0.2 * em + widest +
         (bar.caption.empty() ? 0.0 : gapEms * em + lineEms * em);
}

double ColourBarY(const Frame& axes, const ColourBar& bar, double value) {
  return axes.top + axes.height * (1.0 - ScalePosition(bar, value));
}

void DrawColourBar(cairo_t* cr, const Page& page, const Frame& axes, const ColourBar& bar,
                   const std::vector<double>& skipLabels) {
  const Frame frame = ColourBarFrame(page, axes);
  const double em = page.fontSize;
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, frame.top + frame.height, 0.0, frame.top);
  constexpr int stops = 64;
  for (int i = 0; i <= stops; ++i) {
    // A bar of one value is one colour.
    const Colour c = MapColour(bar.hi > bar.lo ? double(i) / stops : 0.5);
    cairo_pattern_add_color_stop_rgb(gradient, double(i) / stops, c.red, c.green, c.blue);
  }
  cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  UseFont(cr, page);
  SetColour(cr, ink);
  cairo_set_line_width(cr, 0.08 * em);
  cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
  const double right = frame.left + frame.width;
  const std::vector<std::string> labels = BarLabels(bar);
  double widest = 0.0;
  for (std::size_t k = 0; k < bar.ticks.size(); ++k) {
    const double at = ColourBarY(axes, bar, bar.ticks[k]);
    cairo_move_to(cr, right, at);
    cairo_line_to(cr, right + TickLength(page), at);
    widest = std::max(widest, TextWidth(cr, labels[k]));
    if (std::find(skipLabels.begin(), skipLabels.end(), bar.ticks[k]) != skipLabels.end()) continue;
    DrawText(cr, labels[k], right + TickLength(page) + 0.2 * em, at, 0.0, 0.5);
  }
  cairo_stroke(cr);
  if (bar.caption.empty()) return;
  // A caption longer than the bar is set smaller, down to a point where it may stand out a little.
  const double scale = std::clamp(frame.height / TextWidth(cr, bar.caption), captionShrink, 1.0);
  UseFont(cr, page, scale);
  const double captionAt = right + TickLength(page) + 0.2 * em + widest + gapEms * em;
  DrawText(cr, bar.caption, captionAt, frame.top + frame.height / 2.0, 0.5, 0.0, true);
  UseFont(cr, page);
}

}  // namespace cf::plot
