// The compactfn tool on stored functions, in process: writing both file formats, info, eval --in,
// convert, inspect and dump, and the handling of bad files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CompactfnRun.h"
#include "ExpressionFunction.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactDump.h"
#include "LUMCompactFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMKEPOutput.h"
#include "StoredFunction.h"
#include "SymbolicDerivatives.h"
#include "UsageError.h"
#include "cf/Approximation.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

using Outcome = CompactfnOutcome;
// Drives the tool in process, one argument list per run, and checks status, stdout and stderr
// against the files on disk and the library's own readers. The CliFiles fixture gives each test a
// directory; Approximate and Convert fill it with stored functions, which the tests then pass to
// info, eval, convert, inspect and dump. Parameterised subclasses repeat this for both formats,
// for round trips and for damaged files made from sound ones. Refusals go mostly through
// ExpectOneErrorLine, which fixes the shape of an error: one prefixed line, empty stdout, non-zero
// status.
Outcome Compactfn(const std::vector<std::string>& arguments, const std::string& input = "") {
  return RunCompactfn(arguments, input);
}

// Throws on text that is not JSON, which ends the test as failed; check the status first where the
// run may have been refused.
nlohmann::json Json(const std::string& text) { return nlohmann::json::parse(text); }

// A missing file gives no bytes and no error; the bad-file test relies on this when its case makes
// no file.
Bytes Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Opening truncates what was there, and the temporary stream is flushed and closed at the end of
// the statement, so the tool sees the full content.
void Overwrite(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool StartsWith(const Bytes& bytes, const std::string& tag) {
  // The size comes first: std::equal reads as many bytes as the tag has, which would pass the end
  // of a shorter file.
  return bytes.size() >= tag.size() && std::equal(tag.begin(), tag.end(), bytes.begin());
}

// One line "compactfn: ..." on stderr, nothing on stdout, a non-zero status.
void ExpectOneErrorLine(const Outcome& run, const std::string& mention) {
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
  // The first line break must be the last character. For "compactfn: x\n" it is found at 12 and
  // the size is 13; a second line would put the first break earlier.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(mention), std::string::npos) << run.err;
}

// Each test works in a directory of its own, named by the process too, so that two builds testing at
// once never share one.
class CliFiles : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("cli_files_") + test->test_suite_name() + "_" + test->name();
    // Parameterised tests have slashes in their names, as in Cli/CliFileFormats, and these would
    // otherwise split the name into nested directories.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    _Directory = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left, since some tests count the
    // directory's entries or check that a file is absent.
    fs::remove_all(_Directory);
    fs::create_directories(_Directory);
  }
  void TearDown() override { fs::remove_all(_Directory); }

  std::string Path(const std::string& name) const { return (_Directory / name).string(); }

  // Approximates f (default: the built-in example) into path; returns the approx report. The error
  // is measured on a grid of 2 x 2 and the nodes unless the options give --check.
  nlohmann::json Approximate(const std::string& path, const std::string& format, std::vector<std::string> options = {},
                             int status = 0) const {
    std::vector<std::string> arguments = {"approx", "--json", "-o", path, "--format", format};
    // The default is added only where the caller gives no --check, so the option never stands
    // twice on the command line.
    if (std::find(options.begin(), options.end(), "--check") == options.end()) {
      arguments.insert(arguments.end(), {"--check", "2"});
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Outcome run = Compactfn(arguments);
    // A non-zero status can be expected here: approx may write its file and its report and still
    // end with 3, as in the LargeValues round trip. The report is therefore parsed whatever the
    // status.
    EXPECT_EQ(run.status, status) << run.err;
    return Json(run.out);
  }

  // The ASSERT leaves only this method, not the test that called it, so after a failed conversion
  // the caller goes on and may report further failures.
  void Convert(const std::string& in, const std::string& out, const std::string& format) const {
    const Outcome run = Compactfn({"convert", in, out, "--to", format});
    ASSERT_EQ(run.status, 0) << run.err;
  }

 private:
  fs::path _Directory;
};

