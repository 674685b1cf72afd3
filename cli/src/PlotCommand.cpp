/*
 * Draws pictures of compact functions: the tree's nodes, an error map, the values or a surface.
 * The command first refuses options that do not belong to the chosen kind, then gets the function
 * g, either stored in a file or approximated from an expression, and passes a rendering callback
 * to RenderTo. That runs the renderer in a child process and writes the returned bytes from the
 * parent. PlotNodes gives other commands the node picture by the same path, and CheckPicturePath
 * lets a bad file name be refused before costly work.
 */
#include "PlotCommand.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "ApproximationOptions.h"
#include "ExpressionError.h"
#include "FunctionSource.h"
#include "IsolatedStep.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "Numbers.h"
#include "PictureFile.h"
#include "Plot.h"
#include "PlotData.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "SurfaceSource.h"
#include "UsageError.h"

namespace {

// The order must match kindNames: the position of a name there is cast to a Kind, and a Kind
// indexes the names for messages.
enum class Kind { Nodes, Error, Value, Surface };
const std::array<const char*, 4> kindNames = {"nodes", "error", "value", "surface"};

// The picture the renderer makes, written to path; returns its size. The renderer's refusals are
// usage errors, those of its data and a file that cannot be written are bad data. It is rendered in a
// child process (IsolatedStep.h): fontconfig does not survive a failed allocation while it reads its
// configuration or matches a font.
std::size_t RenderTo(const std::string& path,
                     const std::function<std::vector<unsigned char>(cf::plot::Format)>& render) {
  // The renderer's exceptions are translated inside the child, because RunIsolated brings back
  // only a few kinds as they were. An untranslated cf::plot::Error would arrive as bad data
  // instead of a usage error.
  const std::vector<unsigned char> picture = RunIsolated("drawing the picture", [&] {
    try {
      return render(cf::plot::FormatOf(path));
    } catch (const cf::plot::DataError& error) {
      throw DataError(error.what());
    } catch (const cf::plot::Error& error) {
      throw UsageError(error.what());
    }
  });
  // The file is written only once the whole picture has come back, so a failed rendering leaves an
  // existing file at path untouched.
  try {
    cf::plot::WritePicture(path, picture);
  } catch (const cf::plot::Error& error) {
    throw DataError(error.what());
  }
  return picture.size();
}

const char* PictureFormatName(cf::plot::Format format) {
  switch (format) {
    case cf::plot::Format::png:
      return "png";
    case cf::plot::Format::svg:
      return "svg";
    case cf::plot::Format::pdf:
      break;
  }
  return "pdf";
}

// The parser keeps references to the members and the --kind callback keeps this, so the object
// must stay at its address, alive, until parsing and Run are over.
class PlotCommand {
 public:
  explicit PlotCommand(CLI::App& command)
      : expression_(command, FunctionSource::StoredFunctions::Refused),
        approximation_(command, {-1.0, 1.0, 0.0, 1.0}, 2e-3),
        surface_(command, approximation_),
        data_(command) {
    command.add_option("-o,--output", output_, "the picture to write: FILE.png, FILE.svg or FILE.pdf")->required();
    // The check refuses unknown names before the callback sees them. default_str only sets the
    // help text; the default in force is kind_'s initial value.
    command
        .add_option_function<std::string>(
            "--kind", [this](const std::string& name) { kind_ = Kind(KindIndex(name)); },
            "nodes (the tree), error (|f - g|), value (g) or surface (z = g(x, y), or three functions X, Y, Z)")
        ->check(CLI::IsMember(std::vector<std::string>(kindNames.begin(), kindNames.end())))
        ->default_str("nodes");
    inOption_ = command.add_option("--in", in_, "the compact function g, stored in a file (bits or compact format)");
    command.add_option("--size", size_,
                       "the page WxH with a unit in, cm, mm, pt or px (default 3.5x2.8in; without a unit pixels "
                       "for PNG, points for SVG and PDF)");
    command.add_option("--dpi", options_.page.dpi, "PNG: pixels per inch of the page")
        ->capture_default_str()
        ->check(CLI::Range(cf::plot::smallestDpi, cf::plot::largestDpi));
    command.add_option("--font-size", options_.page.fontSize, "the text's size in points")
        ->capture_default_str()
        ->check(CLI::Range(cf::plot::smallestFontSize, cf::plot::largestFontSize));
    command.add_option("--aspect", aspect_, "maps: equal (x and y in one unit) or auto (fill the page)")
        ->capture_default_str()
        ->check(CLI::IsMember({"equal", "auto"}));
    // The option itself is kept because an empty title is a valid request for none, which title_
    // alone cannot tell from no --title.
    titleOption_ = command.add_option("--title", title_, "the title, in place of the kind's own (\"\" for none)");
    command.add_option("--xlabel", options_.page.xLabel, "the name of the x axis")->capture_default_str();
    command.add_option("--ylabel", options_.page.yLabel, "the name of the y axis")->capture_default_str();
    // Read as text and parsed later by this command, so type_name has to write the range into the
    // help by hand.
    gridOption_ =
        command.add_option("--grid", grid_, "points per side of the sampling grid (default 200; surface: 48)")
            ->type_name("INT:INT in [" + std::to_string(cf::plot::smallestGrid) + " - " +
                        std::to_string(cf::plot::largestGrid) + "]");
    // The names come from the plot library's own table, so the parser accepts just the outputs
    // listed there.
    std::vector<std::string> names;
    for (const cf::plot::Quantity& q : cf::plot::Quantities()) names.push_back(cf::NameOf(q.output).name);
    command
        .add_option("--what", what_,
                    "error: value, dx or dy; value: value, dx, dy, dxx, dxy or dyy; surface z = g(x, y): what "
                    "colours it (default value)")
        ->check(CLI::IsMember(names));
    viewOption_ = command.add_option("--view", view_, "surface: the view's AZIMUTH,ELEVATION in degrees")
                      ->delimiter(',')
                      ->type_name("FLOAT")
                      ->expected(2)
                      ->capture_default_str();
    nodesOption_ = command.add_flag("--nodes", options_.nodes, "surface: mark the nodes (of X for three functions)");
  }

