/*
 * Turns a parametric surface, given as three expressions or as a CAD face, into a stored
 * approximation and reports its accuracy, size and speed. Parsing the command line fills the
 * command's members; Run then reduces either input to one SurfaceSourceFunctions, so
 * approximating, saving and reporting go the same way for both. Failures to read, approximate or
 * store leave Run as exceptions, while a distance above the tolerance is looked at after saving
 * and shows in the exit status.
 */
#include "SurfaceCommand.h"

#include <CLI/CLI.hpp>
#include <gp_Pnt.hxx>

#include <chrono>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ApproximationOptions.h"
#include "CadFace.h"
#include "Numbers.h"
#include "Subcommand.h"
#include "SurfaceSource.h"
#include "UsageError.h"
#include "cf/Surface.h"

namespace {

// Points of the timing, drawn at random over the rectangle once for both evaluations.
constexpr std::size_t timedPoints = 200000;

// us[i] and vs[i] make one point; two parallel arrays because the batch evaluation takes u and v
// through separate pointers.
struct TimedPoints {
  std::vector<double> us, vs;
};

// The fixed seed makes repeated runs over the same rectangle time the same points.
TimedPoints RandomPoints(const cf::Rect& rect) {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> u(rect.xmin, rect.xmax), v(rect.ymin, rect.ymax);
  TimedPoints points;
  for (std::size_t i = 0; i < timedPoints; ++i) {
    points.us.push_back(u(random));
    points.vs.push_back(v(random));
  }
  return points;
}

// Calls evaluate once and divides the elapsed time by timedPoints, so evaluate must work through
// exactly that many points: 10 ms in all is 1e7 ns / 200000 = 50 ns per point.
template <class Evaluate>
double NanosecondsPerPoint(Evaluate evaluate) {
  const auto start = std::chrono::steady_clock::now();
  evaluate();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / timedPoints;
}

// The source's three coordinates as the approximation samples them, with what it is called in the
// report and, when it has one, its own evaluation of a point for the timing.
struct SurfaceSourceFunctions {
  // Both builders set all three; Run dereferences them unchecked.
  std::unique_ptr<LUMMathFunctionXY> x, y, z;
  std::string description;
  cf::Rect rect;
  std::string sourceName;  // whose evaluation the timing compares against
  // Null for expressions; PrintTiming chooses the evaluation to time by this.
  Handle(Geom_Surface) cadSurface;
};

std::string RectText(const cf::Rect& r) {
  return "[" + ShortNumber(r.xmin) + ", " + ShortNumber(r.xmax) + "] x [" + ShortNumber(r.ymin) + ", " +
         ShortNumber(r.ymax) + "]";
}

// The options are bound to the members by reference, so the object must stay at one address from
// construction until parsing is done.
class SurfaceCommand {
 public:
  // The surface's approximation has no limits of its own: the engine's twelve levels bound it.
  explicit SurfaceCommand(CLI::App& command)
      : approximation_(command, torusParameters, 1e-3, ApproximationOptions::Limits::none) {
    CLI::Option* from = command.add_option("--from", cadPath_, "a STEP (.step, .stp), IGES (.iges, .igs) or BREP file");
    command.add_option("--face", face_, "the face of --from to approximate, from 1")
        ->needs(from)
        ->capture_default_str();
    // The default goes into the string before the option is made, because capture_default_str
    // reads the bound variable at the moment it is called.
    for (std::size_t i = 0; i < expressions_.size(); ++i) {
      expressions_[i] = torusPatch[i];
      CLI::Option* option = command
                                .add_option(std::string("--") + coordinateNames[i], expressions_[i],
                                            std::string("the ") + coordinateNames[i] +
                                                " coordinate as an expression in the parameters x and y")
                                ->capture_default_str();
      // The parser refuses --from together with a coordinate, so FromCad need not check for
      // expressions.
      from->excludes(option);
      // Kept for counting: the strings hold the torus defaults, so they cannot tell whether the
      // user gave an option.
      expressionOptions_[i] = option;
    }
    command.add_option("-o,--output", outputPath_, "write the surface file here")->required();
  }

