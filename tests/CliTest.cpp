// The compactfn tool through its command line, in process: derivatives, the approx report, eval and
// the handling of bad input.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <locale>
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

// Runs the tool on string streams with both commands registered, so a test can read status, output
// and errors separately. The terminal flag is passed on as given, which lets a test act as a
// terminal without having one.
Outcome Compactfn(const std::vector<std::string>& arguments, const std::string& input = "", bool terminal = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunCommandLine(arguments, {AddApproxCommand, AddEvalCommand}, {in, out, err, terminal});
  return {status, out.str(), err.str()};
}

// Malformed text throws, and the exception fails the running test, so callers need no check of
// their own.
nlohmann::json Json(const std::string& text) { return nlohmann::json::parse(text); }

// Central differences of one evaluator against the next derivative up, at points away from kinks.
class DerivedDerivatives : public testing::TestWithParam<std::string> {};

// Each derivative is compared with the slope of the evaluator one order below it, so an error is
// pinned to one named step. Eval itself serves as the base and is not checked here.
TEST_P(DerivedDerivatives, AgreeWithFiniteDifferences) {
  const cf::ExpressionFunction f(cf::DeriveAll(GetParam()));
  using Evaluator = double (LUMMathFunctionXY::*)(const double&, const double&) const;
  // The flag alongX tells which coordinate is stepped to get from lower to higher. The mixed dxy
  // is reached from dx by a step in y, and dxyy from dyy by a step in x.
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
  // The step balances two errors: the truncation of a central difference shrinks with h squared,
  // about 1e-10 here, while rounding grows as 1e-16 / h, about 1e-11. Both stay well below the
  // 1e-5 allowed for values of moderate size.
  const double h = 1e-5;
  // x and y differ by at least 0.32 at these points and x is at least 0.11 from 0.3, so no step of
  // 1e-5 crosses a kink of abs, min or max. Both coordinates are positive, which keeps pow and log
  // in their domain.
  for (const auto& [x, y] : {std::pair{0.41, 0.73}, std::pair{1.3, 0.2}, std::pair{0.9, 1.7}}) {
    for (const Pair& p : pairs) {
      const double ahead = p.alongX ? (f.*p.lower)(x + h, y) : (f.*p.lower)(x, y + h);
      const double behind = p.alongX ? (f.*p.lower)(x - h, y) : (f.*p.lower)(x, y - h);
      const double derivative = (f.*p.higher)(x, y);
      // The allowance is absolute for small derivatives and relative for large ones: a derivative
      // of 99 may be off by 1e-3.
      EXPECT_NEAR((ahead - behind) / (2.0 * h), derivative, 1e-5 * (1.0 + std::fabs(derivative)))
          << p.name << " at (" << x << ", " << y << ")";
    }
  }
}

// The last two expressions have kinks, at x = 0.3 and on the line x = y. A new expression must be
// smooth and finite around the three points used by the test.
INSTANTIATE_TEST_SUITE_P(Cli, DerivedDerivatives,
                         testing::Values("sin(3*x)*cos(2*y)", "exp(x*y)", "atan2(y, x) + tanh(x*y)",
                                         "sqrt(1 + x^2)*log(2 + y)", "pow(x, y) / (1 + y^2)", "tan(x/2)*y^3",
                                         "max(0, x - 0.3)^3 + min(x, y)^2", "abs(x - y)*x^2"));

