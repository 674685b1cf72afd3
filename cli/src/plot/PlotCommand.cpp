/*
 * Implements the plot subcommand, which draws the node tree, the error, the values or a parametric
 * surface of compact functions. The constructor binds the options to members, largely as text, and
 * Run checks them together before it starts any approximation. It then calls the method of the
 * chosen kind, which loads or approximates what it needs, samples it into a picture structure and
 * passes a drawing callback to WritePicture. The option checks must come before the drawing
 * methods, which rely on them without testing again. The free functions at the end offer the path
 * check and the tree picture to callers outside the subcommand.
 */
#include "PlotCommand.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "ApproximationOptions.h"
#include "ExpressionError.h"
#include "FunctionSource.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "MapPictures.h"
#include "NodesPicture.h"
#include "Numbers.h"
#include "PictureFile.h"
#include "Report.h"
#include "Sampling.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "SurfacePicture.h"
#include "SurfaceSource.h"
#include "UsageError.h"

namespace {

// What --what may choose, with the captions of the colour bars.
struct Quantity {
  const char* name;
  // Selects the quantity on the side of g, while evaluate computes it for f; both must mean the
  // same one, or an error map would compare unlike things.
  cf::Derivative output;
  plot::Evaluator evaluate;
  const char* ofG;      // the quantity of the compact function g
  const char* errorOf;  // its error against f; null where an error map does not offer it
};

// The value row must stay first: Chosen falls back to it when --what is absent, and PlotError and
// PlotValue compare addresses with it to tell the value from a derivative.
const std::array<Quantity, 6> quantities = {{
    {"value", cf::Derivative::value, &LUMMathFunctionXY::Eval, "g", "|f - g|"},
    {"dx", cf::Derivative::dx, &LUMMathFunctionXY::EvalFirstDerivX, "dg/dx", "|df/dx - dg/dx|"},
    {"dy", cf::Derivative::dy, &LUMMathFunctionXY::EvalFirstDerivY, "dg/dy", "|df/dy - dg/dy|"},
    {"dxx", cf::Derivative::dxx, &LUMMathFunctionXY::EvalSecondDerivX2, "d2g/dx2", nullptr},
    {"dxy", cf::Derivative::dxy, &LUMMathFunctionXY::EvalSecondDerivXY, "d2g/dxdy", nullptr},
    {"dyy", cf::Derivative::dyy, &LUMMathFunctionXY::EvalSecondDerivY2, "d2g/dy2", nullptr},
}};

constexpr plot::PictureSize defaultSize{900, 700};
constexpr plot::PictureSize smallestSize{240, 180};
constexpr int largestSide = 8000;
// Sample positions divide by the points per side less one, so a single point would divide by zero.
constexpr int smallestGrid = 2;
constexpr int largestGrid = 4000;
constexpr int defaultGrid = 200;
constexpr int defaultSurfaceGrid = 48;
// Each quadrilateral is drawn on its own: beyond this a surface takes long and shows nothing more.
constexpr int largestSurfaceGrid = 500;

// The enumerators and kindNames must keep the same order, because an index into the names is cast
// to a Kind and back.
enum class Kind { Nodes, Error, Value, Surface };
const std::array<const char*, 4> kindNames = {"nodes", "error", "value", "surface"};

// Splits at the first x, so "900x700" gives 900 and 700. The height is parsed only after a good
// width, so an empty height stands for every failure: no x, a bad width or a bad height.
plot::PictureSize ParseSize(const std::string& text) {
  const std::size_t times = text.find('x');
  const std::optional<int> width =
      times == std::string::npos ? std::nullopt : ParseWholeNumber(text.substr(0, times), smallestSize.width, largestSide);
  const std::optional<int> height =
      width ? ParseWholeNumber(text.substr(times + 1), smallestSize.height, largestSide) : std::nullopt;
  if (!height) {
    throw UsageError("--size must be WxH, from " + std::to_string(smallestSize.width) + "x" +
                     std::to_string(smallestSize.height) + " to " + std::to_string(largestSide) + "x" +
                     std::to_string(largestSide) + ", not \"" + text + "\"");
  }
  return {*width, *height};
}

void WriteNodes(const std::string& path, plot::PictureSize size, const LUMCompactFunctionImp& root,
                const std::string& what, double tolerance) {
  // The tree is laid out before WritePicture starts; the callback refers to this local picture,
  // which lives until the drawing is over.
  const plot::NodesPicture picture = plot::NodesOf(root, what, tolerance);
  plot::WritePicture(path, size, [&](cairo_t* cr) { plot::DrawNodes(cr, size, picture); });
}

class PlotCommand {
 public:
  // Members are initialised in the order of their declaration, so _Approximation exists before
  // _Surface takes it. The parser keeps references to members, and the --kind callback keeps this,
  // so the object must not move before parsing is done.
  explicit PlotCommand(CLI::App& command)
      : _Expression(command, FunctionSource::StoredFunctions::Refused),
        _Approximation(command, {-1.0, 1.0, 0.0, 1.0}, 2e-3),
        _Surface(command, _Approximation) {
    command.add_option("-o,--output", _Output, "the picture to write: FILE.png, FILE.svg or FILE.pdf")->required();
    // IsMember rejects unknown names before the callback runs. The default_str call changes the
    // help text alone; the real default is the initialiser of _Kind.
    command
        .add_option_function<std::string>(
            "--kind", [this](const std::string& name) { _Kind = Kind(KindIndex(name)); },
            "nodes (the tree), error (|f - g|), value (g) or surface (three functions X, Y, Z)")
        ->check(CLI::IsMember(std::vector<std::string>(kindNames.begin(), kindNames.end())))
        ->default_str("nodes");
    _InOption = command.add_option("--in", _In, "the compact function g, stored in a file (bits or compact format)");
    command.add_option("--size", _Size, "the picture's size in pixels (PNG) or points")->capture_default_str();
    // The number stays text here, because both its default and its upper limit depend on the kind;
    // CheckOptionsOfKind parses it and words the error.
    _GridOption = command.add_option("--grid", _Grid, "points per side of the sampling grid (default 200; surface: 48)")
                      ->type_name("INT:INT in [" + std::to_string(smallestGrid) + " - " +
                                  std::to_string(largestGrid) + "]");
    // All six names pass the parser, even with --kind error; CheckOptionsOfKind later refuses
    // those that have no error map.
    std::vector<std::string> names;
    for (const Quantity& q : quantities) names.push_back(q.name);
    command
        .add_option("--what", _What, "error: value, dx or dy; value: value, dx, dy, dxx, dxy or dyy (default value)")
        ->check(CLI::IsMember(names));
    _ViewOption = command.add_option("--view", _View, "surface: the view's AZIMUTH,ELEVATION in degrees")
                      ->delimiter(',')
                      ->type_name("FLOAT")
                      ->expected(2)
                      ->capture_default_str();
  }