  // The cheap checks come first, so a wrong file name or option is reported before anything is
  // approximated. The options are copied because Run is const and fills in the parsed values.
  int Run(const CommandStreams&) const {
    CheckPicturePath(output_);
    CheckOptionsOfKind();
    cf::plot::Options options = options_;
    options.page.aspect = cf::plot::AspectNamed(aspect_);
    if (!size_.empty()) {
      try {
        cf::plot::SetPageSize(options.page, size_, cf::plot::FormatOf(output_));
      } catch (const cf::plot::Error& error) {
        throw UsageError("--size: " + std::string(error.what()));
      }
    }
    // The dereference relies on CheckOptionsOfKind having parsed the same text. 0 marks that no
    // --grid was given.
    options.grid =
        gridOption_->count() != 0 ? *ParseWholeNumber(grid_, cf::plot::smallestGrid, cf::plot::largestGrid) : 0;
    if (!what_.empty()) options.what = what_;
    if (titleOption_->count() != 0) options.title = title_;
    const std::array<double, 2> view = CheckedView();
    options.azimuth = view[0];
    options.elevation = view[1];
    switch (kind_) {
      case Kind::Nodes:
        PlotNodesOf(options);
        break;
      case Kind::Error:
        PlotError(options);
        break;
      case Kind::Value:
        PlotValue(options);
        break;
      case Kind::Surface:
        PlotSurface(options);
        break;
    }
    return 0;
  }

 private:
  static int KindIndex(const std::string& name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
      if (name == kindNames[i]) return int(i);
    }
    // Reached only for a name outside the table, which the option's check does not let through.
    return 0;
  }