TEST(Cli, GivenDerivativesAreUsedAsGiven) {
  // Deliberately not the derivatives of f: eval shows what was given, and what is derived from it.
  const Outcome eval =
      Compactfn({"eval", "--f", "sin(x)", "--fx", "7*y", "--fy", "x^2", "--fxy", "7", "--json", "0.5", "2"});
  ASSERT_EQ(eval.status, 0) << eval.err;
  const nlohmann::json point = Json(eval.out);
  EXPECT_DOUBLE_EQ(point["value"].get<double>(), std::sin(0.5));
  // At (0.5, 2) the given 7*y is 14, whereas the true derivative cos(0.5) is about 0.88, so a
  // derived value could not pass for the given one.
  EXPECT_DOUBLE_EQ(point["dx"].get<double>(), 14.0);
  EXPECT_DOUBLE_EQ(point["dy"].get<double>(), 0.25);
  EXPECT_DOUBLE_EQ(point["dxy"].get<double>(), 7.0);
  // The true second derivative, -sin(0.5), is about -0.48. Zero shows that the higher derivatives
  // start from the given ones and not from f.
  EXPECT_DOUBLE_EQ(point["dxx"].get<double>(), 0.0);  // d/dx of the given d/dx
  EXPECT_DOUBLE_EQ(point["dyy"].get<double>(), 0.0);  // d/dy of the given d/dy
  EXPECT_DOUBLE_EQ(point["dxxx"].get<double>(), 0.0);

  // The approximation samples the given derivatives: the true ones reproduce the derived run, zero
  // ones change it.
  const Outcome exact = Compactfn({"approx", "--fx", "3*cos(3*x)*cos(2*y)", "--fy", "-2*sin(3*x)*sin(2*y)", "--fxy",
                                   "-6*cos(3*x)*sin(2*y)", "--json"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  // The derivatives passed are those of sin(3*x)*cos(2*y), and the 25 nodes match the run of the
  // built-in example without them.
  EXPECT_EQ(Json(exact.out)["function"]["derivatives"], "given");
  EXPECT_EQ(Json(exact.out)["nodes"]["total"], 25);
  // (At a coarse tolerance: at the default one the zero derivatives need over a million nodes.)
  const Outcome zero =
      Compactfn({"approx", "--fx", "0", "--fy", "0", "--fxy", "0", "--tol", "0.05", "--trust-derivatives", "--json"});
  // Without --trust-derivatives this run would stop at the comparison with f, as the next one
  // does.
  ASSERT_EQ(zero.status, 0) << zero.err;
  // Untrusted, the zero derivatives are refused, the output and the point named.
  const Outcome refused = Compactfn({"approx", "--fx", "0", "--fy", "0", "--fxy", "0", "--tol", "0.05"});
  EXPECT_EQ(refused.status, 1);
  // At (-1, 0) the true df/dx is 3*cos(-3), about -2.97, so a given 0 does not match. The true
  // df/dy there is 0, which is why df/dx is the one named.
  EXPECT_NE(refused.err.find("the given df/dx does not match f at (-1, 0)"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.out.empty());
  const Outcome derived = Compactfn({"approx", "--tol", "0.05", "--json"});
  ASSERT_EQ(derived.status, 0) << derived.err;
  // A different count of examined nodes shows that the given derivatives steer the refinement and
  // are not just echoed in the report.
  EXPECT_NE(Json(zero.out)["examined"], Json(derived.out)["examined"]);
}

// With the engine's quantum the example's stored form misses the tolerance: approx says so and
// exits 3, the file written all the same; by default the stored form meets it.
TEST(Cli, TheHalfToleranceQuantumIsReportedAboveTheTolerance) {
  const Outcome half = Compactfn({"approx", "--quantum", "half-tolerance", "--json"});
  EXPECT_EQ(half.status, 3) << half.err;
  EXPECT_NE(half.err.find("the error of the value of the stored function measured on the check grid"),
            std::string::npos)
      << half.err;
  const nlohmann::json report = Json(half.out);
  // Half the default tolerance of 2e-3.
  EXPECT_EQ(report["quantum"], 1e-3);
  // The three checks belong together: the stored form is not certified, its measured error is
  // above 2e-3, and the overall verdict follows from that.
  EXPECT_FALSE(report["stored"]["certified"].get<bool>());
  EXPECT_GT(report["stored"]["value"]["max_error"].get<double>(), 2e-3);
  EXPECT_FALSE(report["check"]["within_tolerance"].get<bool>());
  const Outcome certified = Compactfn({"approx", "--json"});
  EXPECT_EQ(certified.status, 0) << certified.err;
  EXPECT_LE(Json(certified.out)["stored"]["value"]["max_error"].get<double>(), 2e-3);
  // A word that is not a known quantum is a mistake on the command line, hence status 2 and not 3.
  const Outcome unknown = Compactfn({"approx", "--quantum", "third"});
  EXPECT_EQ(unknown.status, 2);
}

// These counts pin the refinement itself: a change in how cells are split, merged or sampled shows
// up here even if the result still meets the tolerance. The nine kinds add up to the total, 1 + 1
// + 1 + 1 + 2 + 2 + 7 + 7 + 3 = 25.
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
  // popen hands the text to a shell, so callers must quote expressions holding parentheses or
  // asterisks.
  const std::string command = std::string(COMPACTFN_EXECUTABLE) + " " + arguments;
  std::FILE* pipe = popen(command.c_str(), "r");
  // A tool that cannot be started gives an empty string, which a caller must tell apart from real
  // output, since two empty strings compare equal.
  if (pipe == nullptr) return "";
  std::string output;
  char buffer[4096];
  // Appending exactly n bytes needs no terminator, and a read of 0 bytes ends the loop at the end
  // of the output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The symbolic library orders the factors of what it derives by hashes that differ from process to
// process; every run must still print the same derivatives and evaluate them to the same bits.
TEST(Cli, DerivedDerivativesAreTheSameInEveryRun) {
  const std::string arguments = "eval --f 'sin(3*x)*cos(2*y)+x*y*exp(x-y)+atan2(y,x+2)' --json 0.3 0.4";
  // The first output must not be empty, or eight failed runs would agree with it and the test
  // would prove nothing.
  const std::string first = OutputOfTool(arguments);
  ASSERT_FALSE(first.empty());
  // Comparing whole texts covers every printed digit. Several processes are needed, since two runs
  // could happen to get the same order.
  for (int run = 0; run < 8; ++run) EXPECT_EQ(OutputOfTool(arguments), first);
  // From the approx report just the function entry is compared, because others, such as
  // build_seconds, change from run to run.
  const nlohmann::json approx = Json(OutputOfTool("approx --json --check 2"));
  for (int run = 0; run < 8; ++run)
    EXPECT_EQ(Json(OutputOfTool("approx --json --check 2"))["function"], approx["function"]);
}

// Scripts read this report by key, so a renamed or dropped key must fail here. The counts repeat
// those of the text report, which ties the two forms to each other.
TEST(Cli, ApproxJsonHasTheDocumentedKeys) {
  const Outcome run = Compactfn({"approx", "--json", "--check", "21"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = Json(run.out);
  for (const char* key : {"function", "rectangle", "tolerance", "quantum", "nodes", "depth", "examined",
                          "host_evaluations", "build_seconds", "check", "stored", "depth_limit"}) {
    EXPECT_TRUE(report.contains(key)) << key;
  }
  for (const char* key : {"kind", "f", "fx", "fy", "fxy", "derivatives"})
    EXPECT_TRUE(report["function"].contains(key)) << key;
  for (const char* key : {"xmin", "xmax", "ymin", "ymax"}) EXPECT_TRUE(report["rectangle"].contains(key)) << key;
  const nlohmann::json& nodes = report["nodes"];
  EXPECT_EQ(nodes["total"], 25);
  EXPECT_EQ(nodes["South"], 7);
  EXPECT_EQ(nodes["Center"], 3);
  EXPECT_EQ(nodes["SouthWest"], 1);
  EXPECT_EQ(report["depth"].size(), 5u);
  EXPECT_EQ(report["examined"], 413);
  EXPECT_EQ(report["host_evaluations"], 1668);
  // The stored quantum leaves room for the measured error within the tolerance, certified.
  const nlohmann::json& stored = report["stored"];
  // The quantum appears twice in the report, and both places must agree.
  EXPECT_EQ(report["quantum"], stored["quantum"]);
  EXPECT_TRUE(stored["certified"].get<bool>());
  // The error measured before storing plus the most that rounding to quanta can add must stay
  // within the tolerance of 2e-3. That sum is what backs the certified flag.
  EXPECT_LE(report["check"]["value"]["max_error"].get<double>() + stored["quantisation_bound"].get<double>(), 2e-3);
  for (const char* output : {"value", "dx", "dy"}) {
    for (const char* key : {"max_error", "x", "y"}) EXPECT_TRUE(stored[output].contains(key)) << output << key;
  }
  // No node was cut off by the depth limit.
  EXPECT_EQ(report["depth_limit"]["nodes"], 0);
  const nlohmann::json& check = report["check"];
  EXPECT_EQ(check["grid"], 21);
  // 441 grid points and 25 more make 466. The 10226 points of the default check in the locale test
  // fit the same sum, 101 x 101 + 25.
  EXPECT_EQ(check["points"], 21 * 21 + 25);
  for (const char* output : {"value", "dx", "dy"}) {
    for (const char* key : {"max_error", "x", "y"}) EXPECT_TRUE(check[output].contains(key)) << output << key;
  }
  EXPECT_LT(check["value"]["max_error"].get<double>(), 2 * 2e-3);
  // An error of exactly zero would mean that the check had compared nothing, or the function with
  // itself.
  EXPECT_GT(check["value"]["max_error"].get<double>(), 0.0);
}

TEST(Cli, ProgressGoesToATerminalOnly) {
  // The tight tolerance makes the build long enough for progress to be shown, and the small check
  // grid keeps the rest of the run short.
  const std::vector<std::string> longRun = {"approx", "--tol", "1e-5", "--check", "2"};
  // Both runs take the same arguments and differ in the terminal flag alone, so the empty error
  // stream here is due to that flag.
  EXPECT_TRUE(Compactfn(longRun, "", false).err.empty());
  const Outcome shown = Compactfn(longRun, "", true);
  ASSERT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("examined"), std::string::npos);
}

TEST(Cli, EvalReadsPointsFromStdin) {
  // The blank line and the comment line must yield no output and no error.
  const Outcome run = Compactfn({"eval", "--f", "x*y + x^3", "--what", "value,dxx"}, "1 2\n\n# a comment\n-0.5 4\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // For x*y + x^3 the point (1, 2) gives 2 + 1 = 3 and 6x = 6; the point (-0.5, 4) gives -2 -
  // 0.125 = -2.125 and -3. The outputs follow the order of --what.
  EXPECT_EQ(run.out, "x=1 y=2 value=3 dxx=6\nx=-0.5 y=4 value=-2.125 dxx=-3\n");

  // With --json each point is an object on a line of its own, so the output is parsed line by line
  // and not as one document.
  const Outcome json = Compactfn({"eval", "--f", "x*y", "--json"}, "1 2\n3 4\n");
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::string line;
  std::vector<nlohmann::json> points;
  while (std::getline(lines, line)) points.push_back(Json(line));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1]["value"], 12.0);
  EXPECT_EQ(points[1]["dxy"], 1.0);
  EXPECT_EQ(points[1].size(), 13u);  // schema, x, y and ten outputs
  EXPECT_EQ(points[1]["schema"], 1);
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits, without spaces.
struct BadInput {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
};

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, GiveOneLineOnStderrAndNonZeroStatus) {
  const Outcome run = Compactfn(GetParam().arguments, GetParam().input);
  EXPECT_NE(run.status, 0);
  // The check for emptiness must come first and stop the test: with an empty text, size() - 1
  // wraps around to npos, the value find returns, and the comparison two lines below would hold.
  ASSERT_FALSE(run.err.empty());
  // A result of 0 from rfind with start 0 means that the text begins with the prefix.
  EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
  // The first newline being the last character proves that there is exactly one line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// Here any non-zero status will do; the Refusals table pins the exact status and the cause. The
// derivative cases show that one or two of --fx, --fy and --fxy without the rest are refused. In
// BadStdinLine the first line is valid, so the fault must be caught in the middle of the input.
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
                    BadInput{"BadStdinLine", {"eval"}, "1 2\n3 x\n"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// Hostile or mistaken input: each case stops at once with one line naming the cause, and the status
// of its kind (2 for the command line, 1 for data the tool cannot use).
struct Refusal {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
  // The expected status is exact, so a case that stops for another reason with another status
  // fails.
  int status;
  // A fragment of the message that names the cause; the wording around it may change freely.
  std::string mention;
};
// GoogleTest finds this by argument lookup and uses it when it prints a parameter. Without it the
// object would be shown as raw bytes; the name alone is enough to find the case.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, StopWithOneShortLineAndTheirStatus) {
  const Refusal& r = GetParam();
  const Outcome run = Compactfn(r.arguments, r.input);
  EXPECT_EQ(run.status, r.status) << run.err;
  EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  // Some inputs hold thousands of characters, so the bound holds if the message shortens what it
  // quotes.
  EXPECT_LT(run.err.size(), 500u) << run.err;
  EXPECT_NE(run.err.find(r.mention), std::string::npos) << run.err;
}

// Short enough to reach the nesting check; deep enough to overflow the stack of a recursive parser
// were it not for the check.
const std::string deepNesting = std::string(2000, '(') + "x" + std::string(2000, ')');
// The sum grows by two characters from one, so it stops at 80001, far above the limit of 4096 for
// an expression.
const std::string longSum = [] {
  std::string sum = "x";
  while (sum.size() <= 80000) sum += "+x";
  return sum;
}();

// The same bad number has two statuses: as an argument it gives 2, on stdin it gives 1. The deeply
// nested text has 4001 characters, below the limit of 4096, so the limit of 64 levels is what
// stops it. In InfiniteWidth both bounds are finite, but their difference of 2e308 overflows a
// double. A point of 1e400 is beyond the range of a double as well.
INSTANTIATE_TEST_SUITE_P(
    Cli, Refusals,
    testing::Values(
        Refusal{"DeepNesting", {"eval", "--f", deepNesting, "0", "0"}, "", 2, "deeper than 64 levels"},
        Refusal{"LongExpression", {"approx", "--f", longSum}, "", 2, "is longer than 4096 characters"},
        Refusal{"LongGivenDerivative", {"approx", "--fx", longSum, "--fy", "0", "--fxy", "0"}, "", 2, "fx = \"x+x"},
        Refusal{"HugeStdinLine",
                {"eval", "--f", "x"},
                "1 2\n" + std::string(300000, '1') + "\n",
                1,
                "stdin line 2 is longer than 4096 characters"},
        Refusal{"HugeCoefficients", {"approx", "--f", "1e300*x*y"}, "", 1, "2^31 quanta"},
        Refusal{"Exponential", {"approx", "--f", "exp(700*x)"}, "", 1, "2^31 quanta"},
        Refusal{"TinyTolerance", {"approx", "--tol", "1e-300"}, "", 1, "2^31 quanta"},
        Refusal{"HugeGivenSlope",
                {"approx", "--f", "x", "--fx", "1e30", "--fy", "0", "--fxy", "0", "--trust-derivatives"},
                "",
                1,
                "its df/dx coefficient 2e+30"},
        Refusal{"Pole", {"approx", "--f", "1/x", "--rect", "-1,1,-1,1"}, "", 1, "f is not finite at (0, -1): f = inf"},
        Refusal{"InfiniteSlope",
                {"approx", "--f", "sqrt(x)", "--rect", "0,1,0,1"},
                "",
                1,
                "f is not finite at (0, 0): df/dx = inf"},
        Refusal{"OutsideTheDomain",
                {"approx", "--f", "sqrt(x)", "--rect", "-1,1,-1,1"},
                "",
                1,
                "f is not finite at (-1, -1): f = nan"},
        Refusal{"Logarithm",
                {"approx", "--f", "log(x)", "--rect", "0,1,0,1"},
                "",
                1,
                "f is not finite at (0, 0): f = -inf"},
        Refusal{"InfiniteWidth", {"approx", "--rect", "-1e308,1e308,0,1"}, "", 2, "must be finite"},
        Refusal{"NodeLimit", {"approx", "--max-nodes", "100"}, "", 1, "more than 100 refinement nodes (--max-nodes)"},
        Refusal{"TimeLimit", {"approx", "--max-seconds", "1e-9"}, "", 1, "(--max-seconds)"},
        Refusal{"NoTimeLimit", {"approx", "--max-seconds", "nan"}, "", 2, "--max-seconds must be"},
        Refusal{"NanPoint", {"eval", "--f", "x", "nan", "0"}, "", 2, "two finite numbers"},
        Refusal{"InfinitePoint", {"eval", "--f", "x", "0", "inf"}, "", 2, "two finite numbers"},
        Refusal{"OverflowingPoint", {"eval", "--f", "x", "1e400", "0"}, "", 2, "two finite numbers"},
        Refusal{"HexadecimalPoint", {"eval", "--f", "x", "0x10", "0"}, "", 2, "two finite numbers"},
        Refusal{"NanOnStdin", {"eval", "--f", "x"}, "nan 0\n", 1, "stdin line 1: expected two finite numbers"},
        Refusal{"HexadecimalOnStdin", {"eval", "--f", "x"}, "0x10 0\n", 1, "stdin line 1"},
        Refusal{"LongBadStdinLine", {"eval", "--f", "x"}, std::string(4000, 'z') + "\n", 1, "(4000 characters)"},
        Refusal{"HexadecimalTolerance", {"approx", "--tol", "0x1p-9"}, "", 2, "--tol"},
        // The product's first derivative already holds 59 products of 59 factors: refused at once,
        // before its third derivatives take their minute.
        Refusal{"DerivativeTooLong",
                {"eval", "--f",
                 [] {
                   std::string product = "sin(x+y)";
                   // The loop adds 58 factors to the first, 59 in all. The text comes to 696
                   // characters, under the limit for an expression, so the refusal has to come
                   // from the size of the derivative.
                   for (int i = 2; i < 60; ++i) product += "*sin(" + std::to_string(i) + "*x+y)";
                   return product;
                 }(),
                 "0", "0"},
                "",
                2,
                "its derivative df/dx takes"},
        Refusal{"HugeUnexpectedArgument", {"approx", std::string(5000, 'z')}, "", 2, " characters)"},
        Refusal{"NewlineInAnExpression", {"approx", "--f", "x+\n+"}, "", 2, "does not parse"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// A measured error above the tolerance is no success: the report, a warning and its own status.
TEST(Cli, ErrorAboveTheToleranceGivesAWarningAndStatus3) {
  // The pole at x = 0.3 lies inside the rectangle, yet the run ends with a finite but large error.
  // With 1/x the pole falls on a sampled point, x = 0, and the run is refused with status 1
  // instead.
  const Outcome run = Compactfn({"approx", "--f", "1/(x-0.3)", "--rect", "-1,1,-1,1"});
  EXPECT_EQ(run.status, kExitAboveTolerance);
  // The report is printed in spite of the warning, so the user can see how far off the result is.
  EXPECT_NE(run.out.find("value        max error"), std::string::npos) << run.out;
  EXPECT_EQ(
      Json(Compactfn({"approx", "--f", "1/(x-0.3)", "--rect", "-1,1,-1,1", "--json"}).out)["check"]["within_tolerance"],
      false);
  // The word warning after the prefix sets this message apart from those of refused runs.
  EXPECT_EQ(run.err.rfind("compactfn: warning: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("exceeds the tolerance 0.002"), std::string::npos) << run.err;
}

// An output that is not finite at a point asked for is printed as it is, and the run ends with a
// warning naming the first one and status 3, after every point.
TEST(Cli, EvalOfAnOutputThatIsNotFiniteWarnsWithStatus3) {
  // In the second case f is finite and the given derivative alone is infinite, so the warning has
  // to name dx and not the value. In the third, (0, 0) and (-1, 0) both fail, and the first of
  // them is named.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    const char* warning;
  } cases[] = {
      {"sqrt of a negative number",
       {"eval", "--f", "sqrt(x)", "--what", "value", "-1", "0"},
       "",
       "value is not finite at (-1, 0): nan"},
      {"a derivative at a pole",
       {"eval", "--f", "x*y", "--fx", "1/x", "--fy", "x", "--fxy", "1", "--what", "dx", "0", "2"},
       "",
       "dx is not finite at (0, 2): inf"},
      {"the second of three points on stdin",
       {"eval", "--f", "log(x)", "--json", "--what", "value"},
       "1 0\n0 0\n-1 0\n",
       "value is not finite at (0, 0): -inf"},
  };
  for (const Case& c : cases) {
    const Outcome run = Compactfn(c.arguments, c.input);
    EXPECT_EQ(run.status, kExitNotFinite) << c.name;
    // Equality, not a search, proves that there is one warning however many points fail.
    EXPECT_EQ(run.err, std::string("compactfn: warning: ") + c.warning + "\n") << c.name;
    EXPECT_FALSE(run.out.empty()) << c.name;
  }
  const Outcome points = Compactfn({"eval", "--f", "log(x)", "--what", "value"}, "1 0\n0 0\n-1 0\n");
  // The point after the first failure is still evaluated and printed, so the lines of output match
  // the lines of input.
  EXPECT_EQ(points.out, "x=1 y=0 value=0\nx=0 y=0 value=-inf\nx=-1 y=0 value=nan\n");
  // A run with finite outputs keeps the success status, here at x = 1 where the square root and
  // its derivatives are finite.
  EXPECT_EQ(Compactfn({"eval", "--f", "sqrt(x)", "1", "0"}).status, kExitSuccess);
}

TEST(Cli, UsageForNoCommandOrAnUnknownOne) {
  // The type spelled out in the first entry fixes the element type of the list, which the bare
  // braces of the second could not do.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"frobnicate"}}) {
    const Outcome run = Compactfn(arguments);
    EXPECT_EQ(run.status, kExitUsageError);
    // Usage goes to the error stream, so a script reading standard output gets nothing it could
    // take for a result.
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("Usage: compactfn"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("approx"), std::string::npos) << run.err;
  }
  // The message on the unknown command comes first, with the usage text after it.
  EXPECT_EQ(Compactfn({"frobnicate"}).err.rfind("compactfn: unknown command \"frobnicate\"\n", 0), 0u);
  const Outcome version = Compactfn({"--version"});
  EXPECT_EQ(version.status, kExitSuccess);
  EXPECT_EQ(version.out.rfind("compactfn ", 0), 0u) << version.out;
}

// Numbers go out the same whatever locale the host program set for its streams.
TEST(Cli, NumbersIgnoreTheGlobalLocale) {
  // A stream using this facet writes 0.002 as 0,002 and 10226 as 10.226, which would break both
  // the text report and the JSON.
  struct GermanNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the character of value 3, not the digit, and means groups of three digits.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale takes ownership of the facet and deletes it. Streams built after this call start
  // with the new global locale, among them those inside Compactfn.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
  const Outcome run = Compactfn({"approx"});
  const Outcome json = Compactfn({"eval", "--f", "x/4", "--json", "1", "1000000"});
  // The old locale comes back before the first assertion, since a failing ASSERT leaves the test
  // at once and later tests would run with the changed locale.
  std::locale::global(before);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("tolerance      0.002\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("10226 points"), std::string::npos) << run.out;
  EXPECT_NE(json.out.find("\"value\":0.25"), std::string::npos) << json.out;
  // The coordinate of one million must appear without separators.
  EXPECT_NE(json.out.find("1000000"), std::string::npos) << json.out;
}

}  // namespace
