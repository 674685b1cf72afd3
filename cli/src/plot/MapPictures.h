#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Layout.h"

namespace plot {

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
// for none) marked on the bar and the worst point marked and labelled on the map.
struct ErrorPicture {
  Grid errors;
  GridMaximum worst;
  double tolerance;
  std::string caption;  // what the errors are, e.g. "|f - g|"
  std::string title;
};
// The colour bar of an error map: whole decades that hold the errors and the tolerance.
ColourBar ErrorColourBar(const ErrorPicture& picture);
void DrawErrorMap(cairo_t* cr, PictureSize size, const ErrorPicture& picture);

// A colour map of finite values on a linear colour bar with contour lines at its round ticks.
struct ValuePicture {
  Grid values;
  std::string caption;  // what the values are, e.g. "g" or "dg/dx"
  std::string title;
};
void DrawValueMap(cairo_t* cr, PictureSize size, const ValuePicture& picture);

// Adds to the current path the line segments along which the grid, interpolated linearly in each
// cell, crosses level.
void AddContour(cairo_t* cr, const AxesMapping& axes, const Grid& grid, double level);

}  // namespace plot
