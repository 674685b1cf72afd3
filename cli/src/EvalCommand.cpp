/*
 * Prints a function's value and partial derivatives at points, or their ranges over a box. Run
 * opens the function once and then takes one of three ways: the box, the point on the command
 * line, or points read line by line from stdin. Points pass through Print, which checks them
 * against the function's rectangle and reports an output that is not finite; Finished turns that
 * into a warning and a status after the printing. One table fixes the names, order and methods of
 * the outputs for all three ways.
 */
#include "EvalCommand.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ApproximationOptions.h"
#include "CompactEnclosure.h"
#include "CompactEvaluation.h"
#include "ExpressionError.h"
#include "FunctionSource.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "LUMMathInterval.h"
#include "Numbers.h"
#include "Report.h"
#include "Subcommand.h"
#include "UsageError.h"

namespace {

// The longest line read from stdin; a longer one is refused rather than held in memory.
constexpr std::size_t longestInputLine = 4096;

// The outputs in the order they are printed (that of cf::Derivative), with their names on the command
// line and in reports.
struct Output {
  const char* name;
  double (LUMMathFunctionXY::*evaluate)(const double&, const double&) const;
};

// Position matters beyond printing: PrintBox uses the same index for its estimates and enclosures,
// and expects the first six entries to be the value and the first and second derivatives. Each
// name must also stay paired with its method.
const std::array<Output, 10> outputs = {{{cf::kDerivativeNames[0].name, &LUMMathFunctionXY::Eval},
                                         {cf::kDerivativeNames[1].name, &LUMMathFunctionXY::EvalFirstDerivX},
                                         {cf::kDerivativeNames[2].name, &LUMMathFunctionXY::EvalFirstDerivY},
                                         {cf::kDerivativeNames[3].name, &LUMMathFunctionXY::EvalSecondDerivX2},
                                         {cf::kDerivativeNames[4].name, &LUMMathFunctionXY::EvalSecondDerivXY},
                                         {cf::kDerivativeNames[5].name, &LUMMathFunctionXY::EvalSecondDerivY2},
                                         {cf::kDerivativeNames[6].name, &LUMMathFunctionXY::EvalThirdDerivX3},
                                         {cf::kDerivativeNames[7].name, &LUMMathFunctionXY::EvalThirdDerivX2Y},
                                         {cf::kDerivativeNames[8].name, &LUMMathFunctionXY::EvalThirdDerivXY2},
                                         {cf::kDerivativeNames[9].name, &LUMMathFunctionXY::EvalThirdDerivY3}}};

// The number of outputs the box estimate gives: the value, the first and the second derivatives.
constexpr std::size_t estimatedOutputs = 6;

struct Point {
  double x, y;
};

// Reads one line of at most longestInputLine characters into line; false at the end of the input.
// Throws DataError for a longer line.
bool ReadLine(std::istream& in, std::string& line, long number) {
  line.clear();
  std::streambuf& buffer = *in.rdbuf();
  // Reading the buffer directly allows the length to be checked at each character. The variable is
  // an int so that the end of the input stays distinct from every byte value.
  for (int c = buffer.sbumpc(); c != std::char_traits<char>::eof(); c = buffer.sbumpc()) {
    if (c == '\n') return true;
    // Tested before the character is added, so a line of exactly 4096 characters passes and the
    // next character is refused.
    if (line.size() == longestInputLine) {
      throw DataError("stdin line " + std::to_string(number) + " is longer than " + std::to_string(longestInputLine) +
                      " characters");
    }
    line.push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts. The call after it finds nothing and ends the
  // input; an empty line in the middle has already returned true above.
  return !line.empty();
}

// The fields of a line separated by blanks. (A string stream would take a lack of memory for the end
// of the line.)
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  const char* const blanks = " \t\r\f\v";
  // For " 1  2" the first field runs from 1 to 2 and the next starts at 4. No blank follows it, so
  // end is npos, substr stops at the end of the line, and the loop ends.
  for (std::size_t start = line.find_first_not_of(blanks); start != std::string::npos;) {
    const std::size_t end = line.find_first_of(blanks, start);
    fields.push_back(line.substr(start, end - start));
    start = end == std::string::npos ? end : line.find_first_not_of(blanks, end);
  }
  return fields;
}

// The point "x y" of a line, nothing for a blank line or a comment. Throws DataError otherwise.
std::optional<Point> PointOfLine(const std::string& line, long number) {
  const std::vector<std::string> fields = Fields(line);
  // Fields are never empty, so the first character exists. Only a line starting with # is a
  // comment: "1 2 # note" has four fields and is refused.
  if (fields.empty() || fields[0][0] == '#') return std::nullopt;
  std::optional<double> px, py;
  // Any other number of fields leaves both numbers unset and ends in the same error as a malformed
  // number.
  if (fields.size() == 2) {
    px = ParseNumber(fields[0]);
    py = ParseNumber(fields[1]);
  }
  if (!px || !py) {
    throw DataError("stdin line " + std::to_string(number) + ": expected two finite numbers \"x y\", got \"" +
                    cf::Excerpt(line) + "\"");
  }
  return Point{*px, *py};
}

class EvalCommand {
 public:
  explicit EvalCommand(CLI::App& command) : source_(command, FunctionSource::StoredFunctions::Accepted) {
    std::vector<std::string> names;
    for (const Output& output : outputs) names.push_back(output.name);
    // Without allow_extra_args(false) the option would go on taking arguments, and in "--what NAME
    // 1 2" the point would be read as output names.
    command.add_option("--what", what_, "outputs to print, comma-separated (default: all ten)")
        ->delimiter(',')
        ->check(CLI::IsMember(names))
        ->allow_extra_args(false);
    command.add_flag("--json", json_, "print one JSON object per point");
    command.add_flag(
        "--extrapolate", extrapolate_,
        "with --in, evaluate the terms at points, or enclose them over boxes, outside the function's rectangle too");
    command
        .add_option("--box", box_,
                    "X0,X1,Y0,Y1: print the box estimate and the guaranteed enclosure over the box of a stored "
                    "function instead of values at points")
        ->delimiter(',')
        ->expected(4);
    command.add_option("point", point_, "X Y; without them, points \"x y\" are read one per line from stdin")
        ->expected(2);
  }