  int Run(const CommandStreams&) const {
    // The checks run first so that a mistake in the options is reported before a possibly long
    // approximation. The view is parsed for every kind, which its default passes.
    CheckPicturePath(_Output);
    CheckOptionsOfKind();
    const plot::PictureSize size = ParseSize(_Size);
    const std::array<double, 2> view = CheckedView();
    switch (_Kind) {
      case Kind::Nodes:
        PlotNodesOf(size);
        break;
      case Kind::Error:
        PlotError(size);
        break;
      case Kind::Value:
        PlotValue(size);
        break;
      case Kind::Surface:
        PlotSurface(size, view);
        break;
    }
    return 0;
  }

 private:
  // The result for an unknown name is the index of nodes, but the parser has already refused such
  // names.
  static int KindIndex(const std::string& name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
      if (name == kindNames[i]) return int(i);
    }
    return 0;
  }

  // Refuses combinations that the parser accepts option by option. It throws at the first
  // conflict, so the order of the tests decides which message the user sees.
  void CheckOptionsOfKind() const {
    const std::string kind = std::string("--kind ") + kindNames[int(_Kind)];
    // Builds one sentence from its parts, for example "--grid goes with --kind error, value or
    // surface, not with --kind nodes".
    auto refuse = [&](bool given, const std::string& what, const std::string& kinds) {
      if (given) throw UsageError(what + " goes with " + kinds + ", not with " + kind);
    };
    const bool surface = _Kind == Kind::Surface;
    refuse(!surface && _Surface.HasFiles(), "FX FY FZ", "--kind surface");
    refuse(!surface && _Surface.HasExpressions(), "--x, --y and --z", "--kind surface");
    const bool gridGiven = _GridOption->count() != 0;
    refuse(!surface && _ViewOption->count() != 0, "--view", "--kind surface");
    refuse(surface && (_InOption->count() != 0 || _Expression.ExpressionGiven()), "--in and --f",
           "--kind nodes, error or value");
    refuse(_Kind == Kind::Nodes && gridGiven, "--grid", "--kind error, value or surface");
    // With --in, g is the stored function: an expression may only be the f of an error map.
    const bool stored = !_In.empty();
    refuse(stored && _Kind != Kind::Error && _Expression.ExpressionGiven(), "--f with --in", "--kind error");
    if (stored && (_Approximation.RectangleGiven() || _Approximation.ToleranceGiven())) {
      throw UsageError("--rect and --tol are for an expression to approximate; the function of --in has its own");
    }
    refuse((_Kind == Kind::Nodes || surface) && !_What.empty(), "--what", "--kind error or value");
    // This must come before the next test and before any drawing, since Grid() dereferences the
    // parsed number without looking whether parsing succeeded.
    if (gridGiven && !ParseWholeNumber(_Grid, smallestGrid, largestGrid)) {
      throw UsageError("--grid must be a whole number from " + std::to_string(smallestGrid) + " to " +
                       std::to_string(largestGrid) + ", not " + cf::Excerpt(_Grid));
    }
    // The general limit of 4000 has passed by now; a surface accepts 500 and refuses 501. As
    // --grid was given, the argument of Grid() plays no part here.
    if (surface && gridGiven && Grid(defaultSurfaceGrid) > largestSurfaceGrid) {
      throw UsageError("--grid of --kind surface is at most " + std::to_string(largestSurfaceGrid) +
                       " quadrilaterals a side");
    }
    // Past this test errorOf is not null for an error map, which PlotError needs because it makes
    // strings of it.
    if (_Kind == Kind::Error && Chosen().errorOf == nullptr) {
      throw UsageError("--what " + _What + ": --kind error maps the error of value, dx or dy");
    }
    if (_Kind == Kind::Error && _InOption->count() != 0 && !_Expression.ExpressionGiven()) {
      throw UsageError("--kind error needs f: give --f EXPR to compare the function of --in with");
    }
  }

