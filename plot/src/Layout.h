#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "Colours.h"
#include "Page.h"

namespace cf::plot {

// A rectangle of the data: the function's rectangle or a range of values.
struct DataBox {
  double xMin, xMax, yMin, yMax;
};

// A rectangle on the page, in points, y downwards.
struct Frame {
  double left, top, width, height;
};

// Maps the data box onto a frame, x to the right and y upwards.
class AxesMapping {
 public:
  AxesMapping(const DataBox& box, const Frame& frame) : box_(box), frame_(frame) {}

  double X(double x) const { return frame_.left + (x - box_.xMin) / (box_.xMax - box_.xMin) * frame_.width; }
  double Y(double y) const {
    return frame_.top + frame_.height - (y - box_.yMin) / (box_.yMax - box_.yMin) * frame_.height;
  }
  const DataBox& Box() const { return box_; }
  const Frame& Area() const { return frame_; }

 private:
  DataBox box_;
  Frame frame_;
};

// Round numbers from lo to hi: multiples of 1, 2 or 5 times a power of ten, about `count` of them,
// never -0 and never more than a few times count. A range too narrow for doubles to tell round
// numbers apart in it (a constant, or a few units in the last place) gives the one tick at its
// middle; a range that is not finite or out of order gives none.
std::vector<double> RoundTicks(double lo, double hi, int count);

// Whether doubles in [lo, hi] differ by no more than rounding would make them.
bool IsFlatRange(double lo, double hi);

// A tick value as short text: as many decimals as the ticks' spacing needs; the shortest form when
// spacing is 0 (a lone tick).
std::string TickLabel(double value, double spacing);

// The labels of ticks, spaced as the ticks are.
std::vector<std::string> TickLabels(const std::vector<double>& ticks);

// A number in at most six significant digits, as titles print it.
std::string ShortText(double value);

void SetColour(cairo_t* cr, const Colour& colour);

// Sets the current font to the page's size times scale.
void UseFont(cairo_t* cr, const Page& page, double scale = 1.0);

// The width of text in the current font.
double TextWidth(cairo_t* cr, const std::string& text);

// Text whose anchor point is (x, y); xAlign and yAlign are 0 (left, top), 0.5 (centre) or 1 (right,
// bottom). Turned a quarter counter-clockwise when upright, reading upwards.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double xAlign, double yAlign,
              bool upright = false);

// Room kept around the page's edges and between parts, in points.
double PageMargin(const Page& page);
double TickLength(const Page& page);

// The height the page's title takes at its top, margins included.
double TitleHeight(cairo_t* cr, const Page& page);

// A white page with the title (wrapped onto lines where needed) at the top.
void DrawPage(cairo_t* cr, const Page& page);

// The ticks of an axis of the given length in points, labelled so that their labels do not touch.
std::vector<double> AxisTicks(cairo_t* cr, double lo, double hi, double length, bool horizontal, const Page& page);

// The frame of the axes of a map of box: inside the margins, the tick labels and the axis names,
// with sideWidth points kept to its right for a colour bar or legend; with the data's aspect unless
// the page fills the frame.
Frame PlaceAxes(cairo_t* cr, const Page& page, double titleHeight, const DataBox& box, double sideWidth);

// The mapping of a map of box below the page's title: PlaceAxes.
AxesMapping MapAxes(cairo_t* cr, const Page& page, const DataBox& box, double sideWidth);

// The page no higher than the map needs, where its height may fit the map and the map keeps its
// aspect; axesOf gives the map's frame on a page.
Page FitToMap(const Page& page, const std::function<AxesMapping(cairo_t*, const Page&)>& axesOf);

// The frame, the ticks along both axes with their labels, and the page's axis names.
void DrawAxes(cairo_t* cr, const AxesMapping& axes, const Page& page);

// A vertical colour bar to the right of the axes frame for values from lo to hi, logarithmic or
// linear; ticks and labels at the given values (inside [lo, hi]), and a caption beside it.
struct ColourBar {
  double lo, hi;  // equal for a constant: then every value takes the middle colour
  bool logarithmic;
  std::vector<double> ticks;
  std::string caption;
};
// A linear bar from lo to hi, with ticks fine enough that their labels are at least as wide as those of
// the bar drawn (WithTicksFor); values that differ by rounding only are one value, a flat colour with
// its one tick.
ColourBar LinearBar(double lo, double hi, const std::string& caption);
// The bar with as many ticks as a bar of this height has room for: round values on a linear bar,
// every so many decades on a logarithmic one.
ColourBar WithTicksFor(cairo_t* cr, const Page& page, double height, ColourBar bar);
// The position of value on the bar's scale, 0 at lo and 1 at hi (not clamped); 0 for a value that
// has no place on a logarithmic scale, 0.5 on a bar of one value.
double ScalePosition(const ColourBar& bar, double value);
// The tick labels of the bar.
std::vector<std::string> BarLabels(const ColourBar& bar);
// The width the bar takes beside the frame, its labels and caption included.
double ColourBarWidth(cairo_t* cr, const Page& page, const ColourBar& bar);
// The frame of the bar itself, beside the axes frame and as high as it.
Frame ColourBarFrame(const Page& page, const Frame& axes);
// Draws the bar beside the axes frame, as high as the frame; labels listed in skipLabels are left
// out (to make room for a mark).
void DrawColourBar(cairo_t* cr, const Page& page, const Frame& axes, const ColourBar& bar,
                   const std::vector<double>& skipLabels = {});
// The vertical position of value on that bar.
double ColourBarY(const Frame& axes, const ColourBar& bar, double value);

}  // namespace cf::plot
