#include "PlotCommand.h"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ApproximationOptions.h"
#include "FunctionSource.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "MapPictures.h"
#include "NodesPicture.h"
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
  cf::Derivative output;
  plot::Evaluator evaluate;
  const char* ofG;      // the quantity of the compact function g
  const char* errorOf;  // its error against f; null where an error map does not offer it
};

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
constexpr int defaultGrid = 200;
constexpr int defaultSurfaceGrid = 48;
// Each quadrilateral is drawn on its own: beyond this a surface takes long and shows nothing more.
constexpr int largestSurfaceGrid = 500;

enum class Kind { Nodes, Error, Value, Surface };
const std::array<const char*, 4> kindNames = {"nodes", "error", "value", "surface"};

plot::PictureSize ParseSize(const std::string& text) {
  plot::PictureSize size{0, 0};
  const char* end = text.data() + text.size();
  const auto width = std::from_chars(text.data(), end, size.width);
  const bool parsed = width.ec == std::errc() && width.ptr != end && *width.ptr == 'x' &&
                      std::from_chars(width.ptr + 1, end, size.height).ptr == end;
  if (!parsed || size.width < smallestSize.width || size.height < smallestSize.height || size.width > largestSide ||
      size.height > largestSide) {
    throw UsageError("--size must be WxH, from " + std::to_string(smallestSize.width) + "x" +
                     std::to_string(smallestSize.height) + " to " + std::to_string(largestSide) + "x" +
                     std::to_string(largestSide) + ", not \"" + text + "\"");
  }
  return size;
}

double QuantumOf(const LUMCompactFunctionImp& root) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  return quantum;
}

void WriteNodes(const std::string& path, plot::PictureSize size, const LUMCompactFunctionImp& root,
                const std::string& what, double tolerance) {
  const plot::NodesPicture picture = plot::NodesOf(root, what, tolerance);
  plot::WritePicture(path, size, [&](cairo_t* cr) { plot::DrawNodes(cr, size, picture); });
}

class PlotCommand {
 public:
  explicit PlotCommand(CLI::App& command)
      : _Command(command),
        _Expression(command, FunctionSource::StoredFunctions::Refused),
        _Approximation(command, {-1.0, 1.0, 0.0, 1.0}, 2e-3),
        _Surface(command, _Approximation) {
    command.add_option("-o,--output", _Output, "the picture to write: FILE.png, FILE.svg or FILE.pdf")->required();
    command
        .add_option_function<std::string>(
            "--kind", [this](const std::string& name) { _Kind = Kind(KindIndex(name)); },
            "nodes (the tree), error (|f - g|), value (g) or surface (three functions X, Y, Z)")
        ->check(CLI::IsMember(std::vector<std::string>(kindNames.begin(), kindNames.end())))
        ->default_str("nodes");
    command.add_option("--in", _In, "the compact function g, stored in a file (bits or compact format)");
    command.add_option("--size", _Size, "the picture's size in pixels (PNG) or points")->capture_default_str();
    command.add_option("--grid", _Grid, "points per side of the sampling grid (default 200; surface: 48)")
        ->check(CLI::Range(2, 4000));
    std::vector<std::string> names;
    for (const Quantity& q : quantities) names.push_back(q.name);
    command
        .add_option("--what", _What, "error: value, dx or dy; value: value, dx, dy, dxx, dxy or dyy (default value)")
        ->check(CLI::IsMember(names));
    command.add_option("--view", _View, "surface: the view's AZIMUTH,ELEVATION in degrees")
        ->delimiter(',')
        ->expected(2)
        ->capture_default_str();
  }