  // Returns a reference into the table, not a copy, so that callers can compare its address with
  // the first row. An absent --what matches no name and gives that row.
  const Quantity& Chosen() const {
    for (const Quantity& q : quantities) {
      if (_What == q.name) return q;
    }
    return quantities[0];
  }

  // The angles of --view; throws UsageError unless they are two finite numbers.
  std::array<double, 2> CheckedView() const {
    // An angle that is missing or does not parse leaves its entry empty, so both cases end in the
    // same error.
    std::array<std::optional<double>, 2> angles;
    for (std::size_t i = 0; i < angles.size() && i < _View.size(); ++i) angles[i] = ParseNumber(_View[i]);
    if (!angles[0] || !angles[1]) throw UsageError("--view needs two finite angles in degrees, AZIMUTH,ELEVATION");
    return {*angles[0], *angles[1]};
  }

  // The points per side of --grid, checked by CheckOptionsOfKind; otherwise the default given.
  int Grid(int byDefault = defaultGrid) const {
    return _GridOption->count() != 0 ? *ParseWholeNumber(_Grid, smallestGrid, largestGrid) : byDefault;
  }

  // The compact function g of the nodes, error and value pictures: the stored one of --in, or f's
  // approximation; with what the title says of it and the tolerance (NaN for a stored one).
  struct Approximation {
    // Owned here, so the root that GetImp returns is used only while this structure is alive.
    std::unique_ptr<LUMCompactFunction> g;
    std::string what;
    double tolerance;
  };
  // With --in, f is not touched and may be empty. Without it, f must be open, because its function
  // and its description are dereferenced.
  Approximation OpenG(const SourcedFunction& f) const {
    if (!_In.empty()) return {LoadStoredFunction(_In).function, _In, std::numeric_limits<double>::quiet_NaN()};
    const double tolerance = _Approximation.CheckedTolerance();
    return {Approximate(*f.function, _Approximation.CheckedRectangle(), tolerance, _Approximation.CheckedLimits()),
            (*f.description)["f"].get<std::string>(), tolerance};
  }

