#include "EvalCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "CompactEnclosure.h"
#include "FunctionSource.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "LUMMathInterval.h"
#include "Report.h"
#include "Subcommand.h"
#include "UsageError.h"

namespace {

// The outputs in the order they are printed, with their names on the command line and in reports.
struct Output {
  const char* name;
  double (LUMMathFunctionXY::*evaluate)(const double&, const double&) const;
};

const std::array<Output, 10> outputs = {{{"value", &LUMMathFunctionXY::Eval},
                                         {"dx", &LUMMathFunctionXY::EvalFirstDerivX},
                                         {"dy", &LUMMathFunctionXY::EvalFirstDerivY},
                                         {"dxx", &LUMMathFunctionXY::EvalSecondDerivX2},
                                         {"dxy", &LUMMathFunctionXY::EvalSecondDerivXY},
                                         {"dyy", &LUMMathFunctionXY::EvalSecondDerivY2},
                                         {"dxxx", &LUMMathFunctionXY::EvalThirdDerivX3},
                                         {"dxxy", &LUMMathFunctionXY::EvalThirdDerivX2Y},
                                         {"dxyy", &LUMMathFunctionXY::EvalThirdDerivXY2},
                                         {"dyyy", &LUMMathFunctionXY::EvalThirdDerivY3}}};

// The number of outputs the box estimate gives: the value, the first and the second derivatives.
constexpr std::size_t estimatedOutputs = 6;

class EvalCommand {
 public:
  explicit EvalCommand(CLI::App& command) : _Source(command, FunctionSource::StoredFunctions::Accepted) {
    std::vector<std::string> names;
    for (const Output& output : outputs) names.push_back(output.name);
    command.add_option("--what", _What, "outputs to print, comma-separated (default: all ten)")
        ->delimiter(',')
        ->check(CLI::IsMember(names))
        ->allow_extra_args(false);
    command.add_flag("--json", _Json, "print one JSON object per point");
    command.add_option("--box", _Box,
                       "X0,X1,Y0,Y1: print the box estimate and the guaranteed enclosure over the box of a stored "
                       "function instead of values at points")
        ->delimiter(',')
        ->expected(4);
    command.add_option("point", _Point, "X Y; without them, points \"x y\" are read one per line from stdin")
        ->expected(2);
  }

  int Run(const CommandStreams& io) const {
    const SourcedFunction source = _Source.Open();
    const LUMMathFunctionXY& f = *source.function;
    if (!_Box.empty()) {
      PrintBox(f, io.out);
      return 0;
    }
    if (!_Point.empty()) {
      Print(f, _Point[0], _Point[1], io.out);
      return 0;
    }
    std::string line;
    for (long number = 1; std::getline(io.in, line); ++number) {
      std::istringstream fields(line);
      double x, y;
      std::string rest;
      if (!(fields >> std::ws).good() || fields.peek() == '#') continue;  // blank or comment
      if (!(fields >> x >> y) || (fields >> rest)) {
        io.out.flush();
        throw UsageError("stdin line " + std::to_string(number) + ": expected two numbers \"x y\", got \"" + line +
                         "\"");
      }
      Print(f, x, y, io.out);
    }
    return 0;
  }

 private:
  bool Selected(const Output& output) const {
    if (_What.empty()) return true;
    for (const std::string& name : _What) {
      if (name == output.name) return true;
    }
    return false;
  }

  void Print(const LUMMathFunctionXY& f, double x, double y, std::ostream& out) const {
    if (_Json) {
      nlohmann::ordered_json point = {{"x", x}, {"y", y}};
      for (const Output& output : outputs) {
        if (Selected(output)) point[output.name] = (f.*output.evaluate)(x, y);
      }
      out << point.dump() << "\n";
      return;
    }
    out << "x=" << ExactNumber(x) << " y=" << ExactNumber(y);
    for (const Output& output : outputs) {
      if (Selected(output)) out << " " << output.name << "=" << ExactNumber((f.*output.evaluate)(x, y));
    }
    out << "\n";
  }

