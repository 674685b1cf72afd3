/*
 * Runs the approx command: it turns a function given on the command line into a compact function,
 * measures its error and reports it. The constructor binds the options to members, and Run later
 * reads them, checks them, opens the source and approximates. Run then builds the stored image,
 * the picture, the report text and any warning in memory or on the side, and puts the function's
 * file in place only after that. A result above the tolerance is still written and reported, but
 * it adds a warning and changes the exit code. A request for grid input leaves this path at the
 * start and is handled by GridApprox.
 */
#include "ApproxCommand.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ApproximationOptions.h"
#include "FunctionSource.h"
#include "GridApprox.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "Numbers.h"
#include "PlotCommand.h"
#include "Report.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "UsageError.h"

namespace {

// Throws DataError naming the first output that is not finite where the check found an error that
// is not finite: of f if one of its outputs is, else of the approximation.
void RefuseNonFinite(const cf::ErrorCheck& check, const LUMMathFunctionXY& f) {
  // The value is looked at before the derivatives, and the first error that is infinite or NaN
  // decides the message. If all three are finite, the function returns without effect.
  for (const cf::LargestError* largest : {&check.value, &check.dx, &check.dy}) {
    if (std::isfinite(largest->error)) continue;
    const double x = largest->x;
    const double y = largest->y;
    const std::pair<const char*, double> outputs[] = {
        {"f", f.Eval(x, y)}, {"df/dx", f.EvalFirstDerivX(x, y)}, {"df/dy", f.EvalFirstDerivY(x, y)}};
    const std::string where = "(" + ExactNumber(x) + ", " + ExactNumber(y) + ")";
    for (const auto& [name, number] : outputs) {
      // f is evaluated again at the reported place to find out which side is to blame. If f is
      // finite but df/dx is infinite there, the message names df/dx; if all three outputs are
      // finite, the loop falls through to the approximation.
      if (!std::isfinite(number)) {
        throw DataError("f is not finite at " + where + ": " + name + " = " + ExactNumber(number));
      }
    }
    throw DataError("the approximation is not finite at " + where + " (its terms overflow)");
  }
}

// The warning of a function above its tolerance: where, and why when the depth limit is the cause.
std::string AboveToleranceWarning(const cf::ApproximationReport& r) {
  // The negated comparison makes a NaN error count as above the tolerance. With tolerance 2e-3, an
  // in-memory error of 1e-3 and a stored error of 2.5e-3, this is false and the warning speaks of
  // the stored function, with its quantum and truncation bound.
  const bool inMemory = !(r.in_memory.value.error <= r.tolerance);
  const cf::LargestError& e = inMemory ? r.in_memory.value : r.stored.value;
  std::string warning = std::string("the error of the value") + (inMemory ? "" : " of the stored function") +
                        " measured on the check grid, " + ShortNumber(e.error) + " at (" + ShortNumber(e.x) + ", " +
                        ShortNumber(e.y) + "), exceeds the tolerance " + ShortNumber(r.tolerance);
  if (inMemory && r.depth_limited()) {
    warning += ": refinement stopped at the depth limit of 12 levels, " + std::to_string(r.engine.depthLimitedNodes) +
               " significant nodes left out, the heaviest at (" + ShortNumber(r.engine.depthLimitX) + ", " +
               ShortNumber(r.engine.depthLimitY) + ")";
  } else if (!inMemory) {
    warning += " (quantum " + ShortNumber(r.quantum) + ", certified truncation bound " +
               ShortNumber(r.quantisation_bound) + ")";
  }
  return warning;
}

// The command-line library keeps references to these members, and one callback captures this, so
// the object must stay at the same address from construction until Run.
class ApproxCommand {
 public:
  explicit ApproxCommand(CLI::App& command)
      : source_(command, FunctionSource::StoredFunctions::Refused),
        approximation_(command, {-1.0, 1.0, 0.0, 1.0}, 2e-3) {
    command.add_option("--check", checkGrid_, "points per side of the grid on which the error is measured")
        ->check(CLI::Range(2, 2000))
        ->capture_default_str();
    command.add_flag("--json", json_, "print the report as one JSON object");
    CLI::Option* output = command.add_option("-o,--output", outputPath_, "write the function to this file");
    AddFormatOption(command, "--format", format_, "the file format of --output: bits or compact")
        ->default_str(FormatName(format_))
        ->needs(output);
    command.add_option("--plot", plotPath_, "draw the tree into this picture (.png, .svg or .pdf)");
    command
        .add_option_function<std::string>(
            "--quantum",
            [this](const std::string& name) {
              // Any name but the first selects half_tolerance. That is sound only because the
              // IsMember check below rejects names outside quantumNames.
              _Quantum = name == quantumNames[0] ? cf::StoredQuantum::certified : cf::StoredQuantum::half_tolerance;
            },
            "the quantum of the stored function: certified (the coarsest whose certified truncation bound keeps "
            "it within the tolerance) or half-tolerance")
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(quantumNames), std::end(quantumNames))))
        ->default_str(quantumNames[0]);
    command.add_flag("--trust-derivatives", trustDerivatives_,
                     "use --fx, --fy and --fxy without comparing them with differences of f");
    grid_ = std::make_unique<GridApprox>(command);
  }

  int Run(const CommandStreams& io) const {
    // Grid input takes over before the rectangle, the tolerance or the source is checked here, so
    // GridApprox receives the options unchecked.
    if (grid_->Requested()) return grid_->Run(io, approximation_, outputPath_, format_, json_);
    const cf::Rect rectangle = approximation_.CheckedRectangle();
    const double tolerance = approximation_.CheckedTolerance();
    // Checked ahead of the approximation, so that a path refused here does not cost the whole
    // computation first.
    if (!plotPath_.empty()) CheckPicturePath(plotPath_);
    const SourcedFunction source = source_.Open();

    cf::ApproxOptions options = approximation_.CheckedLimits();
    // Replaces the value set by CheckedLimits. Derivatives are compared with differences of f only
    // if the source describes them as "given" and --trust-derivatives is absent; a description
    // without that entry yields "" and so means trusted.
    options.trust_derivatives = trustDerivatives_ || source.description->value("derivatives", "") != "given";
    options.quantum = _Quantum;
    options.check_grid = checkGrid_;
    bool progressShown = false;
    if (io.errIsTerminal) {
      options.progress = [&](const cf::ApproxProgress& p) {
        io.err << "\rexamined " << p.examined << " nodes" << std::flush;
        progressShown = true;
        return true;
      };
    }
    const auto clearProgress = [&] {
      // Returns to the start of the line and erases it. The flag keeps these control characters
      // out of the error stream when no progress was shown.
      if (progressShown) io.err << "\r\033[K" << std::flush;
    };
    // The lambda is called at once, so the result can be initialised in one step while a failure
    // still clears the progress line before its message is printed.
    cf::Approximation approximation = [&] {
      try {
        return Approximated(*source.function, rectangle, tolerance, options);
      } catch (...) {
        clearProgress();
        throw;
      }
    }();
    clearProgress();

    ApproximationReport report;
    // The report points into source and approximation instead of owning their data, so both must
    // outlive it.
    report.function = &*source.description;
    report.rectangle = rectangle;
    report.approximation = &approximation.report;
    const LUMCompactFunctionImp& root = approximation.function->root();
    report.tree = SummariseTree(root);
    // Both checks come before the image and the picture are made, so a result with a non-finite
    // error leaves no output behind.
    RefuseNonFinite(approximation.report.in_memory, *source.function);
    RefuseNonFinite(approximation.report.stored, *source.function);
    std::vector<unsigned char> image;
    if (!outputPath_.empty()) {
      image = StoredImageOf(*approximation.function, outputPath_, format_);
      report.saved = SavedFile{outputPath_, FormatName(format_), image.size()};
    }
    if (!plotPath_.empty()) {
      report.picture = PlotNodes(plotPath_, root, (*report.function)["f"].get<std::string>(), tolerance);
    }
    // Everything printed is made before the function's file goes into place, so that a failure (a
    // lack of memory) cannot end the command after the new file is there.
    std::ostringstream printed;
    printed.imbue(io.out.getloc());
    if (outputPath_ != standardStream) {  // else stdout carries the function itself
      if (json_) {
        printed << JsonText(*ToJson(report), 2) << "\n";
      } else {
        PrintText(report, printed);
      }
    }
    const bool within = approximation.report.within_tolerance();
    const std::string warning =
        within ? std::string() : "compactfn: warning: " + AboveToleranceWarning(approximation.report) + "\n";
    const std::string text = printed.str();
    // The file goes first, then the report. Standard output is flushed before the warning is
    // written, so that the two appear in this order where both streams share a terminal.
    if (!outputPath_.empty()) WriteStoredImage(image, outputPath_);
    io.out << text;
    if (within) return kExitSuccess;
    io.out.flush();
    io.err << warning << std::flush;
    return kExitAboveTolerance;
  }

 private:
  // The order matters: entry 0 is the default shown in the help and the name that the --quantum
  // callback compares with, and it must agree with the initial value of _Quantum.
  static constexpr const char* quantumNames[] = {"certified", "half-tolerance"};

  FunctionSource source_;
  ApproximationOptions approximation_;
  int checkGrid_ = 101;
  bool json_ = false;
  std::string outputPath_;
  Format format_ = Format::bits;
  std::string plotPath_;
  cf::StoredQuantum _Quantum = cf::StoredQuantum::certified;
  bool trustDerivatives_ = false;
  std::unique_ptr<GridApprox> grid_;
};

}  // namespace

CommandAction AddApproxCommand(CLI::App& application) {
  return AddSubcommand<ApproxCommand>(
      application, "approx",
      "Approximate f on a rectangle and report the tree and its error (default: the built-in example)");
}