  void PlotNodesOf(plot::PictureSize size) const {
    // Opened only when g has to be approximated; with --in, OpenG ignores the empty one.
    const SourcedFunction f = _In.empty() ? _Expression.Open() : SourcedFunction{};
    const Approximation g = OpenG(f);
    WriteNodes(_Output, size, *g.g->GetImp(), g.what, g.tolerance);
  }

  void PlotError(plot::PictureSize size) const {
    // Opened even with --in, unlike in the other pictures: f is what g is compared with, and
    // without --in also what g is made from.
    const SourcedFunction f = _Expression.Open();
    const Approximation g = OpenG(f);
    // Its address decides about the tolerance below: the tolerance applies to the value of g, so
    // the bar of a dx or dy error gets no mark.
    const Quantity& q = Chosen();
    plot::ErrorPicture picture;
    // The samples of g come first and fix the points, 200 a side by default; f is then evaluated
    // through the matching member function.
    picture.errors = plot::SampleErrors(*f.function, q.evaluate,
                                        plot::SampleCompact(*g.g->GetImp(), Grid(), q.output, "g"), q.errorOf);
    picture.worst = plot::Largest(picture.errors);
    // A stored g keeps no tolerance: its quantum is not half of it.
    picture.tolerance = &q == &quantities[0] ? g.tolerance : std::numeric_limits<double>::quiet_NaN();
    picture.caption = q.errorOf;
    const std::string gText = _In.empty() ? "its approximation" : _In;
    picture.title = "f = " + (*f.description)["f"].get<std::string>() + ", g = " + gText + ": worst " + q.errorOf + " = " +
                    ShortNumber(picture.worst.value) + " at " + plot::PointText(picture.worst.x, picture.worst.y);
    plot::WritePicture(_Output, size, [&](cairo_t* cr) { plot::DrawErrorMap(cr, size, picture); });
  }

  void PlotValue(plot::PictureSize size) const {
    const SourcedFunction f = _In.empty() ? _Expression.Open() : SourcedFunction{};
    const Approximation g = OpenG(f);
    const Quantity& q = Chosen();
    plot::ValuePicture picture;
    picture.values = plot::SampleCompact(*g.g->GetImp(), Grid(), q.output, q.ofG);
    picture.caption = q.ofG;
    // Names the derivative in the title, as in "dg/dx of g = ..."; the value itself needs no
    // prefix.
    const std::string of = &q == &quantities[0] ? "" : std::string(q.ofG) + " of ";
    picture.title =
        of + "g = " + g.what + (std::isnan(g.tolerance) ? "" : " approximated to " + ShortNumber(g.tolerance));
    plot::WritePicture(_Output, size, [&](cairo_t* cr) { plot::DrawValueMap(cr, size, picture); });
  }

