#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Colours.h"
#include "Layout.h"

namespace plot {

struct Point3 {
  double x, y, z;
};

// A parametric surface sampled on an n x n grid of its parameter square, with marked points on it.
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
  std::string title;
};

// A perspective view of the surface from the azimuth and elevation: its quadrilaterals sorted back
// to front and shaded by the angle between their normal and the light, the marks drawn as dots in
// the same order so that the surface hides those behind it.
void DrawSurface(cairo_t* cr, PictureSize size, const SurfacePicture& picture);

}  // namespace plot
