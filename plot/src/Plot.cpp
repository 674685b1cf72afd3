#include "Plot.h"

#include <cmath>
#include <limits>

#include "LUMCompactFunctionImp.h"
#include "MapPictures.h"
#include "NodesPicture.h"
#include "PictureFile.h"
#include "Sampling.h"
#include "SurfacePicture.h"

namespace cf::plot {

namespace {

double QuantumOf(const LUMCompactFunctionImp& root) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  return quantum;
}

// How closely the value is known, for the contours: the tolerance g was made to, or twice the quantum
// of a stored g, which keeps no tolerance.
double ValueNoise(const Subject& g) { return std::isnan(g.tolerance) ? 2.0 * QuantumOf(g.g) : g.tolerance; }

// ", tolerance T" for g made to a tolerance; ", quantum Q" for a stored g, whose quantum is no measure
// of its tolerance.
std::string AccuracyText(const Subject& g) {
  return std::isnan(g.tolerance) ? ", quantum " + ShortText(QuantumOf(g.g)) : ", tolerance " + ShortText(g.tolerance);
}

const Quantity& QuantityNamed(const std::string& name) {
  for (const Quantity& q : Quantities()) {
    if (name == q.name) return q;
  }
  throw Error("--what must be one of value, dx, dy, dxx, dxy or dyy, not \"" + name + "\"");
}

int GridOf(const Options& options, int byDefault, int largest, const char* kind) {
  if (options.grid == 0) return byDefault;
  if (options.grid < smallestGrid || options.grid > largest) {
    throw Error(std::string("--grid of ") + kind + " must be a whole number from " + std::to_string(smallestGrid) +
                " to " + std::to_string(largest) + ", not " + std::to_string(options.grid));
  }
  return options.grid;
}

// The page of options, titled by the title given or else by the kind's.
Page PageOf(const Options& options, Format format, const std::string& title) {
  CheckPage(options.page, format);
  Page page = options.page;
  page.title = options.title ? *options.title : title;
  return page;
}

std::string ViewText(const Options& options) {
  if (!std::isfinite(options.azimuth) || !std::isfinite(options.elevation)) {
    throw Error("--view needs two finite angles in degrees, AZIMUTH,ELEVATION");
  }
  return "view " + ShortText(options.azimuth) + ", " + ShortText(options.elevation) + " degrees";
}

SurfacePicture SurfaceOf(const Options& options) {
  SurfacePicture picture;
  picture.n = GridOf(options, defaultSurfaceGrid, largestSurfaceGrid, "--kind surface");
  picture.azimuth = options.azimuth;
  picture.elevation = options.elevation;
  return picture;
}

}  // namespace

const std::array<Quantity, 6>& Quantities() {
  static const std::array<Quantity, 6> quantities = {{
      {"value", cf::Derivative::value, &LUMMathFunctionXY::Eval, "g", "|f - g|"},
      {"dx", cf::Derivative::dx, &LUMMathFunctionXY::EvalFirstDerivX, "dg/dx", "|df/dx - dg/dx|"},
      {"dy", cf::Derivative::dy, &LUMMathFunctionXY::EvalFirstDerivY, "dg/dy", "|df/dy - dg/dy|"},
      {"dxx", cf::Derivative::dxx, &LUMMathFunctionXY::EvalSecondDerivX2, "d2g/dx2", nullptr},
      {"dxy", cf::Derivative::dxy, &LUMMathFunctionXY::EvalSecondDerivXY, "d2g/dxdy", nullptr},
      {"dyy", cf::Derivative::dyy, &LUMMathFunctionXY::EvalSecondDerivY2, "d2g/dy2", nullptr},
  }};
  return quantities;
}

std::vector<unsigned char> RenderNodes(const Subject& g, Format format, const Options& options) {
  const NodesPicture picture = NodesOf(g.g);
  const Page page = FitToMap(PageOf(options, format, NodesTitle(g.what, g.tolerance, QuantumOf(g.g), picture.nodes.size())),
                             [&](cairo_t* cr, const Page& p) { return NodesAxes(cr, p, picture); });
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawNodes(cr, page, picture); });
}

std::vector<unsigned char> RenderValues(const Subject& g, Format format, const Options& options) {
  const Quantity& q = QuantityNamed(options.what);
  ValuePicture picture;
  picture.values = SampleCompact(g.g, GridOf(options, defaultGrid, largestGrid, "--kind value"), q.output, q.ofG);
  picture.caption = q.ofG;
  // The value is known to its tolerance; a derivative's noise is not known.
  const bool value = q.output == cf::Derivative::value;
  picture.noise = value ? ValueNoise(g) : std::numeric_limits<double>::quiet_NaN();
  const std::string of = value ? "" : std::string(q.ofG) + " of ";
  const Page page = FitToMap(PageOf(options, format, of + "g = " + g.what + AccuracyText(g)),
                             [&](cairo_t* cr, const Page& p) { return ValueMapAxes(cr, p, picture); });
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawValueMap(cr, page, picture); });
}