  // The estimate and the enclosure over --box of a stored function, the selected outputs of each.
  void PrintBox(const LUMMathFunctionXY& f, std::ostream& out) const {
    const auto* compact = dynamic_cast<const LUMCompactFunction*>(&f);
    if (compact == nullptr) throw UsageError("--box needs a stored function (--in FILE)");
    if (!_Point.empty()) throw UsageError("--box takes no point X Y");
    const Rectangle box{_Box[0], _Box[1], _Box[2], _Box[3]};
    for (double bound : _Box) {
      if (!std::isfinite(bound)) throw UsageError("--box needs four finite numbers X0,X1,Y0,Y1");
    }
    if (!(box.xMin <= box.xMax && box.yMin <= box.yMax)) throw UsageError("--box: X0,X1,Y0,Y1 with X0 <= X1, Y0 <= Y1");
    const LUMCompactFunctionImp& root = *compact->GetImp();
    Rectangle r;
    double quantum;
    root.GetXYMinMaxQuantum(r.xMin, r.xMax, r.yMin, r.yMax, quantum);
    if (!(r.xMin <= box.xMin && box.xMax <= r.xMax && r.yMin <= box.yMin && box.yMax <= r.yMax)) {
      throw UsageError("--box " + RectangleText(box) + " is not within the function's rectangle " + RectangleText(r));
    }

    LUMMathInterval estimated[estimatedOutputs];
    root.Eval(LUMMathInterval(box.xMin, box.xMax), LUMMathInterval(box.yMin, box.yMax), 0x70, &estimated[0],
              &estimated[1], &estimated[2], &estimated[3], &estimated[4], &estimated[5]);
    const cf::Enclosure enclosure = cf::enclose(root, {box.xMin, box.xMax}, {box.yMin, box.yMax});
    const cf::Interval enclosed[outputs.size()] = {enclosure.value, enclosure.dx,   enclosure.dy,   enclosure.dxx,
                                                   enclosure.dxy,   enclosure.dyy,  enclosure.dxxx, enclosure.dxxy,
                                                   enclosure.dxyy,  enclosure.dyyy};
    if (_Json) {
      nlohmann::ordered_json estimate = nlohmann::ordered_json::object(), enclose = nlohmann::ordered_json::object();
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!Selected(outputs[i])) continue;
        if (i < estimatedOutputs) estimate[outputs[i].name] = {estimated[i]._Low, estimated[i]._High};
        enclose[outputs[i].name] = {enclosed[i].lower, enclosed[i].upper};
      }
      const nlohmann::ordered_json report = {{"box", RectangleJson(box)}, {"estimate", estimate}, {"enclosure", enclose}};
      out << report.dump() << "\n";
      return;
    }
    out << "box       x=[" << ExactNumber(box.xMin) << "," << ExactNumber(box.xMax) << "] y=[" << ExactNumber(box.yMin)
        << "," << ExactNumber(box.yMax) << "]\n";
    out << "estimate ";
    for (std::size_t i = 0; i < estimatedOutputs; ++i) {
      if (Selected(outputs[i])) out << " " << outputs[i].name << "=" << IntervalText(estimated[i]._Low, estimated[i]._High);
    }
    out << "\nenclosure";
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (Selected(outputs[i])) out << " " << outputs[i].name << "=" << IntervalText(enclosed[i].lower, enclosed[i].upper);
    }
    out << "\n";
  }

  static std::string IntervalText(double lower, double upper) {
    return "[" + ExactNumber(lower) + "," + ExactNumber(upper) + "]";
  }

  FunctionSource _Source;
  std::vector<double> _Box;
  std::vector<std::string> _What;
  std::vector<double> _Point;
  bool _Json = false;
};

}  // namespace

CommandAction AddEvalCommand(CLI::App& application) {
  return AddSubcommand<EvalCommand>(application, "eval",
                                    "Evaluate f and its partial derivatives up to order three at points");
}