  int Run(const CommandStreams& io) const {
    const double tolerance = approximation_.CheckedTolerance();
    const SurfaceSourceFunctions source = cadPath_.empty() ? FromExpressions() : FromCad(io);
    // Started once the source is ready, so the reported build time leaves out reading the CAD file
    // and parsing expressions.
    const auto start = std::chrono::steady_clock::now();
    const cf::Result<cf::Surface> made =
        cf::approximate_surface(*source.x, *source.y, *source.z, source.rect, tolerance);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!made) {
      throw DataError("the surface cannot be approximated: " + cf::failure_message(made.error(), made.detail()));
    }
    const cf::Surface& s = *made;
    // Serialised before saving, both for the size in the report and so that a surface that cannot
    // be stored fails before the output path is touched.
    const cf::Result<std::vector<unsigned char>> bytes = s.to_bytes();
    if (!bytes) throw DataError("the surface cannot be stored: " + cf::failure_message(bytes.error(), bytes.detail()));
    const cf::Result<void> saved = s.save(outputPath_);
    if (!saved) throw DataError(outputPath_ + ": " + cf::failure_message(saved.error(), saved.detail()));
    // With the surface itself on the standard output, the report would be mixed into it.
    if (outputPath_ != "-") PrintReport(s, source, tolerance, bytes->size(), seconds, io.out);
    // The file is already written here: a surface above the tolerance is kept, with a warning and
    // its own exit status.
    const cf::SurfaceCheck& check = s.check();
    if (check.within_tolerance) return kExitSuccess;
    // Flushed first so that the report comes before the warning when both streams end in the same
    // place.
    io.out.flush();
    io.err << "compactfn: warning: the 3-D distance measured on the check grid, " << ShortNumber(check.max_distance)
           << " at (" << ShortNumber(check.u) << ", " << ShortNumber(check.v) << "), exceeds the tolerance "
           << ShortNumber(tolerance) << std::endl;
    return kExitAboveTolerance;
  }

 private:
  void PrintReport(const cf::Surface& s, const SurfaceSourceFunctions& source, double tolerance, std::size_t bytes,
                   double seconds, std::ostream& out) const {
    const cf::SurfaceCheck& check = s.check();
    out << "surface: " << source.description << "\n";
    out << "parameters: " << RectText(source.rect) << "\n";
    // Three coordinate errors of at most t / sqrt(3) give a distance of at most sqrt(3 * t^2 / 3)
    // = t; for t = 0.001 each coordinate gets about 0.000577.
    out << "tolerance: " << ShortNumber(tolerance)
        << " in 3-D distance (each coordinate to tolerance / sqrt(3) or less)\n";
    out << "max distance: " << ShortNumber(check.max_distance) << " at (" << ShortNumber(check.u) << ", "
        << ShortNumber(check.v) << ") on a " << cf::kCheckSide << " x " << cf::kCheckSide
        << " grid: " << (check.within_tolerance ? "within" : "ABOVE") << " the tolerance\n";
    out << "nodes: " << s.node_count() << " (x " << s.x().node_count() << ", y " << s.y().node_count() << ", z "
        << s.z().node_count() << ")\n";
    out << "bytes: " << bytes << "\n";
    out << "built in: " << FixedNumber(seconds, 3) << " s\n";
    PrintTiming(s, source, out);
    out << "output: " << outputPath_ << "\n";
  }

  // Counts the options given: --x and --y alone make 2, which is refused, since the third
  // coordinate would silently come from the torus patch. A count of 0 takes the whole patch.
  SurfaceSourceFunctions FromExpressions() const {
    std::size_t given = 0;
    for (const CLI::Option* option : expressionOptions_) given += option->count();
    if (given != 0 && given != expressionOptions_.size()) {
      throw UsageError("--x, --y and --z go together: give all three or none");
    }
    const cf::Rect r = approximation_.CheckedRectangle();
    SurfaceSourceFunctions source;
    source.x = CoordinateExpression(expressions_[0], 0);
    source.y = CoordinateExpression(expressions_[1], 1);
    source.z = CoordinateExpression(expressions_[2], 2);
    source.description =
        given == 0 ? "a torus patch"
                   : "(x, y, z) = (" + expressions_[0] + ", " + expressions_[1] + ", " + expressions_[2] + ")";
    source.rect = {r.xmin, r.xmax, r.ymin, r.ymax};
    source.sourceName = "the expressions";
    return source;
  }

