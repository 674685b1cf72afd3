#pragma once

// Pictures of compact functions, one call per kind, for every front end: the nodes of the tree, a
// map of the values or of the error against f, and surfaces. Each returns the encoded picture; the
// page (size, font, dpi, aspect, title and axis names) and the sampling come from Options.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "CompactEvaluation.h"
#include "LUMMathFunctionXY.h"
#include "Page.h"

class LUMCompactFunctionImp;

namespace cf::plot {

// What a value or error map shows: the value or a derivative, with the captions of its colour bars.
struct Quantity {
  cf::Derivative output;  // its name: cf::NameOf(output).name
  double (LUMMathFunctionXY::*evaluate)(const double&, const double&) const;
  const char* ofG;      // the quantity of the compact function g
  const char* errorOf;  // its error against f; null where an error map does not offer it
};
const std::array<Quantity, 6>& Quantities();

constexpr int smallestGrid = 2;
constexpr int largestGrid = 4000;
constexpr int defaultGrid = 200;
constexpr int defaultSurfaceGrid = 48;
// Each quadrilateral is drawn on its own: beyond this a surface takes long and shows nothing more.
constexpr int largestSurfaceGrid = 500;

struct Options {
  Page page;                         // its title is set from title
  std::optional<std::string> title;  // the page's title: the kind's own when not given, none when empty
  int grid = 0;                      // points per side of the sampling grid; 0 for the kind's default
  // maps: value, dx, dy (errors) or dxx, dxy, dyy too (values); z = g(x, y): what colours it
  std::string what = "value";
  double azimuth = 35.0;  // surfaces: the view, in degrees
  double elevation = 30.0;
  bool nodes = false;  // surfaces: mark the nodes of the (first) function
};

// A compact function, with what a title says of it (an expression or a file) and the tolerance it
// was made to: NaN for a stored one, which keeps none (its quantum is chosen to keep it, not half
// of it).
struct Subject {
  const LUMCompactFunctionImp& g;
  std::string what;
  double tolerance;
};

// Each throws Error for options out of range (named as the tool names them) and for a sample that
// is not finite, naming it and its point.
std::vector<unsigned char> RenderNodes(const Subject& g, Format format, const Options& options);
std::vector<unsigned char> RenderValues(const Subject& g, Format format, const Options& options);
// |f - g| (or the error of the first derivative `what`); f is named fText in the title.
std::vector<unsigned char> RenderErrors(const LUMMathFunctionXY& f, const std::string& fText, const Subject& g,
                                        Format format, const Options& options);
// Samples of data on a grid: values[j * xs.size() + i] at (xs[i], ys[j]), both axes increasing, NaN
// where a sample is missing; what names them in the title.
struct DataGrid {
  const std::vector<double>& xs;
  const std::vector<double>& ys;
  const std::vector<double>& values;
  std::string what;
};
// |g - data| at every sample, each its own cell, the missing ones left without colour and not
// counted. Throws DataError for a grid that is not one (axes, sizes), a sample outside g's rectangle,
// an infinite sample or none to compare; Error for options a data map does not take and for g not
// finite at a sample.
std::vector<unsigned char> RenderDataErrors(const Subject& g, const DataGrid& data, Format format,
                                            const Options& options);
// z = g(x, y) over g's rectangle, coloured by its height or by the derivative `what`.
std::vector<unsigned char> RenderHeightSurface(const Subject& g, Format format, const Options& options);
// The surface (X, Y, Z)(u, v) of three functions, each read at the same relative position (u, v) of
// its own rectangle; description names them in the title.
std::vector<unsigned char> RenderParametricSurface(const std::array<const LUMCompactFunctionImp*, 3>& xyz,
                                                   const std::string& description, Format format,
                                                   const Options& options);

}  // namespace cf::plot
