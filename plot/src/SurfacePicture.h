#pragma once

#include <cairo.h>

#include <array>
#include <string>
#include <vector>

#include "Colours.h"
#include "Layout.h"

namespace cf::plot {

struct Point3 {
  double x, y, z;
};

// A surface sampled on an n x n grid of its parameter square (for z = g(x, y), the rectangle), with
// marked points on it.
struct SurfacePicture {
  int n = 0;
  std::vector<Point3> points;  // points[j * n + i]
  struct Mark {
    Point3 point;
    Colour colour;
  };
  std::vector<Mark> marks;
  double azimuth = 0.0;    // degrees around the z axis, from the x axis
  double elevation = 0.0;  // degrees above the x-y plane
  // x, y and z in one unit (a parametric surface); otherwise the heights are scaled to the box, and x
  // and y are in one unit unless the page fills its frame.
  bool sameUnits = false;
  std::array<std::string, 3> axisNames = {"x", "y", "z"};
  // What colours the surface, one value per point; empty for the heights z.
  std::vector<double> colours;
  std::string caption;  // of the colour bar
};

// The page no higher than the drawing of the surface needs, where its height may fit the drawing.
Page FitToSurface(const Page& page, const SurfacePicture& picture);

// A perspective view of the surface from the azimuth and elevation: its quadrilaterals sorted back
// to front, coloured by height on a colour bar and shaded by the angle between their normal and the
// light (or by the colours given), the marks drawn as dots in the same order so that the surface hides those behind it; the
// front edges of the box around it carry the axes' ticks and names.
void DrawSurface(cairo_t* cr, const Page& page, const SurfacePicture& picture);

}  // namespace cf::plot
