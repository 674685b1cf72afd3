/*
 * Turns a function, and for errors a second function or data, into the bytes of a finished
 * picture. Each Render function follows one path: check the options, sample into a picture struct,
 * build a title from the results, fit the page to the picture, and hand RenderPicture a callback
 * that draws it. The page is fitted last because it needs the title and the filled picture.
 * Quantities ties the names accepted by the option for what to draw to the evaluators and
 * captions, and NaN stands throughout for a tolerance that is not known.
 */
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

// The reference points into the static table of Quantities, so callers may keep it.
const Quantity& QuantityNamed(const std::string& name) {
  for (const Quantity& q : Quantities()) {
    if (name == cf::NameOf(q.output).name) return q;
  }
  throw Error("--what must be one of value, dx, dy, dxx, dxy or dyy, not \"" + name + "\"");
}

int GridOf(const Options& options, int byDefault, int largest, const char* kind) {
  // Zero means that no grid was asked for; the default is taken without a test of its range.
  if (options.grid == 0) return byDefault;
  if (options.grid < smallestGrid || options.grid > largest) {
    throw Error(std::string("--grid of ") + kind + " must be a whole number from " + std::to_string(smallestGrid) +
                " to " + std::to_string(largest) + ", not " + std::to_string(options.grid));
  }
  return options.grid;
}

// The page of options, titled by the title given or else by the kind's.
Page PageOf(const Options& options, Format format, const std::string& title) {
  // The checks come first, so bad page settings stop the work before anything is laid out. A title
  // that is given replaces the usual one even if it is empty.
  CheckPage(options.page, format);
  Page page = options.page;
  page.title = options.title ? *options.title : title;
  return page;
}

// Also the check of the angles: both surface functions call it first, so a bad view is refused
// before any sampling.
std::string ViewText(const Options& options) {
  if (!std::isfinite(options.azimuth) || !std::isfinite(options.elevation)) {
    throw Error("--view needs two finite angles in degrees, AZIMUTH,ELEVATION");
  }
  return "view " + ShortText(options.azimuth) + ", " + ShortText(options.elevation) + " degrees";
}

// Throws Error unless axis has two samples or more, each finite and above the one before.
void CheckAxis(const std::vector<double>& axis, const char* name) {
  if (axis.size() < 2) throw DataError(std::string("the data need two samples or more along ") + name);
  for (std::size_t i = 0; i < axis.size(); ++i) {
    // Equal neighbours are refused as well as falling ones: 0, 1, 1 fails at sample 2. The first
    // sample has none before it and need only be finite.
    if (!std::isfinite(axis[i]) || (i != 0 && !(axis[i] > axis[i - 1]))) {
      throw DataError(std::string("the data's ") + name + " axis must increase, finite, at sample " +
                      std::to_string(i));
    }
  }
}

// Throws Error unless every sample of data lies in the rectangle of g.
void CheckInside(const DataGrid& data, const DataBox& box) {
  // Looking at the ends is enough because CheckAxis has already made sure that both axes increase
  // and are not empty.
  const bool inside = data.xs.front() >= box.xMin && data.xs.back() <= box.xMax && data.ys.front() >= box.yMin &&
                      data.ys.back() <= box.yMax;
  if (!inside) {
    throw DataError("the samples of " + data.what + " span [" + ShortText(data.xs.front()) + ", " +
                    ShortText(data.xs.back()) + "] x [" + ShortText(data.ys.front()) + ", " +
                    ShortText(data.ys.back()) + "], beyond the function's rectangle [" + ShortText(box.xMin) + ", " +
                    ShortText(box.xMax) + "] x [" + ShortText(box.yMin) + ", " + ShortText(box.yMax) + "]");
  }
}