  // Refuses combinations the parser cannot judge one option at a time. Each call of refuse names
  // the kinds an option goes with: --view with --kind value gives "--view goes with --kind
  // surface, not with --kind value". Run depends on these checks, as the plotting methods do not
  // repeat them.
  void CheckOptionsOfKind() const {
    const std::string kind = std::string("--kind ") + kindNames[int(kind_)];
    auto refuse = [&](bool given, const std::string& what, const std::string& kinds) {
      if (given) throw UsageError(what + " goes with " + kinds + ", not with " + kind);
    };
    const bool surface = kind_ == Kind::Surface;
    refuse(!surface && surface_.HasFiles(), "FX FY FZ", "--kind surface");
    refuse(!surface && surface_.HasExpressions(), "--x, --y and --z", "--kind surface");
    const bool gridGiven = gridOption_->count() != 0;
    refuse(!surface && viewOption_->count() != 0, "--view", "--kind surface");
    refuse(!surface && nodesOption_->count() != 0, "--nodes", "--kind surface");
    const bool oneFunction = inOption_->count() != 0 || expression_.ExpressionGiven();
    // A surface is either the height of one function or three coordinate functions. Giving both
    // would leave PlotSurface to drop one of them silently.
    refuse(surface && oneFunction && (surface_.HasFiles() || surface_.HasExpressions()), "--in and --f (z = g(x, y))",
           "--kind nodes, error, value or surface without FX FY FZ, --x, --y, --z");
    refuse(kind_ == Kind::Nodes && gridGiven, "--grid", "--kind error, value or surface");
    // With --in, g is the stored function: an expression may only be the f of an error map.
    const bool stored = !in_.empty();
    refuse(stored && kind_ != Kind::Error && expression_.ExpressionGiven(), "--f with --in", "--kind error");
    refuse(data_.Requested() && kind_ != Kind::Error, "--data", "--kind error");
    if (data_.Requested() && expression_.ExpressionGiven()) {
      throw UsageError("--f and --data: the error map is against one of them, f or the data");
    }
    if (data_.Requested() && !stored) throw UsageError("--data needs the function to compare: give --in FILE");
    if (data_.Requested() && gridGiven) throw UsageError("--grid and --data: the data are mapped sample by sample");
    // With --data, --rect places a grid file's samples as approx --grid places them.
    if (stored && ((approximation_.RectangleGiven() && !data_.Requested()) || approximation_.ToleranceGiven())) {
      throw UsageError("--rect and --tol are for an expression to approximate; the function of --in has its own");
    }
    refuse(kind_ == Kind::Nodes && !what_.empty(), "--what", "--kind error, value or surface");
    // Checked here so that Run can dereference the same parse.
    if (gridGiven && !ParseWholeNumber(grid_, cf::plot::smallestGrid, cf::plot::largestGrid)) {
      throw UsageError("--grid must be a whole number from " + std::to_string(cf::plot::smallestGrid) + " to " +
                       std::to_string(cf::plot::largestGrid) + ", not " + cf::Excerpt(grid_));
    }
    // Without --in there is no such demand, since g is then approximated from the very f it is
    // compared with.
    if (kind_ == Kind::Error && inOption_->count() != 0 && !expression_.ExpressionGiven() && !data_.Requested()) {
      throw UsageError(
          "--kind error needs f or the data: give --f EXPR or --data FILE to compare the function of --in with");
    }
  }

  // The angles of --view; throws UsageError unless they are two finite numbers.
  std::array<double, 2> CheckedView() const {
    std::array<std::optional<double>, 2> angles;
    // An angle that does not parse, or is missing, stays empty and is caught by the test below.
    for (std::size_t i = 0; i < angles.size() && i < view_.size(); ++i) angles[i] = ParseNumber(view_[i]);
    if (!angles[0] || !angles[1]) throw UsageError("--view needs two finite angles in degrees, AZIMUTH,ELEVATION");
    return {*angles[0], *angles[1]};
  }

  // The compact function g of the nodes, error, value and height pictures: the stored one of --in, or
  // f's approximation; with what the title says of it and the tolerance (NaN for a stored one).
  struct Approximation {
    // Owns the function that Subject hands to the renderer, so the plotting methods keep this
    // object until RenderTo has returned.
    std::unique_ptr<LUMCompactFunction> g;
    std::string what;
    double tolerance;

    cf::plot::Subject Subject() const { return {*g->GetImp(), what, tolerance}; }
  };
  Approximation OpenG(const SourcedFunction& f) const {
    // With a stored function f is not looked at, so OpenOnlyG may pass an empty SourcedFunction.
    if (!in_.empty())
      return {PlatformCopy(LoadStoredFunction(in_).function), in_, std::numeric_limits<double>::quiet_NaN()};
    const double tolerance = approximation_.CheckedTolerance();
    // cf:: is needed here: inside this class the plain name means the struct above.
    const cf::Approximation g =
        Approximated(*f.function, approximation_.CheckedRectangle(), tolerance, approximation_.CheckedLimits());
    return {PlatformCopy(*g.function), (*f.description)["f"].get<std::string>(), tolerance};
  }

  // The function g alone, approximated from --f unless it is stored in --in.
  Approximation OpenOnlyG() const { return OpenG(in_.empty() ? expression_.Open() : SourcedFunction{}); }

  void PlotNodesOf(const cf::plot::Options& options) const {
    // g is opened in the parent, before the child is started, so only the drawing itself runs
    // isolated and errors in loading or approximating are thrown directly.
    const Approximation g = OpenOnlyG();
    RenderTo(output_, [&](cf::plot::Format format) { return cf::plot::RenderNodes(g.Subject(), format, options); });
  }