  void PlotSurface(plot::PictureSize size, const std::array<double, 2>& view) const {
    // Without files the surface is approximated; its parameters default to the torus patch's.
    const std::array<std::unique_ptr<LUMCompactFunction>, 3> xyz =
        _Surface.HasFiles()
            ? _Surface.Load()
            : _Surface.Approximated(_Approximation.RectangleGiven() ? _Approximation.CheckedRectangle() : torusParameters,
                                    _Approximation.ToleranceGiven() ? _Approximation.CheckedTolerance() : torusTolerance,
                                    _Approximation.CheckedLimits());
    // Each function is read at the same relative position of its own rectangle.
    auto point = [&](double u, double v) {
      // Here u and v run from 0 to 1 across each rectangle, so u = 0.75 on a rectangle from -1 to
      // 1 reads x = 0.5. The three functions may therefore have different rectangles and still
      // form one surface.
      double coordinates[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const plot::DataBox r = plot::RectangleOf(*xyz[k]->GetImp());
        const double x = r.xMin + u * (r.xMax - r.xMin);
        const double y = r.yMin + v * (r.yMax - r.yMin);
        static const char* const names[3] = {"X", "Y", "Z"};
        coordinates[k] = plot::Finite(xyz[k]->Eval(x, y), names[k], u, v, "the parameters ");
      }
      return plot::Point3{coordinates[0], coordinates[1], coordinates[2]};
    };

    plot::SurfacePicture picture;
    picture.n = Grid(defaultSurfaceGrid);
    // Rows of v are outside and u inside, giving the order points[j * n + i] that SurfacePicture
    // expects. With n = 48 the last index gives 47 / 47 = 1, so the samples reach the far edges.
    for (int j = 0; j < picture.n; ++j) {
      for (int i = 0; i < picture.n; ++i)
        picture.points.push_back(point(double(i) / (picture.n - 1), double(j) / (picture.n - 1)));
    }
    // The marks are the nodes of X alone. Each position is turned into relative u and v, the
    // inverse of the step in point, so that Y and Z are read at the matching place of their own
    // rectangles.
    const LUMCompactFunctionImp& xRoot = *xyz[0]->GetImp();
    const plot::DataBox xBox = plot::RectangleOf(xRoot);
    const std::vector<PlacedNode> nodes = plot::PlaceNodes(xRoot);
    for (const PlacedNode& node : nodes) {
      const double u = (node.x - xBox.xMin) / (xBox.xMax - xBox.xMin);
      const double v = (node.y - xBox.yMin) / (xBox.yMax - xBox.yMin);
      picture.marks.push_back({point(u, v), plot::NodeColour(plot::FamilyOfSlot(node.slot), node.level)});
    }
    picture.azimuth = view[0];
    picture.elevation = view[1];
    picture.title = _Surface.Description() + ",  view " + ShortNumber(view[0]) + ", " + ShortNumber(view[1]) +
                    " degrees,  " + std::to_string(nodes.size()) + " nodes of X";
    plot::WritePicture(_Output, size, [&](cairo_t* cr) { plot::DrawSurface(cr, size, picture); });
  }

  FunctionSource _Expression;
  ApproximationOptions _Approximation;
  SurfaceSource _Surface;
  std::string _Output;
  Kind _Kind = Kind::Nodes;
  std::string _In;
  // Kept as text, so that the default of 900x700 passes through ParseSize just like a given size.
  std::string _Size = std::to_string(defaultSize.width) + "x" + std::to_string(defaultSize.height);
  std::string _Grid;
  std::string _What;
  // These must stay two finite numbers, since CheckedView parses them for every kind when --view
  // is absent.
  std::vector<std::string> _View = {"35", "30"};
  // Kept to ask whether each was given: a lookup by name cannot report a lack of memory.
  CLI::Option* _InOption;
  CLI::Option* _GridOption;
  CLI::Option* _ViewOption;
};

}  // namespace

CommandAction AddPlotCommand(CLI::App& application) {
  return AddSubcommand<PlotCommand>(application, "plot",
                                    "Draw the tree, the error, the values or a surface of compact functions");
}

// Called for its exception alone; the format is dropped. A caller can thus refuse a bad file name
// before it starts its computation.
void CheckPicturePath(const std::string& path) { plot::PictureFormatOf(path); }

// Draws the same picture as --kind nodes, at the fixed default size of 900 by 700; a tolerance of
// NaN means that it is not known.
void PlotNodes(const std::string& path, const LUMCompactFunctionImp& root, const std::string& what, double tolerance) {
  WriteNodes(path, defaultSize, root, what, tolerance);
}
