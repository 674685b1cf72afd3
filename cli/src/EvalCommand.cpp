#include "EvalCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "FunctionSource.h"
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

// The shortest text that reads back to the same double.
std::string Number(double value) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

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
    command.add_option("point", _Point, "X Y; without them, points \"x y\" are read one per line from stdin")
        ->expected(2);
  }

  int Run(const CommandStreams& io) const {
    const SourcedFunction source = _Source.Open();
    const LUMMathFunctionXY& f = *source.function;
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
    out << "x=" << Number(x) << " y=" << Number(y);
    for (const Output& output : outputs) {
      if (Selected(output)) out << " " << output.name << "=" << Number((f.*output.evaluate)(x, y));
    }
    out << "\n";
  }

  FunctionSource _Source;
  std::vector<std::string> _What;
  std::vector<double> _Point;
  bool _Json = false;
};

}  // namespace

CommandAction AddEvalCommand(CLI::App& application) {
  return AddSubcommand<EvalCommand>(application, "eval",
                                    "Evaluate f and its partial derivatives up to order three at points");
}