  void PlotError(const cf::plot::Options& options) const {
    if (data_.Requested()) return PlotDataError(options);
    // f is opened once and serves both as the reference of the map and, without --in, as the
    // function to approximate.
    const SourcedFunction f = expression_.Open();
    const Approximation g = OpenG(f);
    const std::string fText = (*f.description)["f"].get<std::string>();
    // g.what would be f's own text when g was approximated, and the title would then name f twice.
    const std::string gText = in_.empty() ? "its approximation" : in_;
    RenderTo(output_, [&](cf::plot::Format format) {
      return cf::plot::RenderErrors(*f.function, fText, {*g.g->GetImp(), gText, g.tolerance}, format, options);
    });
  }

  void PlotDataError(const cf::plot::Options& options) const {
    // --data is accepted only together with --in, so this loads the stored function and never
    // approximates one.
    const Approximation g = OpenOnlyG();
    std::optional<cf::Rect> rectangle;
    // The rectangle stays empty unless --rect was given, which leaves the placing of the samples
    // to the data's reader.
    if (approximation_.RectangleGiven()) rectangle = approximation_.CheckedRectangle();
    const GridData grid = data_.Read(rectangle);
    RenderTo(output_, [&](cf::plot::Format format) {
      return cf::plot::RenderDataErrors(g.Subject(), {grid.xs, grid.ys, grid.values, data_.Path()}, format, options);
    });
  }

  void PlotValue(const cf::plot::Options& options) const {
    const Approximation g = OpenOnlyG();
    RenderTo(output_, [&](cf::plot::Format format) { return cf::plot::RenderValues(g.Subject(), format, options); });
  }

  void PlotSurface(const cf::plot::Options& options) const {
    // One function given means a height surface, z = g(x, y). Otherwise the three coordinate
    // functions are drawn, read from files or approximated.
    if (inOption_->count() != 0 || expression_.ExpressionGiven()) {
      const Approximation g = OpenOnlyG();
      RenderTo(output_,
               [&](cf::plot::Format format) { return cf::plot::RenderHeightSurface(g.Subject(), format, options); });
      return;
    }
    // Without files the surface is approximated; its parameters default to the torus patch's.
    const std::array<std::unique_ptr<LUMCompactFunction>, 3> xyz =
        surface_.HasFiles() ? surface_.Load()
                            : surface_.Approximated(
                                  approximation_.RectangleGiven() ? approximation_.CheckedRectangle() : torusParameters,
                                  approximation_.ToleranceGiven() ? approximation_.CheckedTolerance() : torusTolerance,
                                  approximation_.CheckedLimits());
    // The renderer gets plain pointers into the three functions; xyz owns them and lives until
    // RenderTo is done.
    RenderTo(output_, [&](cf::plot::Format format) {
      return cf::plot::RenderParametricSurface({xyz[0]->GetImp(), xyz[1]->GetImp(), xyz[2]->GetImp()},
                                               surface_.Description(), format, options);
    });
  }

  // Members are initialised in this order, and surface_ is constructed from approximation_, so
  // approximation_ must stay above it.
  FunctionSource expression_;
  ApproximationOptions approximation_;
  SurfaceSource surface_;
  PlotData data_;
  std::string output_;
  Kind kind_ = Kind::Nodes;
  std::string in_;
  std::string size_;
  std::string aspect_ = "equal";
  std::string title_;
  std::string grid_;
  std::string what_;
  // Held as text so that CheckedView can refuse what is not a finite number with its own message;
  // the defaults pass through the same parse.
  std::vector<std::string> view_ = {"35", "30"};
  cf::plot::Options options_;
  // Kept to ask whether each was given: a lookup by name cannot report a lack of memory.
  CLI::Option* inOption_;
  CLI::Option* gridOption_;
  CLI::Option* viewOption_;
  CLI::Option* nodesOption_;
  CLI::Option* titleOption_;
};

}  // namespace

CommandAction AddPlotCommand(CLI::App& application) {
  return AddSubcommand<PlotCommand>(application, "plot",
                                    "Draw the tree, the error, the values or a surface of compact functions");
}

void CheckPicturePath(const std::string& path) {
  try {
    // Called only for its exception; the format it returns is not needed here.
    cf::plot::FormatOf(path);
  } catch (const cf::plot::Error& error) {
    throw UsageError(error.what());
  }
}

SavedFile PlotNodes(const std::string& path, const LUMCompactFunctionImp& root, const std::string& what,
                    double tolerance) {
  // The default page and options are used, and errors are those of RenderTo. The format is asked
  // for again because the child's own answer does not come back with the bytes.
  const std::size_t bytes = RenderTo(path, [&](cf::plot::Format format) {
    return cf::plot::RenderNodes({root, what, tolerance}, format, {});
  });
  return {path, PictureFormatName(cf::plot::FormatOf(path)), bytes};
}
