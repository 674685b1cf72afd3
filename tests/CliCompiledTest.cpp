// compactfn info's integral and certified extrema, and compactfn contour, on a stored function.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CompactCompiled.h"
#include "CompactfnRun.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactFunctionImpNode.h"
#include "StoredFunction.h"
#include "TempPath.h"
#include "cf/Function.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool in process through RunCompactfn and holds its reports and files against the
// compiled form computed here from the same stored file. The CliCompiled fixture lets approx write
// a bit file, loads it back and keeps its root, so that a test can build cf::CompiledCells itself
// and demand exact equality. Faulty contour arguments go through a parameterised subclass of that
// fixture. A second fixture builds a very deep tree by hand, saves it, and checks how info and
// contour tell that it has no compiled form.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class CliCompiled : public testing::Test {
 protected:
  // The load must come after the status check: an ASSERT leaves SetUp at once, so a failed approx
  // is reported with its own message and no load is tried on a file that may not exist.
  void SetUp() override {
    path = TempPathForCurrentTest(".cfb");
    const CompactfnOutcome run = RunCompactfn({"approx", "--check", "2", "-o", path});
    ASSERT_EQ(run.status, 0) << run.err;
    stored = std::make_unique<StoredFunction>(LoadStoredFunction(path));
    root = &stored->function.root();
  }
  // fs::remove takes a missing file as no error, so one list serves the tests that write no
  // contour at all.
  void TearDown() override {
    for (const std::string& p : {path, path + ".geojson", path + ".csv"}) fs::remove(p);
  }

  std::string path;
  // Owns the function that root points into; replacing or resetting it leaves root dangling.
  std::unique_ptr<StoredFunction> stored;
  const LUMCompactFunctionImp* root = nullptr;
};