// The largest error that is not NaN and its point, the first on ties; value NaN when every one is.
GridMaximum LargestPresent(const DataErrorPicture& picture) {
  // No comparison with NaN holds, so the first error present always replaces this start; after
  // that only a strictly larger one does. For NaN, 2, 5, 5 the result is the first 5.
  GridMaximum worst{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
  for (std::size_t k = 0; k < picture.errors.size(); ++k) {
    const double e = picture.errors[k];
    if (!std::isnan(e) && !(e <= worst.value)) {
      worst = {e, picture.xs[k % picture.xs.size()], picture.ys[k / picture.xs.size()]};
    }
  }
  return worst;
}

// Fills in only the grid size and the view; the caller adds points, marks, names and caption.
SurfacePicture SurfaceOf(const Options& options) {
  SurfacePicture picture;
  picture.n = GridOf(options, defaultSurfaceGrid, largestSurfaceGrid, "--kind surface");
  picture.azimuth = options.azimuth;
  picture.elevation = options.elevation;
  return picture;
}

}  // namespace

// The second derivatives have no caption for an error, and RenderErrors takes that null as the
// sign to refuse them. The member pointer lets the same quantity be evaluated on f as is sampled
// from g.
const std::array<Quantity, 6>& Quantities() {
  static const std::array<Quantity, 6> quantities = {{
      {cf::Derivative::value, &LUMMathFunctionXY::Eval, "g", "|f - g|"},
      {cf::Derivative::dx, &LUMMathFunctionXY::EvalFirstDerivX, "dg/dx", "|df/dx - dg/dx|"},
      {cf::Derivative::dy, &LUMMathFunctionXY::EvalFirstDerivY, "dg/dy", "|df/dy - dg/dy|"},
      {cf::Derivative::dxx, &LUMMathFunctionXY::EvalSecondDerivX2, "d2g/dx2", nullptr},
      {cf::Derivative::dxy, &LUMMathFunctionXY::EvalSecondDerivXY, "d2g/dxdy", nullptr},
      {cf::Derivative::dyy, &LUMMathFunctionXY::EvalSecondDerivY2, "d2g/dy2", nullptr},
  }};
  return quantities;
}

std::vector<unsigned char> RenderNodes(const Subject& g, Format format, const Options& options) {
  // The nodes are collected once, ahead of the page: their number goes into the title and their
  // families set the width of the legend.
  const NodesPicture picture = NodesOf(g.g);
  const Page page =
      FitToMap(PageOf(options, format, NodesTitle(g.what, g.tolerance, QuantumOf(g.g), picture.nodes.size())),
               [&](cairo_t* cr, const Page& p) { return NodesAxes(cr, p, picture); });
  // Capturing by reference is sound here because RenderPicture calls the callback before it
  // returns.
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
  // The title names a derivative before the function, as in "dg/dx of g = ...", while the value
  // needs no prefix.
  const std::string of = value ? "" : std::string(q.ofG) + " of ";
  const Page page = FitToMap(PageOf(options, format, of + "g = " + g.what + AccuracyText(g)),
                             [&](cairo_t* cr, const Page& p) { return ValueMapAxes(cr, p, picture); });
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawValueMap(cr, page, picture); });
}

std::vector<unsigned char> RenderErrors(const LUMMathFunctionXY& f, const std::string& fText, const Subject& g,
                                        Format format, const Options& options) {
  const Quantity& q = QuantityNamed(options.what);
  // Refused before sampling, since the error's caption is needed for the samples, the title and
  // the colour bar.
  if (q.errorOf == nullptr) throw Error("--what " + options.what + ": --kind error maps the error of value, dx or dy");
  const int n = GridOf(options, defaultGrid, largestGrid, "--kind error");
  ErrorPicture picture;
  // g is sampled first, and its grid then goes to SampleErrors with the evaluator of the same
  // quantity for f, so that like is compared with like.
  picture.errors = SampleErrors(f, q.evaluate, SampleCompact(g.g, n, q.output, "g"), q.errorOf);
  // Found before the page is made, because the title states the worst error and its point.
  picture.worst = Largest(picture.errors);
  // A stored g keeps no tolerance: no mark.
  picture.tolerance = q.output == cf::Derivative::value ? g.tolerance : std::numeric_limits<double>::quiet_NaN();
  picture.caption = q.errorOf;
  const Page page =
      FitToMap(PageOf(options, format,
                      "f = " + fText + ", g = " + g.what + ": worst " + q.errorOf + " = " +
                          ShortText(picture.worst.value) + " at " + PointText(picture.worst.x, picture.worst.y)),
               [&](cairo_t* cr, const Page& p) { return ErrorMapAxes(cr, p, picture); });
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawErrorMap(cr, page, picture); });
}

