#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Colours.h"

namespace plot {

struct PictureSize {
  int width, height;  // pixels for PNG, points for SVG and PDF
};

// A rectangle of the data: the function's rectangle or a range of values.
struct DataBox {
  double xMin, xMax, yMin, yMax;
};

// A rectangle on the page, in device units, y downwards.
struct Frame {
  double left, top, width, height;
};

// The frame of the axes in a picture of this size: a title line above, tick labels to the left and
// below, a legend or colour bar to the right.
Frame AxesFrame(PictureSize size);

// Maps the data box onto a frame, x to the right and y upwards.
class AxesMapping {
 public:
  AxesMapping(const DataBox& box, const Frame& frame) : _Box(box), _Frame(frame) {}

  double X(double x) const { return _Frame.left + (x - _Box.xMin) / (_Box.xMax - _Box.xMin) * _Frame.width; }
  double Y(double y) const {
    return _Frame.top + _Frame.height - (y - _Box.yMin) / (_Box.yMax - _Box.yMin) * _Frame.height;
  }
  const DataBox& Box() const { return _Box; }
  const Frame& Area() const { return _Frame; }

 private:
  DataBox _Box;
  Frame _Frame;
};

// Round numbers from lo to hi: multiples of 1, 2 or 5 times a power of ten, about `count` of them.
std::vector<double> RoundTicks(double lo, double hi, int count);

// A tick value as short text: as many decimals as the ticks' spacing needs.
std::string TickLabel(double value, double spacing);

void SetColour(cairo_t* cr, const Colour& colour);

// Text whose anchor point is (x, y); xAlign and yAlign are 0 (left, top), 0.5 (centre) or 1 (right,
// bottom).
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double xAlign, double yAlign);

// A white page with the title line at the top.
void DrawPage(cairo_t* cr, PictureSize size, const std::string& title);

// The frame, the round ticks along both axes with their labels, and the axis names.
void DrawAxes(cairo_t* cr, const AxesMapping& axes, const std::string& xName, const std::string& yName);

// A vertical colour bar to the right of the axes frame for values from lo to hi, logarithmic or
// linear; ticks and labels at the given values (inside [lo, hi]) with the given spacing, and a caption
// above it.
struct ColourBar {
  double lo, hi;
  bool logarithmic;
  std::vector<double> ticks;
  double tickSpacing;  // for the labels of linear ticks
  std::string caption;
};
// The position of value on the bar's scale, 0 at lo and 1 at hi (not clamped); 0 for a value that
// has no place on a logarithmic scale.
double ScalePosition(const ColourBar& bar, double value);
// Draws the bar beside the axes frame, as high as the frame.
void DrawColourBar(cairo_t* cr, const Frame& axes, const ColourBar& bar);
// The vertical device position of value on that bar.
double ColourBarY(const Frame& axes, const ColourBar& bar, double value);

}  // namespace plot