  int Run(const CommandStreams& io) const {
    const SourcedFunction source = source_.Open();
    // The box comes first, so that PrintBox can refuse a point given along with it.
    if (!box_.empty()) {
      PrintBox(*source.function, io.out);
      return kExitSuccess;
    }
    if (!point_.empty()) {
      const std::optional<double> x = ParseNumber(point_[0]), y = ParseNumber(point_[1]);
      // A bad number here is a usage error with status 2; the same mistake on stdin is a data
      // error with status 1.
      if (!x || !y) {
        throw UsageError("X Y must be two finite numbers, not \"" + cf::Excerpt(point_[0]) + "\" \"" +
                         cf::Excerpt(point_[1]) + "\"");
      }
      return Finished(Print(source, {*x, *y}, io.out), io);
    }
    std::string line;
    std::optional<std::string> firstNonFinite;
    // Each point is printed as soon as it is read, so a bad line ends the run after the results of
    // the lines before it.
    for (long number = 1; ReadLine(io.in, line, number); ++number) {
      if (const std::optional<Point> point = PointOfLine(line, number)) {
        std::optional<std::string> nonFinite = Print(source, *point, io.out);
        // Only the first report is kept for the warning; later points are still evaluated and
        // printed.
        if (!firstNonFinite) firstNonFinite = std::move(nonFinite);
      }
    }
    return Finished(firstNonFinite, io);
  }