std::vector<unsigned char> RenderDataErrors(const Subject& g, const DataGrid& data, Format format,
                                            const Options& options) {
  // Both options are refused rather than ignored, as the data fix the quantity and the sample
  // points themselves.
  if (options.what != "value") throw Error("--what " + options.what + ": the data hold values only");
  if (options.grid != 0) throw Error("--grid: the map of the data has a cell at each sample");
  // The axes are checked before anything else uses them: CheckInside reads their first and last
  // samples, and the indexing below divides by the number of xs.
  CheckAxis(data.xs, "x");
  CheckAxis(data.ys, "y");
  // One value per pair of x and y is what lets a single index k run over data and errors alike.
  if (data.values.size() != data.xs.size() * data.ys.size()) {
    throw DataError("the data hold " + std::to_string(data.values.size()) + " values for " +
                    std::to_string(data.xs.size()) + " x " + std::to_string(data.ys.size()) + " samples");
  }
  CheckInside(data, RectangleOf(g.g));
  // The errors start out as the samples of g at the data's points; the loop below overwrites each
  // with its distance from the data. The worst is filled in after that.
  DataErrorPicture picture{data.xs, data.ys, SampleCompactAt(g.g, data.xs, data.ys), {}, g.tolerance, "|g - data|"};
  std::size_t present = 0;
  for (std::size_t k = 0; k < picture.errors.size(); ++k) {
    // x runs fastest: with 3 xs, k = 5 is xs[2] and ys[1].
    const double x = data.xs[k % data.xs.size()], y = data.ys[k / data.xs.size()];
    // NaN marks a missing sample. It is carried into the errors, where LargestPresent skips it,
    // and is not counted as present.
    if (std::isnan(data.values[k])) {
      picture.errors[k] = data.values[k];
      continue;
    }
    // With NaN dealt with above, this catches the infinities, which are an error in the data and
    // not a gap.
    if (!std::isfinite(data.values[k])) {
      throw DataError("the data hold " + ShortText(data.values[k]) + " at " + PointText(x, y) +
                      ", not a number to compare");
    }
    picture.errors[k] = Finite(std::fabs(picture.errors[k] - data.values[k]), "|g - data|", x, y);
    ++present;
  }
  picture.worst = LargestPresent(picture);
  // With nothing present the worst value is NaN; the throw keeps it out of the title and the
  // drawing.
  if (present == 0) throw DataError("every sample of " + data.what + " is missing: no error to map");
  // For 12 samples of which 2 are NaN the title ends in "of 10 samples, 2 missing".
  const std::string missing =
      present == picture.errors.size() ? "" : ", " + std::to_string(picture.errors.size() - present) + " missing";
  const Page page = FitToMap(
      PageOf(options, format,
             "g = " + g.what + " against the data " + data.what + AccuracyText(g) +
                 ": worst |g - data| = " + ShortText(picture.worst.value) + " at " +
                 PointText(picture.worst.x, picture.worst.y) + " of " + std::to_string(present) + " samples" + missing),
      [&](cairo_t* cr, const Page& p) { return DataErrorMapAxes(cr, p, picture); });
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawDataErrorMap(cr, page, picture); });
}