  int Run(const CommandStreams&) const {
    CheckPicturePath(_Output);
    CheckOptionsOfKind();
    const plot::PictureSize size = ParseSize(_Size);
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
        PlotSurface(size);
        break;
    }
    return 0;
  }

 private:
  static int KindIndex(const std::string& name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
      if (name == kindNames[i]) return int(i);
    }
    return 0;
  }

  void CheckOptionsOfKind() const {
    const std::string kind = std::string("--kind ") + kindNames[int(_Kind)];
    auto refuse = [&](bool given, const std::string& what, const std::string& kinds) {
      if (given) throw UsageError(what + " goes with " + kinds + ", not with " + kind);
    };
    const bool surface = _Kind == Kind::Surface;
    refuse(!surface && _Surface.HasFiles(), "FX FY FZ", "--kind surface");
    refuse(!surface && _Surface.HasExpressions(), "--x, --y and --z", "--kind surface");
    refuse(!surface && _Command.count("--view") != 0, "--view", "--kind surface");
    refuse(surface && (_Command.count("--in") != 0 || _Command.count("--f") != 0), "--in and --f",
           "--kind nodes, error or value");
    refuse(_Kind == Kind::Nodes && _Command.count("--grid") != 0, "--grid", "--kind error, value or surface");
    // With --in, g is the stored function: an expression may only be the f of an error map.
    const bool stored = !_In.empty();
    refuse(stored && _Kind != Kind::Error && _Command.count("--f") != 0, "--f with --in", "--kind error");
    if (stored && (_Command.count("--rect") != 0 || _Command.count("--tol") != 0)) {
      throw UsageError("--rect and --tol are for an expression to approximate; the function of --in has its own");
    }
    refuse((_Kind == Kind::Nodes || surface) && !_What.empty(), "--what", "--kind error or value");
    if (!(std::isfinite(_View[0]) && std::isfinite(_View[1]))) {
      throw UsageError("--view needs two finite angles in degrees, AZIMUTH,ELEVATION");
    }
    if (surface && _Command.count("--grid") != 0 && _Grid > largestSurfaceGrid) {
      throw UsageError("--grid of --kind surface is at most " + std::to_string(largestSurfaceGrid) +
                       " quadrilaterals a side");
    }
    if (_Kind == Kind::Error && Chosen().errorOf == nullptr) {
      throw UsageError("--what " + _What + ": --kind error maps the error of value, dx or dy");
    }
    if (_Kind == Kind::Error && _Command.count("--in") != 0 && _Command.count("--f") == 0) {
      throw UsageError("--kind error needs f: give --f EXPR to compare the function of --in with");
    }
  }

  const Quantity& Chosen() const {
    for (const Quantity& q : quantities) {
      if (_What == q.name) return q;
    }
    return quantities[0];
  }

  int Grid() const { return _Command.count("--grid") != 0 ? _Grid : defaultGrid; }

  // The compact function g of the nodes, error and value pictures: the stored one of --in, or f's
  // approximation; with what the title says of it and the tolerance (NaN for a stored one).
  struct Approximation {
    std::unique_ptr<LUMCompactFunction> g;
    std::string what;
    double tolerance;
  };
  Approximation OpenG(const SourcedFunction& f) const {
    if (!_In.empty()) return {LoadStoredFunction(_In).function, _In, std::numeric_limits<double>::quiet_NaN()};
    const double tolerance = _Approximation.CheckedTolerance();
    return {Approximate(*f.function, _Approximation.CheckedRectangle(), tolerance, _Approximation.CheckedLimits()),
            (*f.description)["f"].get<std::string>(), tolerance};
  }

  void PlotNodesOf(plot::PictureSize size) const {
    const SourcedFunction f = _In.empty() ? _Expression.Open() : SourcedFunction{};
    const Approximation g = OpenG(f);
    WriteNodes(_Output, size, *g.g->GetImp(), g.what, g.tolerance);
  }

  void PlotError(plot::PictureSize size) const {
    const SourcedFunction f = _Expression.Open();
    const Approximation g = OpenG(f);
    const Quantity& q = Chosen();
    plot::ErrorPicture picture;
    picture.errors = plot::SampleErrors(*f.function, q.evaluate,
                                        plot::SampleCompact(*g.g->GetImp(), Grid(), q.output, "g"), q.errorOf);
    picture.worst = plot::Largest(picture.errors);
    picture.tolerance = &q == &quantities[0] ? (std::isnan(g.tolerance) ? 2.0 * QuantumOf(*g.g->GetImp()) : g.tolerance)
                                             : std::numeric_limits<double>::quiet_NaN();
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
    const std::string of = &q == &quantities[0] ? "" : std::string(q.ofG) + " of ";
    picture.title =
        of + "g = " + g.what + (std::isnan(g.tolerance) ? "" : " approximated to " + ShortNumber(g.tolerance));
    plot::WritePicture(_Output, size, [&](cairo_t* cr) { plot::DrawValueMap(cr, size, picture); });
  }

  void PlotSurface(plot::PictureSize size) const {
    // Without files the surface is approximated; its parameters default to the torus patch's.
    const std::array<std::unique_ptr<LUMCompactFunction>, 3> xyz =
        _Surface.HasFiles()
            ? _Surface.Load()
            : _Surface.Approximated(_Command.count("--rect") ? _Approximation.CheckedRectangle() : torusParameters,
                                    _Command.count("--tol") ? _Approximation.CheckedTolerance() : torusTolerance,
                                    _Approximation.CheckedLimits());
    // Each function is read at the same relative position of its own rectangle.
    auto point = [&](double u, double v) {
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
    picture.n = _Command.count("--grid") != 0 ? _Grid : defaultSurfaceGrid;
    for (int j = 0; j < picture.n; ++j) {
      for (int i = 0; i < picture.n; ++i)
        picture.points.push_back(point(double(i) / (picture.n - 1), double(j) / (picture.n - 1)));
    }
    const LUMCompactFunctionImp& xRoot = *xyz[0]->GetImp();
    const plot::DataBox xBox = plot::RectangleOf(xRoot);
    const std::vector<PlacedNode> nodes = plot::PlaceNodes(xRoot);
    for (const PlacedNode& node : nodes) {
      const double u = (node.x - xBox.xMin) / (xBox.xMax - xBox.xMin);
      const double v = (node.y - xBox.yMin) / (xBox.yMax - xBox.yMin);
      picture.marks.push_back({point(u, v), plot::NodeColour(plot::FamilyOfSlot(node.slot), node.level)});
    }
    picture.azimuth = _View[0];
    picture.elevation = _View[1];
    picture.title = _Surface.Description() + ",  view " + ShortNumber(_View[0]) + ", " + ShortNumber(_View[1]) +
                    " degrees,  " + std::to_string(nodes.size()) + " nodes of X";
    plot::WritePicture(_Output, size, [&](cairo_t* cr) { plot::DrawSurface(cr, size, picture); });
  }

  CLI::App& _Command;
  FunctionSource _Expression;
  ApproximationOptions _Approximation;
  SurfaceSource _Surface;
  std::string _Output;
  Kind _Kind = Kind::Nodes;
  std::string _In;
  std::string _Size = std::to_string(defaultSize.width) + "x" + std::to_string(defaultSize.height);
  int _Grid = defaultGrid;
  std::string _What;
  std::vector<double> _View = {35.0, 30.0};
};

}  // namespace

CommandAction AddPlotCommand(CLI::App& application) {
  return AddSubcommand<PlotCommand>(application, "plot",
                                    "Draw the tree, the error, the values or a surface of compact functions");
}

void CheckPicturePath(const std::string& path) { plot::PictureFormatOf(path); }

void PlotNodes(const std::string& path, const LUMCompactFunctionImp& root, const std::string& what, double tolerance) {
  WriteNodes(path, defaultSize, root, what, tolerance);
}
