// The compactfn tool through its command line, in process: derivatives, the approx report, eval and
// the handling of bad input.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ApproxCommand.h"
#include "CommandLine.h"
#include "EvalCommand.h"
#include "ExpressionFunction.h"
#include "SymbolicDerivatives.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome Compactfn(const std::vector<std::string>& arguments, const std::string& input = "", bool terminal = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunCommandLine(arguments, {AddApproxCommand, AddEvalCommand}, {in, out, err, terminal});
  return {status, out.str(), err.str()};
}

nlohmann::json Json(const std::string& text) { return nlohmann::json::parse(text); }

// Central differences of one evaluator against the next derivative up, at points away from kinks.
class DerivedDerivatives : public testing::TestWithParam<std::string> {};

TEST_P(DerivedDerivatives, AgreeWithFiniteDifferences) {
  const cf::ExpressionFunction f(cf::DeriveAll(GetParam()));
  using Evaluator = double (LUMMathFunctionXY::*)(const double&, const double&) const;
  struct Pair {
    const char* name;
    Evaluator lower, higher;
    bool alongX;
  };
  const Pair pairs[] = {
      {"dx", &LUMMathFunctionXY::Eval, &LUMMathFunctionXY::EvalFirstDerivX, true},
      {"dy", &LUMMathFunctionXY::Eval, &LUMMathFunctionXY::EvalFirstDerivY, false},
      {"dxx", &LUMMathFunctionXY::EvalFirstDerivX, &LUMMathFunctionXY::EvalSecondDerivX2, true},
      {"dxy", &LUMMathFunctionXY::EvalFirstDerivX, &LUMMathFunctionXY::EvalSecondDerivXY, false},
      {"dyy", &LUMMathFunctionXY::EvalFirstDerivY, &LUMMathFunctionXY::EvalSecondDerivY2, false},
      {"dxxx", &LUMMathFunctionXY::EvalSecondDerivX2, &LUMMathFunctionXY::EvalThirdDerivX3, true},
      {"dxxy", &LUMMathFunctionXY::EvalSecondDerivX2, &LUMMathFunctionXY::EvalThirdDerivX2Y, false},
      {"dxyy", &LUMMathFunctionXY::EvalSecondDerivY2, &LUMMathFunctionXY::EvalThirdDerivXY2, true},
      {"dyyy", &LUMMathFunctionXY::EvalSecondDerivY2, &LUMMathFunctionXY::EvalThirdDerivY3, false},
  };
  const double h = 1e-5;
  for (const auto& [x, y] : {std::pair{0.41, 0.73}, std::pair{1.3, 0.2}, std::pair{0.9, 1.7}}) {
    for (const Pair& p : pairs) {
      const double ahead = p.alongX ? (f.*p.lower)(x + h, y) : (f.*p.lower)(x, y + h);
      const double behind = p.alongX ? (f.*p.lower)(x - h, y) : (f.*p.lower)(x, y - h);
      const double derivative = (f.*p.higher)(x, y);
      EXPECT_NEAR((ahead - behind) / (2.0 * h), derivative, 1e-5 * (1.0 + std::fabs(derivative)))
          << p.name << " at (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, DerivedDerivatives,
                         testing::Values("sin(3*x)*cos(2*y)", "exp(x*y)", "atan2(y, x) + tanh(x*y)",
                                         "sqrt(1 + x^2)*log(2 + y)", "pow(x, y) / (1 + y^2)", "tan(x/2)*y^3",
                                         "max(0, x - 0.3)^3 + min(x, y)^2", "abs(x - y)*x^2"));

TEST(Cli, GivenDerivativesAreUsedAsGiven) {
  // Deliberately not the derivatives of f: eval shows what was given, and what is derived from it.
  const Outcome eval = Compactfn({"eval", "--f", "sin(x)", "--fx", "7*y", "--fy", "x^2", "--fxy", "7", "--json", "0.5", "2"});
  ASSERT_EQ(eval.status, 0) << eval.err;
  const nlohmann::json point = Json(eval.out);
  EXPECT_DOUBLE_EQ(point["value"].get<double>(), std::sin(0.5));
  EXPECT_DOUBLE_EQ(point["dx"].get<double>(), 14.0);
  EXPECT_DOUBLE_EQ(point["dy"].get<double>(), 0.25);
  EXPECT_DOUBLE_EQ(point["dxy"].get<double>(), 7.0);
  EXPECT_DOUBLE_EQ(point["dxx"].get<double>(), 0.0);   // d/dx of the given d/dx
  EXPECT_DOUBLE_EQ(point["dyy"].get<double>(), 0.0);   // d/dy of the given d/dy
  EXPECT_DOUBLE_EQ(point["dxxx"].get<double>(), 0.0);

  // The approximation samples the given derivatives: the true ones reproduce the derived run, zero
  // ones change it.
  const Outcome exact = Compactfn({"approx", "--fx", "3*cos(3*x)*cos(2*y)", "--fy", "-2*sin(3*x)*sin(2*y)", "--fxy",
                             "-6*cos(3*x)*sin(2*y)", "--json"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(Json(exact.out)["function"]["derivatives"], "given");
  EXPECT_EQ(Json(exact.out)["nodes"]["total"], 25);
  const Outcome zero = Compactfn({"approx", "--fx", "0", "--fy", "0", "--fxy", "0", "--json"});
  ASSERT_EQ(zero.status, 0) << zero.err;
  EXPECT_NE(Json(zero.out)["examined"], 413);
}

TEST(Cli, BuiltInExamplePrints25Nodes) {
  const Outcome text = Compactfn({"approx"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("nodes          25: SouthWest 1, SouthEast 1, NorthWest 1, NorthEast 1, West 2, East 2, "
                          "South 7, North 7, Center 3"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("examined       413 refinement nodes"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("host evals     1668"), std::string::npos) << text.out;
  EXPECT_TRUE(text.err.empty()) << text.err;
}

// The tool's standard output for one run of its own process.
std::string OutputOfTool(const std::string& arguments) {
  const std::string command = std::string(COMPACTFN_EXECUTABLE) + " " + arguments;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The symbolic library orders the factors of what it derives by hashes that differ from process to
// process; every run must still print the same derivatives and evaluate them to the same bits.
TEST(Cli, DerivedDerivativesAreTheSameInEveryRun) {
  const std::string arguments = "eval --f 'sin(3*x)*cos(2*y)+x*y*exp(x-y)+atan2(y,x+2)' --json 0.3 0.4";
  const std::string first = OutputOfTool(arguments);
  ASSERT_FALSE(first.empty());
  for (int run = 0; run < 8; ++run) EXPECT_EQ(OutputOfTool(arguments), first);
  const nlohmann::json approx = Json(OutputOfTool("approx --json --check 2"));
  for (int run = 0; run < 8; ++run) EXPECT_EQ(Json(OutputOfTool("approx --json --check 2"))["function"], approx["function"]);
}

TEST(Cli, ApproxJsonHasTheDocumentedKeys) {
  const Outcome run = Compactfn({"approx", "--json", "--check", "21"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = Json(run.out);
  for (const char* key : {"function", "rectangle", "tolerance", "quantum", "nodes", "depth", "examined",
                          "host_evaluations", "build_seconds", "check"}) {
    EXPECT_TRUE(report.contains(key)) << key;
  }
  for (const char* key : {"kind", "f", "fx", "fy", "fxy", "derivatives"}) EXPECT_TRUE(report["function"].contains(key)) << key;
  for (const char* key : {"xmin", "xmax", "ymin", "ymax"}) EXPECT_TRUE(report["rectangle"].contains(key)) << key;
  const nlohmann::json& nodes = report["nodes"];
  EXPECT_EQ(nodes["total"], 25);
  EXPECT_EQ(nodes["South"], 7);
  EXPECT_EQ(nodes["Center"], 3);
  EXPECT_EQ(nodes["SouthWest"], 1);
  EXPECT_EQ(report["depth"].size(), 5u);
  EXPECT_EQ(report["examined"], 413);
  EXPECT_EQ(report["host_evaluations"], 1668);
  EXPECT_EQ(report["quantum"], 0.001);
  const nlohmann::json& check = report["check"];
  EXPECT_EQ(check["grid"], 21);
  EXPECT_EQ(check["points"], 21 * 21 + 25);
  for (const char* output : {"value", "dx", "dy"}) {
    for (const char* key : {"max_error", "x", "y"}) EXPECT_TRUE(check[output].contains(key)) << output << key;
  }
  EXPECT_LT(check["value"]["max_error"].get<double>(), 2 * 2e-3);
  EXPECT_GT(check["value"]["max_error"].get<double>(), 0.0);
}

TEST(Cli, ProgressGoesToATerminalOnly) {
  const std::vector<std::string> longRun = {"approx", "--tol", "1e-5", "--check", "2"};
  EXPECT_TRUE(Compactfn(longRun, "", false).err.empty());
  const Outcome shown = Compactfn(longRun, "", true);
  ASSERT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("examined"), std::string::npos);
}

TEST(Cli, EvalReadsPointsFromStdin) {
  const Outcome run = Compactfn({"eval", "--f", "x*y + x^3", "--what", "value,dxx"}, "1 2\n\n# a comment\n-0.5 4\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "x=1 y=2 value=3 dxx=6\nx=-0.5 y=4 value=-2.125 dxx=-3\n");

  const Outcome json = Compactfn({"eval", "--f", "x*y", "--json"}, "1 2\n3 4\n");
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::string line;
  std::vector<nlohmann::json> points;
  while (std::getline(lines, line)) points.push_back(Json(line));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1]["value"], 12.0);
  EXPECT_EQ(points[1]["dxy"], 1.0);
  EXPECT_EQ(points[1].size(), 12u);  // x, y and ten outputs
}

struct BadInput {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
};

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, GiveOneLineOnStderrAndNonZeroStatus) {
  const Outcome run = Compactfn(GetParam().arguments, GetParam().input);
  EXPECT_NE(run.status, 0);
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadInputs,
    testing::Values(BadInput{"Unparsable", {"approx", "--f", "sin(x"}, ""},
                    BadInput{"OtherVariable", {"approx", "--f", "x*z"}, ""},
                    BadInput{"UnknownFunction", {"eval", "--f", "zeta(x)", "1", "2"}, ""},
                    BadInput{"DivisionByZero", {"approx", "--f", "x/0"}, ""},
                    BadInput{"OtherVariableInDerivative", {"approx", "--fx", "t", "--fy", "0", "--fxy", "0"}, ""},
                    BadInput{"ReversedRectangle", {"approx", "--rect", "1,0,0,1"}, ""},
                    BadInput{"FlatRectangle", {"approx", "--rect", "0,1,2,2"}, ""},
                    BadInput{"NonNumberInRectangle", {"approx", "--rect", "0,1,a,1"}, ""},
                    BadInput{"NanInRectangle", {"approx", "--rect", "0,1,0,nan"}, ""},
                    BadInput{"ThreeBounds", {"approx", "--rect", "0,1,1"}, ""},
                    BadInput{"TinyRectangle", {"approx", "--rect", "0,1e-21,0,1"}, ""},
                    BadInput{"ZeroTolerance", {"approx", "--tol", "0"}, ""},
                    BadInput{"NegativeTolerance", {"approx", "--tol", "-1e-3"}, ""},
                    BadInput{"InfiniteTolerance", {"approx", "--tol", "inf"}, ""},
                    BadInput{"NonNumberTolerance", {"approx", "--tol", "small"}, ""},
                    BadInput{"OneDerivative", {"approx", "--fx", "1"}, ""},
                    BadInput{"TwoDerivatives", {"eval", "--fx", "1", "--fxy", "0", "1", "2"}, ""},
                    BadInput{"CheckGridTooSmall", {"approx", "--check", "1"}, ""},
                    BadInput{"OneCoordinate", {"eval", "1"}, ""},
                    BadInput{"UnknownOutput", {"eval", "--what", "dz", "1", "2"}, ""},
                    BadInput{"BadStdinLine", {"eval"}, "1 2\n3 x\n"},
                    BadInput{"NoCommand", {}, ""}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