std::vector<unsigned char> RenderErrors(const LUMMathFunctionXY& f, const std::string& fText, const Subject& g,
                                        Format format, const Options& options) {
  const Quantity& q = QuantityNamed(options.what);
  if (q.errorOf == nullptr) throw Error("--what " + options.what + ": --kind error maps the error of value, dx or dy");
  const int n = GridOf(options, defaultGrid, largestGrid, "--kind error");
  ErrorPicture picture;
  picture.errors = SampleErrors(f, q.evaluate, SampleCompact(g.g, n, q.output, "g"), q.errorOf);
  picture.worst = Largest(picture.errors);
  // A stored g keeps no tolerance: no mark.
  picture.tolerance = q.output == cf::Derivative::value ? g.tolerance : std::numeric_limits<double>::quiet_NaN();
  picture.caption = q.errorOf;
  const Page page = FitToMap(
      PageOf(options, format,
             "f = " + fText + ", g = " + g.what + ": worst " + q.errorOf + " = " + ShortText(picture.worst.value) +
                 " at " + PointText(picture.worst.x, picture.worst.y)),
      [&](cairo_t* cr, const Page& p) { return ErrorMapAxes(cr, p, picture); });
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawErrorMap(cr, page, picture); });
}

std::vector<unsigned char> RenderHeightSurface(const Subject& g, Format format, const Options& options) {
  const std::string view = ViewText(options);
  SurfacePicture picture = SurfaceOf(options);
  const Grid heights = SampleCompact(g.g, picture.n, cf::Derivative::value, "g");
  for (int j = 0; j < picture.n; ++j) {
    for (int i = 0; i < picture.n; ++i) {
      picture.points.push_back({heights.X(i), heights.Y(j), heights.values[std::size_t(j) * picture.n + i]});
    }
  }
  if (options.nodes) {
    for (const PlacedNode& node : PlaceNodes(g.g)) {
      picture.marks.push_back({{node.x, node.y, Finite(g.g.Eval(node.x, node.y), "g", node.x, node.y)},
                               NodeColour(FamilyOfSlot(node.slot), node.level)});
    }
  }
  picture.axisNames = {options.page.xLabel, options.page.yLabel, "g"};
  // Coloured by the height, or by a derivative of g.
  const Quantity& q = QuantityNamed(options.what);
  if (q.output != cf::Derivative::value) picture.colours = SampleCompact(g.g, picture.n, q.output, q.ofG).values;
  picture.caption = q.ofG;
  const Page page = FitToSurface(
      PageOf(options, format, "z = g(x, y), g = " + g.what + AccuracyText(g) + ", " + view),
      picture);
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawSurface(cr, page, picture); });
}

std::vector<unsigned char> RenderParametricSurface(const std::array<const LUMCompactFunctionImp*, 3>& xyz,
                                                   const std::string& description, Format format,
                                                   const Options& options) {
  const std::string view = ViewText(options);
  if (options.what != "value") throw Error("--what colours the surface z = g(x, y) only, not three functions");
  // Each function is read at the same relative position of its own rectangle.
  auto point = [&](double u, double v) {
    double coordinates[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const DataBox r = RectangleOf(*xyz[k]);
      const double x = r.xMin + u * (r.xMax - r.xMin);
      const double y = r.yMin + v * (r.yMax - r.yMin);
      static const char* const names[3] = {"X", "Y", "Z"};
      coordinates[k] = Finite(xyz[k]->Eval(x, y), names[k], u, v, "the parameters ");
    }
    return Point3{coordinates[0], coordinates[1], coordinates[2]};
  };
  SurfacePicture picture = SurfaceOf(options);
  for (int j = 0; j < picture.n; ++j) {
    for (int i = 0; i < picture.n; ++i) picture.points.push_back(point(double(i) / (picture.n - 1), double(j) / (picture.n - 1)));
  }
  std::string marked;
  if (options.nodes) {
    const DataBox xBox = RectangleOf(*xyz[0]);
    const std::vector<PlacedNode> nodes = PlaceNodes(*xyz[0]);
    for (const PlacedNode& node : nodes) {
      const double u = (node.x - xBox.xMin) / (xBox.xMax - xBox.xMin);
      const double v = (node.y - xBox.yMin) / (xBox.yMax - xBox.yMin);
      picture.marks.push_back({point(u, v), NodeColour(FamilyOfSlot(node.slot), node.level)});
    }
    marked = ", the " + std::to_string(nodes.size()) + " nodes of X marked";
  }
  picture.sameUnits = true;
  picture.axisNames = {"X", "Y", "Z"};
  picture.caption = "Z";
  const Page page = FitToSurface(PageOf(options, format, description + ", " + view + marked), picture);
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawSurface(cr, page, picture); });
}

}  // namespace cf::plot