std::vector<unsigned char> RenderHeightSurface(const Subject& g, Format format, const Options& options) {
  const std::string view = ViewText(options);
  SurfacePicture picture = SurfaceOf(options);
  // Sampled on picture.n points a side, the same number the surface is drawn with.
  const Grid heights = SampleCompact(g.g, picture.n, cf::Derivative::value, "g");
  // Points go in row by row with x fastest, the order of Grid::values, so that the colours taken
  // from another grid below match them one to one.
  for (int j = 0; j < picture.n; ++j) {
    for (int i = 0; i < picture.n; ++i) {
      picture.points.push_back({heights.X(i), heights.Y(j), heights.values[std::size_t(j) * picture.n + i]});
    }
  }
  if (options.nodes) {
    // Each mark is placed at the height of g at its node, so it lies on the surface even where no
    // grid point falls.
    for (const PlacedNode& node : PlaceNodes(g.g)) {
      picture.marks.push_back({{node.x, node.y, Finite(g.g.Eval(node.x, node.y), "g", node.x, node.y)},
                               NodeColour(FamilyOfSlot(node.slot), node.level)});
    }
  }
  picture.axisNames = {options.page.xLabel, options.page.yLabel, "g"};
  // Coloured by the height, or by a derivative of g.
  const Quantity& q = QuantityNamed(options.what);
  // Left empty for the value, when the height itself gives the colour. A derivative is sampled
  // with the same n, giving one number for each point.
  if (q.output != cf::Derivative::value) picture.colours = SampleCompact(g.g, picture.n, q.output, q.ofG).values;
  picture.caption = q.ofG;
  const Page page =
      FitToSurface(PageOf(options, format, "z = g(x, y), g = " + g.what + AccuracyText(g) + ", " + view), picture);
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawSurface(cr, page, picture); });
}

std::vector<unsigned char> RenderParametricSurface(const std::array<const LUMCompactFunctionImp*, 3>& xyz,
                                                   const std::string& description, Format format,
                                                   const Options& options) {
  const std::string view = ViewText(options);
  // Colouring by a derivative needs a single g, so any other choice than the value is refused
  // here.
  if (options.what != "value") throw Error("--what colours the surface z = g(x, y) only, not three functions");
  // Each function is read at the same relative position of its own rectangle.
  auto point = [&](double u, double v) {
    // u and v run from 0 to 1 across each rectangle: with X over [0, 2] and Y over [0, 10], u =
    // 0.5 reads X at x = 1 and Y at x = 5.
    double coordinates[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const DataBox r = RectangleOf(*xyz[k]);
      const double x = r.xMin + u * (r.xMax - r.xMin);
      const double y = r.yMin + v * (r.yMax - r.yMin);
      static const char* const names[3] = {"X", "Y", "Z"};
      // A bad value is reported by u and v, the only coordinates that the three functions share.
      coordinates[k] = Finite(xyz[k]->Eval(x, y), names[k], u, v, "the parameters ");
    }
    return Point3{coordinates[0], coordinates[1], coordinates[2]};
  };
  SurfacePicture picture = SurfaceOf(options);
  // v is the outer loop and u the inner one, so points are stored as for a height surface. With n
  // = 5, u takes 0, 0.25, 0.5, 0.75 and 1; n must be at least 2 for the division.
  for (int j = 0; j < picture.n; ++j) {
    for (int i = 0; i < picture.n; ++i)
      picture.points.push_back(point(double(i) / (picture.n - 1), double(j) / (picture.n - 1)));
  }
  std::string marked;
  if (options.nodes) {
    // Only the tree of the first function is marked; the nodes of the other two are not shown.
    const DataBox xBox = RectangleOf(*xyz[0]);
    const std::vector<PlacedNode> nodes = PlaceNodes(*xyz[0]);
    for (const PlacedNode& node : nodes) {
      // Undoes the mapping inside point for X: a node at x = 0.5 in [0, 2] has u = 0.25. Passing u
      // and v back through point puts the mark on the surface.
      const double u = (node.x - xBox.xMin) / (xBox.xMax - xBox.xMin);
      const double v = (node.y - xBox.yMin) / (xBox.yMax - xBox.yMin);
      picture.marks.push_back({point(u, v), NodeColour(FamilyOfSlot(node.slot), node.level)});
    }
    // Stays empty when no nodes are asked for, so the title then ends with the view.
    marked = ", the " + std::to_string(nodes.size()) + " nodes of X marked";
  }
  picture.sameUnits = true;
  picture.axisNames = {"X", "Y", "Z"};
  picture.caption = "Z";
  // The page is fitted only now that points, marks and axis names are all in the picture.
  const Page page = FitToSurface(PageOf(options, format, description + ", " + view + marked), picture);
  return RenderPicture(format, page, [&](cairo_t* cr) { DrawSurface(cr, page, picture); });
}

}  // namespace cf::plot