TEST_F(CliFiles, ApproxInfoAndEvalOnABitFile) {
  const std::string path = Path("f.cfb");
  // The stored quantum leaves room for the error measured: measured on the default grid.
  const nlohmann::json approx = Approximate(path, "bits", {"--check", "101"});
  EXPECT_EQ(approx["output"]["path"], path);
  EXPECT_EQ(approx["output"]["format"], "bits");
  EXPECT_EQ(approx["output"]["file_bytes"], fs::file_size(path));
  EXPECT_TRUE(StartsWith(Contents(path), "CFBS"));

  const Outcome text = Compactfn({"info", path});
  ASSERT_EQ(text.status, 0) << text.err;
  // The nine counts add up to the total: four corners with 1 each, 2 + 2 for West and East, 7 + 7
  // for South and North, and 3 for Center make 25. A change in how approx refines the built-in
  // example changes these lines.
  for (const char* line :
       {"(bits, ", "rectangle      [-1, 1] x [0, 1]\n", "quantum        ",
        "nodes          25: SouthWest 1, SouthEast 1, NorthWest 1, NorthEast 1, West 2, East 2, "
        "South 7, North 7, Center 3\n",
        "deepest level  West 2, East 2, South 3, North 3, Center 2\n", "bits    format ", "compact format "}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }

  const Outcome json = Compactfn({"info", "--json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json info = Json(json.out);
  EXPECT_EQ(info["file"], path);
  EXPECT_EQ(info["format"], "bits");
  EXPECT_EQ(info["file_bytes"], fs::file_size(path));
  // approx reported these from its own run, info reads them back from the file, so equality shows
  // that writing and reading lose none of them.
  EXPECT_EQ(info["rectangle"], approx["rectangle"]);
  EXPECT_EQ(info["quantum"], approx["quantum"]);
  EXPECT_EQ(info["nodes"], approx["nodes"]);
  EXPECT_EQ(info["depth"], approx["depth"]);
  const nlohmann::json& bits = info["encodings"]["bits"];
  EXPECT_EQ(bits["file_bytes"], fs::file_size(path));
  // The container holds the five header doubles and the tree's bits after its 24-byte header.
  const std::size_t dataBits = bits["data_bits"];
  // data_bits counts the five doubles too, as 5 * 64 = 320 bits; adding 7 before dividing rounds
  // the rest up to whole bytes. With 1001 data bits, 681 belong to the tree and take 86 bytes, and
  // the file has 24 + 40 + 86 = 150.
  EXPECT_EQ(fs::file_size(path), 24 + 40 + (dataBits - 5 * 64 + 7) / 8);
  // 25 is the node total from the text report above, and the header doubles count in the average.
  EXPECT_DOUBLE_EQ(bits["bits_per_node"].get<double>(), dataBits / 25.0);

  // The report's stored errors are those of the file written.
  const cf::ErrorCheck written =
      cf::measure_error(cf::ExpressionFunction(cf::DeriveAll("sin(3*x)*cos(2*y)")), cf::load(path).value(), 101);
  // Exact equality needs the same grid on both sides: the 101 given to measure_error is the
  // --check 101 given to approx. A coarser grid could miss the point of the largest error.
  EXPECT_EQ(approx["stored"]["value"]["max_error"].get<double>(), written.value.error);
  EXPECT_EQ(approx["stored"]["dx"]["x"].get<double>(), written.dx.x);

  // The stored function approximates sin(3x) cos(2y) to the tolerance 2e-3, its quantisation included.
  const Outcome eval = Compactfn({"eval", "--in", path, "--json", "0.3", "0.4"});
  ASSERT_EQ(eval.status, 0) << eval.err;
  // The arguments are 3 * 0.3 = 0.9 and 2 * 0.4 = 0.8.
  EXPECT_NEAR(Json(eval.out)["value"].get<double>(), std::sin(0.9) * std::cos(0.8), 2e-3);
}

// The guaranteed bounds: the value range info reports, and eval --box with the estimate beside the
// enclosure; the enclosure holds what eval gives at points of the box.
TEST_F(CliFiles, InfoRangeAndEvalBoxHoldThePointValues) {
  const std::string path = Path("f.cfb");
  Approximate(path, "bits");
  const Outcome info = Compactfn({"info", "--json", path});
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json range = Json(info.out)["value_range"];
  EXPECT_NE(Compactfn({"info", path}).out.find("] (guaranteed over the rectangle)\n"), std::string::npos);

  const Outcome box = Compactfn({"eval", "--in", path, "--box", "0.1,0.2,0.3,0.35", "--json"});
  ASSERT_EQ(box.status, 0) << box.err;
  const nlohmann::json bounds = Json(box.out);
  EXPECT_EQ(bounds["estimate"].size(), 6u);
  // The enclosure covers more quantities than the estimate. The loop below looks each of its names
  // up in eval's report, so that report has to contain them all.
  EXPECT_EQ(bounds["enclosure"].size(), 10u);
  // Three corners of the box and one point inside; the corners count because the bounds are
  // closed. The coordinates stay text, so that the tool parses the same digits for the box and for
  // the point.
  for (const auto& [x, y] : {std::pair{"0.1", "0.3"}, {"0.2", "0.35"}, {"0.15", "0.33"}, {"0.2", "0.3"}}) {
    const Outcome eval = Compactfn({"eval", "--in", path, "--json", x, y});
    ASSERT_EQ(eval.status, 0) << eval.err;
    const nlohmann::json values = Json(eval.out);
    for (const auto& [name, interval] : bounds["enclosure"].items()) {
      EXPECT_LE(interval[0].get<double>(), values[name].get<double>()) << name << " at " << x << " " << y;
      EXPECT_GE(interval[1].get<double>(), values[name].get<double>()) << name << " at " << x << " " << y;
    }
    // The range over the whole rectangle must hold the values of any smaller box as well.
    EXPECT_LE(range[0].get<double>(), values["value"].get<double>());
    EXPECT_GE(range[1].get<double>(), values["value"].get<double>());
  }

  const Outcome text = Compactfn({"eval", "--in", path, "--box", "0.1,0.2,0.3,0.35", "--what", "value,dxxx"});
  ASSERT_EQ(text.status, 0) << text.err;
  // Shows the order of the four numbers of --box: both x bounds first, then both y bounds.
  EXPECT_EQ(text.out.rfind("box       x=[0.1,0.2] y=[0.3,0.35]\nestimate  value=[", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\nenclosure value=["), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" dxxx=["), std::string::npos) << text.out;

  // In turn: a box past the right edge at x = 1, reversed x bounds, a bound that is no number,
  // three numbers for four, a box together with a point, and a box for an expression instead of a
  // stored function.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"eval", "--in", path, "--box", "0,3,0,1"},
                                             {"eval", "--in", path, "--box", "1,0,0,1"},
                                             {"eval", "--in", path, "--box", "0,1,0,nan"},
                                             {"eval", "--in", path, "--box", "0,1,0"},
                                             {"eval", "--in", path, "--box", "0,1,0,1", "0.5", "0.5"},
                                             {"eval", "--f", "x*y", "--box", "0,1,0,1"}}) {
    const Outcome run = Compactfn(bad);
    // Index 4 is the box text in each of these command lines, the one with --f included, so it
    // identifies the case.
    EXPECT_NE(run.status, 0) << bad[4];
    EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// With --extrapolate a box reaching outside the rectangle is enclosed as eval answers there: the
// terms continued.
TEST_F(CliFiles, EvalBoxOutsideTheRectangleWithExtrapolate) {
  const std::string path = Path("f.cfb");
  Approximate(path, "bits");  // on [-1, 1] x [0, 1]
  // Reaches past the right edge at x = 1 and below the lower edge at y = 0, yet overlaps the
  // rectangle.
  const std::string box = "0.5,1.5,-0.5,0.25";
  // Without --extrapolate the same box is refused, which shows that the option makes the
  // difference in the next run.
  EXPECT_EQ(Compactfn({"eval", "--in", path, "--box", box}).status, 2);
  const Outcome enclosed = Compactfn({"eval", "--in", path, "--box", box, "--extrapolate", "--json"});
  ASSERT_EQ(enclosed.status, 0) << enclosed.err;
  const nlohmann::json bounds = Json(enclosed.out)["enclosure"];
  // Two points lie outside the rectangle, (1.5, -0.5) at a corner of the box and (1.25, -0.125),
  // and two inside it. The enclosure must hold the continued values and the function's own
  // together.
  for (const auto& [x, y] : {std::pair{"1.5", "-0.5"}, {"0.5", "0.25"}, {"1.25", "-0.125"}, {"0.75", "0.1"}}) {
    const Outcome eval = Compactfn({"eval", "--in", path, "--extrapolate", "--json", x, y});
    ASSERT_EQ(eval.status, 0) << eval.err;
    const nlohmann::json values = Json(eval.out);
    for (const auto& [name, interval] : bounds.items()) {
      EXPECT_LE(interval[0].get<double>(), values[name].get<double>()) << name << " at " << x << " " << y;
      EXPECT_GE(interval[1].get<double>(), values[name].get<double>()) << name << " at " << x << " " << y;
    }
  }
}

// Both formats: the tag in the file, what info makes of it, and the size it predicts for the other.
class CliFileFormats : public CliFiles, public testing::WithParamInterface<std::string> {};

TEST_P(CliFileFormats, InfoReportsTheFormatAndBothSizes) {
  const std::string format = GetParam();
  const std::string other = format == "bits" ? "compact" : "bits";
  const std::string path = Path("f");
  // Expression, rectangle and tolerance are all given, so the sizes are checked on a tree other
  // than that of the built-in example.
  Approximate(path, format, {"--f", "exp(x)*y - x*y^2", "--rect", "0,2,-1,1", "--tol", "1e-4"});
  EXPECT_TRUE(StartsWith(Contents(path), format == "bits" ? "CFBS" : "LUMMSTRM"));

  const Outcome run = Compactfn({"info", "--json", path});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json info = Json(run.out);
  EXPECT_EQ(info["format"], format);
  EXPECT_EQ(info["encodings"][format]["file_bytes"], fs::file_size(path));
  Convert(path, Path("g"), other);
  // info states this size before any such file exists; the conversion then has to produce exactly
  // that many bytes.
  EXPECT_EQ(info["encodings"][other]["file_bytes"], fs::file_size(Path("g")));
}

TEST_P(CliFileFormats, FilesAreToldApartByTheirTagsNotTheirNames) {
  const std::string format = GetParam();
  // Gives each format the ending the other tests use for the other one, so a choice made by name
  // would go wrong.
  const std::string misnamed = Path(format == "bits" ? "f.lmc" : "f.cfb");
  Approximate(misnamed, format);
  const Outcome run = Compactfn({"info", "--json", misnamed});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Json(run.out)["format"], format);
}

TEST_P(CliFileFormats, EvalGivesTheSameValuesFromEitherFormat) {
  const std::string format = GetParam();
  Approximate(Path("f"), format);
  Convert(Path("f"), Path("g"), format == "bits" ? "compact" : "bits");
  const Outcome fromF = Compactfn({"eval", "--in", Path("f"), "--json", "-0.71", "0.13"});
  const Outcome fromG = Compactfn({"eval", "--in", Path("g"), "--json", "-0.71", "0.13"});
  ASSERT_EQ(fromF.status, 0) << fromF.err;
  ASSERT_EQ(fromG.status, 0) << fromG.err;
  // The whole reports are compared as text, so every printed number must agree, and the report
  // cannot carry the path, which differs between the two runs.
  EXPECT_EQ(fromF.out, fromG.out);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFileFormats, testing::Values("bits", "compact"));

// Converting to the other format and back gives the very bytes of the first file.
struct RoundTrip {
  std::string name;
  // Added to what Approximate passes by itself; an empty list stores the built-in example.
  std::vector<std::string> approx;
  int status = 0;  // of approx
};

class CliRoundTrips : public CliFiles, public testing::WithParamInterface<RoundTrip> {};

TEST_P(CliRoundTrips, BitsToCompactToBitsKeepsEveryByte) {
  const std::string bits = Path("f.cfb");
  // The expected status goes along because a function stored above the tolerance is still written,
  // and its bytes must survive the round trip too.
  Approximate(bits, "bits", GetParam().approx, GetParam().status);
  Convert(bits, Path("f.lmc"), "compact");
  Convert(Path("f.lmc"), Path("g.cfb"), "bits");
  EXPECT_EQ(Contents(bits), Contents(Path("g.cfb")));
  // The bits are already known to agree, so this goes once more through the compact writer: the
  // same function must give the same compact bytes.
  Convert(Path("g.cfb"), Path("g.lmc"), "compact");
  EXPECT_EQ(Contents(Path("f.lmc")), Contents(Path("g.lmc")));
}

// In OddQuantum, x runs from -2 to 5, so x + 3 stays between 1 and 8 and atan2 never meets its
// jump on the negative axis. The name of each case becomes part of the test name and must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliRoundTrips,
    testing::Values(RoundTrip{"BuiltInExample", {}}, RoundTrip{"FineTolerance", {"--tol", "1e-6"}},
                    RoundTrip{"OddQuantum", {"--f", "atan2(y, x + 3)*100", "--rect", "-2,5,-3,0.5", "--tol", "0.07"}},
                    // Codes of up to 29 binary digits, beyond the 21 that a code keeps: the digits
                    // lost take the stored function above the tolerance whatever the quantum.
                    RoundTrip{"LargeValues", {"--f", "1e6*x*y + exp(3*y)", "--rect", "0,1,0,2", "--tol", "1e-2"}, 3}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST_F(CliFiles, ConvertReportsBothFilesAndNeedsAFormat) {
  Approximate(Path("f.cfb"), "bits");
  const Outcome run = Compactfn({"convert", Path("f.cfb"), Path("f.lmc"), "--to", "compact"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The sizes in the report are compared with those on disk, for the input here and for the output
  // below.
  EXPECT_NE(run.out.find("(bits, " + std::to_string(fs::file_size(Path("f.cfb"))) + " bytes) -> "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("(compact, " + std::to_string(fs::file_size(Path("f.lmc"))) + " bytes)\n"), std::string::npos)
      << run.out;
  ExpectOneErrorLine(Compactfn({"convert", Path("f.cfb"), Path("g")}), "--to");
  ExpectOneErrorLine(Compactfn({"convert", Path("f.cfb"), Path("g"), "--to", "text"}), "--to");
  // Both refusals, for the missing and for the unknown format, must come before the output is
  // created.
  EXPECT_FALSE(fs::exists(Path("g")));
}

TEST_F(CliFiles, InspectListsACompactFileAndPointsABitFileToConvert) {
  Approximate(Path("f.lmc"), "compact");
  const Outcome run = Compactfn({"inspect", Path("f.lmc")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the left edge is searched with its number, from the rectangle [-1, 1] x [0, 1] of the
  // built-in example; the other items are labels, which do not depend on the coefficients.
  for (const char* item : {"[LUMCompactFunctionImp]", "SW_SE_NW_NE_XY byte", "WENSC_Q byte", "_XMin double -1",
                           "_Quantum double ", "Val_00 signed", "Val_01 - PreviousVal_01 signed"}) {
    EXPECT_NE(run.out.find(item), std::string::npos) << item << "\n" << run.out;
  }
  Approximate(Path("f.cfb"), "bits");
  // The error must name the command that helps, since inspect does not list bit files.
  ExpectOneErrorLine(Compactfn({"inspect", Path("f.cfb")}), "convert");
}

TEST_F(CliFiles, ApproxOutputErrors) {
  ExpectOneErrorLine(Compactfn({"approx", "--format", "compact"}), "--output");
  ExpectOneErrorLine(Compactfn({"approx", "-o", Path("f"), "--format", "text"}), "--format");
  // The directory is never made, so neither the file nor a temporary beside it can be created; the
  // message must give the path as the user wrote it.
  const std::string unwritable = Path("missing-directory/f.cfb");
  for (const char* format : {"bits", "compact"}) {
    ExpectOneErrorLine(Compactfn({"approx", "-o", unwritable, "--format", format}), unwritable);
  }
  // A function with no place in the formats (1e13 quanta exceed 2^31) is refused before anything is
  // written, and leaves an earlier file as it was.
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const char* format : {"bits", "compact"}) {
    // Written anew for each format, so that damage done in the first pass cannot hide in the
    // second.
    Overwrite(Path("f"), earlier);
    ExpectOneErrorLine(Compactfn({"approx", "--f", "1e10", "-o", Path("f"), "--format", format}), "2^31 quanta");
    EXPECT_EQ(Contents(Path("f")), earlier) << format;
    // f is the one entry allowed: a temporary file left behind by the refused write would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 1) << format;
  }
  // A format that is no member of the enumeration is refused by the tool's writer.
  const cf::Function empty = cf::adopt(std::make_unique<LUMCompactFunctionImp>(0.0, 1.0, 0.0, 1.0, 1e-3)).value();
  try {
    // Called directly because the command line cannot get this far: its parser turns down an
    // unknown --format by name.
    SaveStoredFunction(empty, Path("g"), static_cast<Format>(7));
    // Reached only if the call returns without throwing; a DataError skips it and has its message
    // checked instead.
    ADD_FAILURE() << "format 7 was written";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("no such format"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(Path("g")));
}

// The dump of three stored functions is the library's dump of the three roots, in the order X, Y, Z.
TEST_F(CliFiles, DumpOfStoredFunctionsIsTheLibraryDump) {
  // Three different functions, the second with a rectangle and a format of its own, so that the
  // trees differ and dump has to read both formats in one run.
  Approximate(Path("x.cfb"), "bits", {"--f", "x + 0.1*sin(5*y)", "--tol", "1e-2"});
  Approximate(Path("y.lmc"), "compact", {"--f", "y*y - x", "--rect", "0,3,1,2", "--tol", "1e-2"});
  Approximate(Path("z.cfb"), "bits", {"--f", "cos(x*y)", "--tol", "1e-3"});
  const Outcome run = Compactfn({"dump", Path("x.cfb"), Path("y.lmc"), Path("z.cfb")});
  ASSERT_EQ(run.status, 0) << run.err;

  // The library side reads the same files again: the bit reader fills an existing root and returns
  // 0 on success, the compact reader returns a new one, or null with the reason in error.
  LUMCompactFunctionImp x, z;
  ASSERT_EQ(LUMCompactReadBitFile(Path("x.cfb"), x), 0);
  ASSERT_EQ(LUMCompactReadBitFile(Path("z.cfb"), z), 0);
  std::string error;
  std::unique_ptr<LUMCompactFunctionImp> y(LUMCompactFile::Read(Path("y.lmc").c_str(), nullptr, error));
  ASSERT_NE(y, nullptr) << error;
  LUMKEPOutput expected;
  // Run fills the output, so it must come before Text is asked for.
  LUMCompactDump(&x, y.get(), &z, expected).Run();
  EXPECT_EQ(run.out, expected.Text());
  // Guards the comparison: with three equal trees this branch of the dump would not be reached and
  // its text would go unchecked.
  EXPECT_NE(run.out.find("Pas de feuille en "), std::string::npos) << "the three trees should differ";
}

// Lines of a dump without its point lines, which depend on the coefficients and not on the trees.
std::string Roads(const std::string& dump) {
  std::istringstream lines(dump);
  std::string roads;
  for (std::string line; std::getline(lines, line);) {
    // Each line kept gets its line break back, so two dumps compare equal even if only one of them
    // ends in a break.
    if (line.find("Le Point 3D") == std::string::npos) roads += line + "\n";
  }
  return roads;
}

TEST_F(CliFiles, DumpOfExpressionsApproximatesEachCoordinateOverTheParameters) {
  const std::vector<std::string> expressions = {"x*cos(y)", "x*sin(y)", "x^2"};
  // The same options serve the single dump and the three approximations; with another rectangle or
  // tolerance the trees could refine differently and the roads would not match.
  const std::vector<std::string> region = {"--rect", "0.5,1,0,1.5", "--tol", "5e-3"};
  std::vector<std::string> dump = {"dump", "--x", expressions[0], "--y", expressions[1], "--z", expressions[2]};
  dump.insert(dump.end(), region.begin(), region.end());
  const Outcome fromExpressions = Compactfn(dump);
  ASSERT_EQ(fromExpressions.status, 0) << fromExpressions.err;

  std::vector<std::string> files = {"dump"};
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    std::vector<std::string> options = {"--f", expressions[i]};
    options.insert(options.end(), region.begin(), region.end());
    files.push_back(Path("c" + std::to_string(i)));
    // files.back() is the path pushed just before; the order of the pushes gives dump its X, Y and
    // Z.
    Approximate(files.back(), "bits", options);
  }
  const Outcome fromFiles = Compactfn(files);
  ASSERT_EQ(fromFiles.status, 0) << fromFiles.err;
  // Point lines are left out because storing rounds the coefficients to quanta, which may change
  // printed coordinates but should leave the tree as it was.
  EXPECT_EQ(Roads(fromExpressions.out), Roads(fromFiles.out));
  // A dump that stops at the corners would make the comparison above nearly empty, so some
  // refinement is required.
  EXPECT_NE(fromExpressions.out.find("Niveau 2"), std::string::npos) << fromExpressions.out;
}

// A stored function covers its rectangle only: eval refuses points outside it, from the command line
// and from stdin, unless asked to extrapolate.
TEST_F(CliFiles, EvalOfAStoredFunctionKeepsToItsRectangle) {
  const std::string path = Path("f.cfb");
  Approximate(path, "bits");
  // (1, 1) is the upper right corner: the edges belong to the rectangle.
  EXPECT_EQ(Compactfn({"eval", "--in", path, "1", "1"}).status, kExitSuccess);
  const std::string outside = "point (5, 5) lies outside the rectangle [-1, 1] x [0, 1] of " + path;
  ExpectOneErrorLine(Compactfn({"eval", "--in", path, "5", "5"}), outside);
  // Two points on stdin, the first inside and the second outside. The first is answered before the
  // second is refused, so stdout is not empty and ExpectOneErrorLine would not fit here.
  const Outcome fromStdin = Compactfn({"eval", "--in", path, "--what", "value"}, "0 0.5\n5 5\n");
  EXPECT_EQ(fromStdin.status, kExitDataError);
  EXPECT_EQ(fromStdin.out.rfind("x=0 y=0.5 value=", 0), 0u) << fromStdin.out;
  EXPECT_NE(fromStdin.err.find(outside), std::string::npos) << fromStdin.err;

  LUMCompactFunctionImp root;
  ASSERT_EQ(LUMCompactReadBitFile(path, root), 0);
  const Outcome extrapolated = Compactfn({"eval", "--in", path, "--extrapolate", "--json", "5", "5"});
  ASSERT_EQ(extrapolated.status, kExitSuccess) << extrapolated.err;
  // Extrapolating gives exactly what the library's Eval returns outside the rectangle, with no
  // clamping to the edge.
  EXPECT_EQ(Json(extrapolated.out)["value"].get<double>(), root.Eval(5.0, 5.0));
  // An expression is defined everywhere.
  EXPECT_EQ(Compactfn({"eval", "--f", "x", "5", "5"}).status, kExitSuccess);
}

TEST_F(CliFiles, JsonReportsCarryTheirSchema) {
  const nlohmann::json approx = Approximate(Path("f.cfb"), "bits");
  EXPECT_EQ(approx["schema"], 1);
  const Outcome info = Compactfn({"info", "--json", Path("f.cfb")});
  ASSERT_EQ(info.status, kExitSuccess) << info.err;
  // approx and info are separate reports, so the number is checked in each.
  EXPECT_EQ(Json(info.out)["schema"], 1);
}

TEST_F(CliFiles, BuiltInDumpLiesOnATorus) {
  const Outcome run = Compactfn({"dump"});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match only at the start, so this is a test of the prefix.
  EXPECT_EQ(run.out.rfind(" -----> Niveau 0 : les 4 coins \n", 0), 0u) << run.out;
  const std::string closing = " Pas de Feuille -> fin de l'arbre \n";
  // Has to stop the test: with a shorter output the subtraction below would wrap round and substr
  // would throw.
  ASSERT_GE(run.out.size(), closing.size());
  EXPECT_EQ(run.out.substr(run.out.size() - closing.size()), closing);
  EXPECT_NE(run.out.find("-----> Niveau 2 : "), std::string::npos);

  // Every point is within a few tolerances of the tube of radius 0.5 around the circle of radius 2.
  const std::string opening = "Le Point 3D correspondant est :  [ ";
  int points = 0;
  // Starting one character further on finds the next occurrence; starting at the same place would
  // find this one for ever.
  for (std::size_t at = run.out.find(opening); at != std::string::npos; at = run.out.find(opening, at + 1)) {
    std::istringstream coordinates(run.out.substr(at + opening.size()));
    double x, y, z;
    std::string comma1, comma2;
    // Each comma is read as a word of its own, so the dump must put a space after it: without one,
    // the word would swallow the next number and the read would fail.
    ASSERT_TRUE(coordinates >> x >> comma1 >> y >> comma2 >> z) << run.out.substr(at, 80);
    // The inner hypot is the distance from the z axis; less 2 it is the distance from the circle
    // as seen in the plane. For (2.5, 0, 0) this gives hypot(0.5, 0) = 0.5, and for (0, 2, 0.5)
    // hypot(0, 0.5) = 0.5.
    EXPECT_NEAR(std::hypot(std::hypot(x, y) - 2.0, z), 0.5, 0.05) << x << " " << y << " " << z;
    ++points;
  }
  // The four corners alone are not enough: some refined points must be among those checked.
  EXPECT_GT(points, 4);
}

// Every command that reads stored functions gives one line and a non-zero status for a bad file.
struct BadFile {
  // Becomes the last part of the test name, so letters and digits only.
  std::string name;
  // Turns a valid bit file and a valid compact file into the file under test (empty: none).
  Bytes (*make)(const Bytes& bits, const Bytes& compact);
  // Looked for behind the path in the message, not in the whole line.
  std::string mention;  // a word of the message besides the path
};

// size must not exceed the number of bytes, or the range would run past the end.
Bytes Truncated(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }
// Works on a copy, so the sound bytes stay usable. The mask picks the bits to invert, and at()
// throws if the file is too short to have that byte.
Bytes Flipped(Bytes bytes, std::size_t at, unsigned char mask) {
  bytes.at(at) ^= mask;
  return bytes;
}

class CliBadFiles : public CliFiles, public testing::WithParamInterface<BadFile> {};

TEST_P(CliBadFiles, GiveOneLineAndANonZeroStatus) {
  Approximate(Path("valid.cfb"), "bits");
  Convert(Path("valid.cfb"), Path("valid.lmc"), "compact");
  const std::string bad = Path("bad");
  // With no make function the file is left out, so the commands meet a path that does not exist.
  if (GetParam().make != nullptr) {
    Overwrite(bad, GetParam().make(Contents(Path("valid.cfb")), Contents(Path("valid.lmc"))));
  }
  const std::string valid = Path("valid.cfb");
  // dump gets the bad file once in the last and once in the first place, so a failure must be
  // noticed after sound files as well as before them.
  std::vector<std::vector<std::string>> commands = {{"info", bad},
                                                    {"info", "--json", bad},
                                                    {"eval", "--in", bad, "0", "0"},
                                                    {"convert", bad, Path("out"), "--to", "compact"},
                                                    {"dump", valid, valid, bad},
                                                    {"dump", bad, valid, valid}};
  // inspect refuses every bit file, sound or not, before reading it.
  if (!StartsWith(Contents(bad), "CFBS")) commands.push_back({"inspect", bad});
  for (const std::vector<std::string>& command : commands) {
    // Names the command in each failure, since the checks below are the same for all of them.
    SCOPED_TRACE(command[0]);
    const Outcome run = Compactfn(command);
    ExpectOneErrorLine(run, bad + ": ");
    EXPECT_EQ(run.status, kExitDataError);
    // Skips the path and the two characters ": " behind it. Searching from the start would prove
    // nothing for a mention such as "compact", which the prefix "compactfn: " already contains.
    const std::size_t reason = run.err.find(bad + ": ") + bad.size() + 2;
    EXPECT_NE(run.err.find(GetParam().mention, reason), std::string::npos) << run.err;
  }
  // convert was among the commands, and a bad input must not leave an output behind.
  EXPECT_FALSE(fs::exists(Path("out")));
}

// Each make is a lambda without captures, as a plain function pointer requires. The offsets follow
// the file layouts and must move with them: byte 24 is the first one after the bit file's header,
// and byte 10 lies behind the 8-byte tag of the compact file.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliBadFiles,
    testing::Values(
        BadFile{"Missing", nullptr, "cannot read: No such file or directory"},
        BadFile{"Empty", [](const Bytes&, const Bytes&) { return Bytes(); }, "not a compact function"},
        BadFile{"Foreign",
                [](const Bytes&, const Bytes&) {
                  // Ordinary text of the kind eval might be given as points: it begins with
                  // neither format's tag.
                  const std::string text = "x y\n0.3 0.4\n";
                  return Bytes(text.begin(), text.end());
                },
                "not a compact function"},
        BadFile{"BitTagOnly", [](const Bytes& bits, const Bytes&) { return Truncated(bits, 4); }, "bit file"},
        BadFile{"BitHeaderOnly", [](const Bytes& bits, const Bytes&) { return Truncated(bits, 24); }, "bit file"},
        BadFile{"BitFileCutShort", [](const Bytes& bits, const Bytes&) { return Truncated(bits, bits.size() - 1); },
                "bit file"},
        BadFile{"BitFileOfAnotherVersion", [](const Bytes& bits, const Bytes&) { return Flipped(bits, 7, 0x02); },
                "version"},
        BadFile{"BitFileWithAFlatRectangle",
                // The first double, XMin, becomes XMax (1.0): its sign bit goes.
                [](const Bytes& bits, const Bytes&) { return Flipped(bits, 24, 0x80); }, "rectangle"},
        BadFile{"CompactTagOnly", [](const Bytes&, const Bytes& compact) { return Truncated(compact, 8); },
                "ends inside the function (compact file header)"},
        BadFile{"CompactFileCutShort",
                [](const Bytes&, const Bytes& compact) { return Truncated(compact, compact.size() - 3); }, "compact"},
        BadFile{"CompactFileWithTrailingBytes",
                [](const Bytes&, const Bytes& compact) {
                  // The argument is a const reference, so the extra byte goes onto a copy.
                  Bytes longer = compact;
                  longer.push_back(0);
                  return longer;
                },
                "after the end of the function"},
        BadFile{"CompactFileNeedingAPreviousFunction",
                // Corner-mask bit 3: the x bounds come from a previous function that no command has.
                [](const Bytes&, const Bytes& compact) { return Flipped(compact, 10, 0x08); }, "previous function"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST_F(CliFiles, ADirectoryIsNoFile) {
  fs::create_directories(Path("folder"));
  // On POSIX systems a directory can be opened for reading and fails only when read, so it takes
  // another path through the reader than a missing file does.
  ExpectOneErrorLine(Compactfn({"info", Path("folder")}), Path("folder"));
  ExpectOneErrorLine(Compactfn({"inspect", Path("folder")}), Path("folder"));
}

struct BadDump {
  std::string name;
  // The whole command line, command name included, which lets a case use a command other than
  // dump.
  std::vector<std::string> arguments;
  std::string mention;
};

// Uses no directory: the cases are to be refused for their arguments, and the file names in them
// stand for no files made here.
class CliBadDumps : public testing::TestWithParam<BadDump> {};

TEST_P(CliBadDumps, GiveOneLineAndANonZeroStatus) {
  ExpectOneErrorLine(Compactfn(GetParam().arguments), GetParam().mention);
}

// Errors in an expression must name the option it came from, hence mentions such as "--y: ": zeta
// is no known function and u is neither x nor y. The last case runs eval, not dump, where a stored
// function and an expression exclude each other.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliBadDumps,
    testing::Values(BadDump{"OneExpression", {"dump", "--x", "x"}, "--x, --y and --z"},
                    BadDump{"BadExpression", {"dump", "--x", "x", "--y", "zeta(y)", "--z", "1"}, "--y: "},
                    BadDump{"OtherVariable", {"dump", "--x", "x", "--y", "y", "--z", "u"}, "--z: "},
                    BadDump{"TwoFiles", {"dump", "a", "b"}, "files"},
                    BadDump{"FilesAndTolerance", {"dump", "a", "b", "c", "--tol", "1"}, "files"},
                    BadDump{"ReversedRectangle", {"dump", "--rect", "1,0,0,1"}, "--rect"},
                    BadDump{"ZeroTolerance", {"dump", "--tol", "0"}, "--tol"},
                    BadDump{"TinyRectangle", {"dump", "--rect", "0,1e-21,0,1"}, "too small"},
                    BadDump{"InAndExpression", {"eval", "--in", "f", "--f", "x", "0", "0"}, "--in"}),
    [](const testing::TestParamInfo<BadDump>& info) { return info.param.name; });

}  // namespace