  // Refuses --rect before the file is read, and turns a CadError into a DataError so that callers
  // of Run see the command's own error types.
  SurfaceSourceFunctions FromCad(const CommandStreams& io) const {
    if (approximation_.RectangleGiven()) throw UsageError("--rect does not go with --from: the face gives its own");
    cf::cad::CadFace face;
    try {
      face = cf::cad::ReadFace(cadPath_, face_);
    } catch (const cf::cad::CadError& error) {
      throw DataError(error.what());
    }
    SurfaceSourceFunctions source;
    source.x = std::make_unique<cf::cad::SurfaceCoordinate>(face.surface, 0);
    source.y = std::make_unique<cf::cad::SurfaceCoordinate>(face.surface, 1);
    source.z = std::make_unique<cf::cad::SurfaceCoordinate>(face.surface, 2);
    source.description = "face " + std::to_string(face.index) + " of " + std::to_string(face.count) + " in " +
                         cadPath_ + " (" + face.surface->DynamicType()->Name() + ")";
    source.rect = face.parameters;
    source.sourceName = "Open CASCADE";
    // The handle is reference counted, so the surface outlives the local face.
    source.cadSurface = face.surface;
    // Trimming is no failure: the note goes to the error stream and the work goes on over the full
    // rectangle.
    if (face.trimmed) {
      io.err << "compactfn: note: face " << face.index
             << " is trimmed: approximated over its whole parameter rectangle, the trimmed-away part included"
             << std::endl;
    }
    return source;
  }

  // The time per point of the surface's batch on one thread against the source's own evaluation.
  static void PrintTiming(const cf::Surface& s, const SurfaceSourceFunctions& source, std::ostream& out) {
    const TimedPoints points = RandomPoints(s.rect());
    std::vector<cf::Point3> compact(timedPoints);
    // The result array is allocated outside the timed call, so the measurement covers evaluation
    // alone.
    const double compactTime = NanosecondsPerPoint(
        [&] { s.evaluate_points(points.us.data(), points.vs.data(), timedPoints, compact.data(), 1); });
    std::vector<double> sums(timedPoints);
    const double sourceTime = NanosecondsPerPoint([&] {
      for (std::size_t i = 0; i < timedPoints; ++i) {
        // One Value call yields all three coordinates of a CAD point, while expressions take three
        // Eval calls.
        if (!source.cadSurface.IsNull()) {
          const gp_Pnt p = source.cadSurface->Value(points.us[i], points.vs[i]);
          sums[i] = p.X() + p.Y() + p.Z();
        } else {
          sums[i] = source.x->Eval(points.us[i], points.vs[i]) + source.y->Eval(points.us[i], points.vs[i]) +
                    source.z->Eval(points.us[i], points.vs[i]);
        }
      }
    });
    // The ratio is source time over surface time, so above 1 the approximation is faster: 100 ns
    // against 50 ns gives 2.
    out << "time per point: " << FixedNumber(compactTime, 1) << " ns (batch, one thread), " << source.sourceName << " "
        << FixedNumber(sourceTime, 1) << " ns (ratio " << FixedNumber(sourceTime / compactTime, 2) << ")\n";
  }

  ApproximationOptions approximation_;
  std::string cadPath_;
  int face_ = 1;
  std::array<std::string, 3> expressions_;
  std::array<CLI::Option*, 3> expressionOptions_{};
  // "-" stands for the standard output, for which Run leaves out the report.
  std::string outputPath_;
};

}  // namespace

CommandAction AddSurfaceCommand(CLI::App& application) {
  return AddSubcommand<SurfaceCommand>(
      application, "surface",
      "Approximate a parametric surface (a CAD face, or --x --y --z) to a 3-D tolerance and write a surface file");
}