 private:
  bool Selected(const Output& output) const {
    if (what_.empty()) return true;
    for (const std::string& name : what_) {
      if (name == output.name) return true;
    }
    return false;
  }

  // Throws DataError for a point outside a stored function's rectangle, unless asked to extrapolate.
  void CheckCovered(const SourcedFunction& source, const Point& p) const {
    // A source without a rectangle sets no bounds. Where there is one, its edges count as inside.
    if (extrapolate_ || !source.rectangle) return;
    const cf::Rect& r = *source.rectangle;
    if (r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax) return;
    throw DataError("point (" + ExactNumber(p.x) + ", " + ExactNumber(p.y) + ") lies outside the rectangle " +
                    RectangleText(r) + " of " + source.description->value("path", "") +
                    "; --extrapolate evaluates the terms there anyway");
  }

  // Prints the selected outputs at p; returns where and which output is not finite, if one is not.
  std::optional<std::string> Print(const SourcedFunction& source, const Point& p, std::ostream& out) const {
    CheckCovered(source, p);
    const LUMMathFunctionXY& f = *source.function;
    std::optional<std::string> nonFinite;
    // Besides returning the value, this notes the first one that is not finite. It is called for
    // selected outputs only, so an output that is not printed cannot change the exit status.
    auto evaluated = [&](const Output& output) {
      const double value = (f.*output.evaluate)(p.x, p.y);
      if (!std::isfinite(value) && !nonFinite) {
        nonFinite = std::string(output.name) + " is not finite at (" + ExactNumber(p.x) + ", " + ExactNumber(p.y) +
                    "): " + ExactNumber(value);
      }
      return value;
    };
    if (json_) {
      JsonDocument point;
      (*point)["schema"] = kJsonSchema;
      (*point)["x"] = p.x;
      (*point)["y"] = p.y;
      for (const Output& output : outputs) {
        if (Selected(output)) (*point)[output.name] = evaluated(output);
      }
      out << JsonText(*point) << "\n";
      return nonFinite;
    }
    out << "x=" << ExactNumber(p.x) << " y=" << ExactNumber(p.y);
    for (const Output& output : outputs) {
      if (Selected(output)) out << " " << output.name << "=" << ExactNumber(evaluated(output));
    }
    out << "\n";
    return nonFinite;
  }

  // The exit status once every point is printed, with the warning of the first output not finite.
  static int Finished(const std::optional<std::string>& firstNonFinite, const CommandStreams& io) {
    if (!firstNonFinite) return kExitSuccess;
    // Flushed first so that the warning appears after the points when both streams go to the same
    // terminal.
    io.out.flush();
    io.err << "compactfn: warning: " << *firstNonFinite << std::endl;
    return kExitNotFinite;
  }

  // The estimate and the enclosure over --box of a stored function, the selected outputs of each.
  void PrintBox(const LUMMathFunctionXY& f, std::ostream& out) const {
    // The estimate and the enclosure are computed from the root of a compact function, so a
    // function of another class is refused.
    const auto* compact = dynamic_cast<const LUMCompactFunction*>(&f);
    if (compact == nullptr) throw UsageError("--box needs a stored function (--in FILE)");
    if (!point_.empty()) throw UsageError("--box takes no point X Y");
    double bounds[4];
    // The option's expected(4) means that box_ holds four texts whenever it is not empty.
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<double> bound = ParseNumber(box_[i]);
      if (!bound) throw UsageError("--box needs four finite numbers X0,X1,Y0,Y1");
      bounds[i] = *bound;
    }
    const cf::Rect box{bounds[0], bounds[1], bounds[2], bounds[3]};
    // Equal bounds are allowed: 1,1,2,2 is the single point (1, 2).
    if (!(box.xmin <= box.xmax && box.ymin <= box.ymax)) throw UsageError("--box: X0,X1,Y0,Y1 with X0 <= X1, Y0 <= Y1");
    const LUMCompactFunctionImp& root = *compact->GetImp();
    cf::Rect r;
    double quantum;
    // The quantum is filled in because the call returns it together with the bounds; nothing below
    // uses it.
    root.GetXYMinMaxQuantum(r.xmin, r.xmax, r.ymin, r.ymax, quantum);
    if (!extrapolate_ && !(r.xmin <= box.xmin && box.xmax <= r.xmax && r.ymin <= box.ymin && box.ymax <= r.ymax)) {
      throw UsageError("--box " + RectangleText(box) + " is not within the function's rectangle " + RectangleText(r) +
                       "; --extrapolate encloses the terms there anyway");
    }