TEST_F(CliCompiled, InfoGivesTheIntegralAndTheCertifiedExtrema) {
  const cf::CompiledCells cells(*root);
  const CompactfnOutcome json = RunCompactfn({"info", "--json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json info = nlohmann::json::parse(json.out);
  // Compared without a tolerance, so the JSON must print enough digits for the very same double to
  // be read back.
  EXPECT_EQ(info["integral"].get<double>(), cells.integrate(cells.rect()));
  for (const char* side : {"minimum", "maximum"}) {
    const nlohmann::json& e = info[side];
    EXPECT_TRUE(e["certified"].get<bool>()) << side;
    // The value is the stored function's own at the point reported.
    EXPECT_EQ(e["value"].get<double>(), root->Eval(e["x"].get<double>(), e["y"].get<double>())) << side;
  }
  // The bound lies on the outer side of the value found: at or below it for the minimum, at or
  // above it for the maximum.
  EXPECT_LE(info["minimum"]["bound"].get<double>(), info["minimum"]["value"].get<double>());
  EXPECT_GE(info["maximum"]["bound"].get<double>(), info["maximum"]["value"].get<double>());
  const CompactfnOutcome text = RunCompactfn({"info", path});
  // The labels are searched with their padding, so a change of the column width in the text report
  // fails here too.
  for (const char* line : {"integral       ", "minimum        ", "maximum        ", "certified <= "}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
}

// Both formats hold the library's lines point for point.
TEST_F(CliCompiled, ContourWritesTheLibrarysLines) {
  const cf::Contour expected = cf::CompiledCells(*root).contour(0.25);
  // An empty contour would let the comparison loops below pass without comparing a point.
  ASSERT_FALSE(expected.lines.empty());
  const CompactfnOutcome geo = RunCompactfn({"contour", path, "--level", "0.25", "-o", path + ".geojson"});
  ASSERT_EQ(geo.status, 0) << geo.err;
  const nlohmann::json document = nlohmann::json::parse(Contents(path + ".geojson"));
  EXPECT_EQ(document["type"], "FeatureCollection");
  EXPECT_EQ(document["level"].get<double>(), 0.25);
  ASSERT_EQ(document["features"].size(), expected.lines.size());
  for (std::size_t l = 0; l < expected.lines.size(); ++l) {
    const nlohmann::json& coordinates = document["features"][l]["geometry"]["coordinates"];
    // Has to stop the test on a mismatch: the inner loop counts by the document's points and would
    // otherwise index expected.lines[l] past its end.
    ASSERT_EQ(coordinates.size(), expected.lines[l].size());
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
      EXPECT_EQ(coordinates[i][0].get<double>(), expected.lines[l][i].x);
      EXPECT_EQ(coordinates[i][1].get<double>(), expected.lines[l][i].y);
    }
  }
  const CompactfnOutcome csv = RunCompactfn({"contour", path, "--level", "0.25", "-o", path + ".csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream rows(Contents(path + ".csv"));
  std::string row;
  std::getline(rows, row);
  // The header is taken off first, so that the count below covers point rows only.
  EXPECT_EQ(row, "line,point,x,y");
  std::size_t count = 0;
  while (std::getline(rows, row)) ++count;
  std::size_t points = 0;
  // The file has one row for each point, whichever line it belongs to: lines of 5 and 3 points
  // would need 8 rows.
  for (const auto& line : expected.lines) points += line.size();
  EXPECT_EQ(count, points);
}

struct BadContour {
  const char* name;
  std::vector<std::string> arguments;  // after the file
  // Text the error line must contain, so that a case cannot pass on some other refusal.
  const char* mention;
};

// Inherits the set-up for its sound input file, which leaves the arguments as the cause of each
// refusal.
class CliBadContours : public CliCompiled, public testing::WithParamInterface<BadContour> {};

TEST_P(CliBadContours, GiveOneLineAndANonZeroStatus) {
  std::vector<std::string> arguments = {"contour", path};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const CompactfnOutcome run = RunCompactfn(arguments);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().mention), std::string::npos) << run.err;
}

// The case names become parts of test names, where googletest accepts only letters, digits and
// underscores, each name once.
INSTANTIATE_TEST_SUITE_P(Cases, CliBadContours,
                         testing::Values(BadContour{"level_not_a_number", {"--level", "nan", "-o", "x.csv"}, "--level"},
                                         BadContour{"unknown_ending", {"--level", "0", "-o", "x.txt"}, ".csv"},
                                         BadContour{"stdout_without_format", {"--level", "0", "-o", "-"}, "--format"},
                                         BadContour{"missing_level", {"-o", "x.csv"}, "level"}),
                         [](const testing::TestParamInfo<BadContour>& info) { return std::string(info.param.name); });

// Needs no fixture, as no stored function is read; the line must name the input and not the
// output.
TEST(CliContourFile, AMissingFileIsOneError) {
  const CompactfnOutcome run = RunCompactfn({"contour", "/nonexistent/f.cfb", "--level", "0", "-o", "x.csv"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("/nonexistent/f.cfb"), std::string::npos) << run.err;
}

// A stored tree deeper than the compiled form resolves (yet within what the bit format stores): info
// still reports everything else and says why the compiled lines are missing; contour refuses.
class CliUncompilable : public testing::Test {
 protected:
  void SetUp() override {
    path = TempPathForCurrentTest(".cfb");
    auto deep = std::make_unique<LUMCompactFunctionImp>(0.0, 1.0, 0.0, 1.0, 0.25);
    const double c[2][2] = {{0.5, 0.25}, {0.0, 0.0}};
    auto* node = new LUMCompactFunctionImpNodeU(c);
    deep->SetSouth(node);
    // The new node is first hung on the current node's _West, then node moves on to it, so each
    // pass goes one level deeper. Levels 1 to 54 add 54 nodes to the one set as South: the 55 that
    // the info test expects.
    for (int level = 1; level < 55; ++level) node = node->_West = new LUMCompactFunctionImpNodeU(c);
    // Comes after the last link is set, so that it sees the whole chain.
    deep->RefreshIntervalBounds();
    // The tree is handed over here, so deep must not be used afterwards.
    const cf::Result<void> saved = cf::adopt(std::move(deep)).value().save(path, cf::Format::bits);
    ASSERT_TRUE(saved) << saved.message();
  }
  void TearDown() override { fs::remove(path); }

  std::string path;
};

// One wording for three places: the text report, compiled_error in the JSON, and contour's error
// line.
constexpr const char* kTooDeep = "the compact function's trees are deeper than the compiled form resolves";

TEST_F(CliUncompilable, InfoSaysWhyTheCompiledLinesAreMissing) {
  const CompactfnOutcome text = RunCompactfn({"info", path});
  ASSERT_EQ(text.status, 0) << text.err;
  // The text searched runs across a line break into the nodes line, which shows that nothing, such
  // as a minimum or maximum, stands between the two.
  EXPECT_NE(text.out.find(std::string("\nintegral       not available: ") + kTooDeep + "\nnodes          55:"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("minimum        "), std::string::npos) << text.out;
  const CompactfnOutcome json = RunCompactfn({"info", "--json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json info = nlohmann::json::parse(json.out);
  EXPECT_EQ(info["compiled_error"], kTooDeep);
  EXPECT_FALSE(info.contains("integral"));
  EXPECT_EQ(info["nodes"]["total"], 55);
}

TEST_F(CliUncompilable, ContourRefusesNamingTheFileAndTheCause) {
  const CompactfnOutcome run = RunCompactfn({"contour", path, "--level", "0", "-o", "-", "--format", "csv"});
  EXPECT_EQ(run.status, 1);
  // With -o - the contour itself would go to stdout, so an empty stdout shows that the refusal
  // came before any output.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "compactfn: " + path + ": " + kTooDeep + "\n");
}

}  // namespace
