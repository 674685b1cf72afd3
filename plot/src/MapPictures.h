#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Layout.h"

namespace cf::plot {

// Samples at n x n points spanning a box, its corners included.
struct Grid {
  DataBox box;
  int n = 0;
  std::vector<double> values;  // values[j * n + i] at (X(i), Y(j))

  double X(int i) const { return box.xMin + (box.xMax - box.xMin) * (double(i) / (n - 1)); }
  double Y(int j) const { return box.yMin + (box.yMax - box.yMin) * (double(j) / (n - 1)); }
};

// The largest sample of a grid and where it lies; the first one on ties.
struct GridMaximum {
  double value, x, y;
};
GridMaximum Largest(const Grid& grid);

// A heat map of errors (finite, not negative) on a logarithmic colour bar, with the tolerance (NaN
// for none) marked across the bar and the worst point marked and labelled on the map.
struct ErrorPicture {
  Grid errors;
  GridMaximum worst;
  double tolerance;
  std::string caption;  // what the errors are, e.g. "|f - g|"
};
// The colour bar of an error map: the whole decades that hold the errors and the tolerance, a tick at each.
ColourBar ErrorColourBar(const ErrorPicture& picture);
// Where the map's frame lies on the page, in points.
AxesMapping ErrorMapAxes(cairo_t* cr, const Page& page, const ErrorPicture& picture);
void DrawErrorMap(cairo_t* cr, const Page& page, const ErrorPicture& picture);

// A colour map of finite values on a linear colour bar with contour lines at its round ticks. Where
// the values are flat to within noise (the tolerance they are known to; NaN for none) a contour
// would follow the noise, and is left out.
struct ValuePicture {
  Grid values;
  std::string caption;  // what the values are, e.g. "g" or "dg/dx"
  double noise;
};
// The colour bar of a value map: its round ticks, or the one value of a constant.
ColourBar ValueColourBar(const ValuePicture& picture);
AxesMapping ValueMapAxes(cairo_t* cr, const Page& page, const ValuePicture& picture);
void DrawValueMap(cairo_t* cr, const Page& page, const ValuePicture& picture);

// Adds to the current path the line segments along which the grid, interpolated linearly in each
// cell, crosses level; a cell is skipped where the samples within a few cells around it span no more
// than 2 * noise (pass 0 to keep every crossing).
void AddContour(cairo_t* cr, const AxesMapping& axes, const Grid& grid, double level, double noise);

}  // namespace cf::plot
