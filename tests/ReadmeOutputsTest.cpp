// The tool's outputs on the README's commands against those of the version before the stored form
// met its tolerance (tests/readme-outputs, written by that version): what was right stays as it was.
// The function in memory, its tree, counts and errors are the same; only what concerns the stored
// form may differ (its quantum, its size, the file's values), and a warning may say more. What the
// tool reads from a stored file (info, convert, inspect) is compared with the outputs of the version
// before the tool and Python read through the facade: it stays byte for byte, the file's path aside.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CompactfnRun.h"
#include "TempPath.h"

namespace {

std::string Before(const std::string& name) {
  std::ifstream file(std::string(README_OUTPUTS_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(ReadmeOutputs, ApproxKeepsEveryLineOfTheFunctionInMemory) {
  const CompactfnOutcome now = RunCompactfn({"approx"});
  ASSERT_EQ(now.status, 0) << now.err;
  const std::vector<std::string> after = Lines(now.out);
  std::size_t next = 0;
  for (const std::string& line : Lines(Before("approx.txt"))) {
    // The build time is measured anew; the tolerance line no longer gives the stored quantum, which
    // has its own line; the example writes no file here.
    if (StartsWith(line, "build time") || StartsWith(line, "tolerance") || StartsWith(line, "written")) continue;
    while (next < after.size() && after[next] != line) ++next;
    EXPECT_LT(next, after.size()) << "missing or out of order: " << line << "\n" << now.out;
  }
}

TEST(ReadmeOutputs, ApproxJsonKeepsEveryKeyAndTheValuesOfTheFunctionInMemory) {
  const CompactfnOutcome now = RunCompactfn({"approx", "--json"});
  ASSERT_EQ(now.status, 0) << now.err;
  const nlohmann::json after = nlohmann::json::parse(now.out);
  const nlohmann::json before = nlohmann::json::parse(Before("approx.json"));
  for (const auto& [key, value] : before.items()) {
    ASSERT_TRUE(after.contains(key)) << key;
    if (key == "quantum" || key == "build_seconds") continue;
    EXPECT_EQ(after[key], value) << key;
  }
}

TEST(ReadmeOutputs, DumpIsUnchanged) {
  const CompactfnOutcome now = RunCompactfn({"dump"});
  ASSERT_EQ(now.status, 0) << now.err;
  EXPECT_EQ(now.out, Before("dump.txt"));
}

TEST(ReadmeOutputs, TheWarningAboveTheToleranceNowNamesTheDepthLimit) {
  const CompactfnOutcome now = RunCompactfn({"approx", "--f", "max(x,y)", "--rect", "0,1,0,1", "--tol", "1e-7"});
  EXPECT_EQ(now.status, 3);
  std::string before = Before("approx-max.err");
  before.pop_back();  // its newline
  EXPECT_TRUE(StartsWith(now.err, before)) << now.err;
  EXPECT_NE(now.err.find(": refinement stopped at the depth limit of 12 levels"), std::string::npos) << now.err;
}

// The README's commands on a stored file: `approx -o f.cfb`, then info, convert and inspect of it,
// each output with the temporary paths written back as the README names them.
class ReadmeFileOutputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunCompactfn({"approx", "-o", bits}).status, 0); }
  void TearDown() override {
    std::remove(bits.c_str());
    std::remove(compact.c_str());
  }

  std::string Output(const std::vector<std::string>& arguments) const {
    const CompactfnOutcome now = RunCompactfn(arguments);
    EXPECT_EQ(now.status, 0) << now.err;
    std::string text = now.out;
    for (const auto& [path, name] : {std::pair{bits, "f.cfb"}, std::pair{compact, "f.lmc"}}) {
      for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        text.replace(at, path.size(), name);
      }
    }
    return text;
  }

  const std::string bits = TempPathForCurrentTest(".cfb");
  const std::string compact = TempPathForCurrentTest(".lmc");
};

TEST_F(ReadmeFileOutputs, InfoIsUnchangedInTextAndJson) {
  EXPECT_EQ(Output({"info", bits}), Before("info.txt"));
  EXPECT_EQ(Output({"info", "--json", bits}), Before("info.json"));
}

TEST_F(ReadmeFileOutputs, ConvertAndInspectAreUnchanged) {
  EXPECT_EQ(Output({"convert", bits, compact, "--to", "compact"}), Before("convert.txt"));
  EXPECT_EQ(Output({"inspect", compact}), Before("inspect.txt"));
}

}  // namespace