    LUMMathInterval estimated[estimatedOutputs];
    // The results are stored in the order of the first six outputs, so estimated[i] belongs to
    // outputs[i].
    root.Eval(LUMMathInterval(box.xmin, box.xmax), LUMMathInterval(box.ymin, box.ymax), 0x70, &estimated[0],
              &estimated[1], &estimated[2], &estimated[3], &estimated[4], &estimated[5]);
    const cf::Enclosure enclosure = cf::enclose(root, {box.xmin, box.xmax}, {box.ymin, box.ymax});
    // Returns a reference into enclosure through a member pointer, again with the index of
    // outputs.
    const auto enclosed = [&enclosure](std::size_t i) -> const cf::Interval& {
      return enclosure.*cf::kEnclosedOutputs[i];
    };
    if (json_) {
      JsonDocument report;
      (*report)["schema"] = kJsonSchema;
      WriteRectangleJson(box, (*report)["box"]);
      MakeObject((*report)["estimate"]);
      MakeObject((*report)["enclosure"]);
      // Taken once both keys are in: a new key may move the others.
      nlohmann::ordered_json& estimate = (*report)["estimate"];
      nlohmann::ordered_json& enclose = (*report)["enclosure"];
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!Selected(outputs[i])) continue;
        // Third derivatives, from index 6 on, have an enclosure but no estimate.
        if (i < estimatedOutputs) {
          nlohmann::ordered_json& range = MakeArray(estimate[outputs[i].name]);
          range.push_back(estimated[i]._Low);
          range.push_back(estimated[i]._High);
        }
        nlohmann::ordered_json& range = MakeArray(enclose[outputs[i].name]);
        range.push_back(enclosed(i).lower);
        range.push_back(enclosed(i).upper);
      }
      out << JsonText(*report) << "\n";
      return;
    }
    out << "box       x=[" << ExactNumber(box.xmin) << "," << ExactNumber(box.xmax) << "] y=[" << ExactNumber(box.ymin)
        << "," << ExactNumber(box.ymax) << "]\n";
    // The trailing blank pads the label to the width of "enclosure", so that the outputs of both
    // rows start in the same column.
    out << "estimate ";
    for (std::size_t i = 0; i < estimatedOutputs; ++i) {
      if (Selected(outputs[i]))
        out << " " << outputs[i].name << "=" << IntervalText(estimated[i]._Low, estimated[i]._High);
    }
    out << "\nenclosure";
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (Selected(outputs[i])) {
        out << " " << outputs[i].name << "=" << IntervalText(enclosed(i).lower, enclosed(i).upper);
      }
    }
    out << "\n";
  }

  static std::string IntervalText(double lower, double upper) {
    return "[" + ExactNumber(lower) + "," + ExactNumber(upper) + "]";
  }

  FunctionSource source_;
  // Numbers are kept as text and parsed in Run or PrintBox, where a bad one gets this command's
  // own message.
  std::vector<std::string> box_;
  std::vector<std::string> what_;
  std::vector<std::string> point_;
  bool json_ = false;
  bool extrapolate_ = false;
};

}  // namespace

CommandAction AddEvalCommand(CLI::App& application) {
  return AddSubcommand<EvalCommand>(application, "eval",
                                    "Evaluate f and its partial derivatives up to order three at points");
}
