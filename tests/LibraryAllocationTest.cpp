// The tool when memory runs out inside the libraries it links (the symbolic library printing
// derivatives, fontconfig and Cairo drawing a picture), which the test of the allocation operators
// cannot reach: the allocations of the whole process are failed one at a time with an LD_PRELOAD
// library, over an even sample of the requests each command makes. Every run must end by itself with
// success or with status 1 and one line "compactfn: ...", and leave its output only on success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempPath.h"

extern char** environ;

namespace {

// Runs of one command at most: a sample of its requests, evenly spaced.
constexpr long runsPerCommand = 250;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct ToolRun {
  int status;  // the wait status
  std::string err;
};

// Runs compactfn with the arguments, the request failing (-1: none) and, if asked, the count written.
ToolRun RunTool(const std::vector<std::string>& arguments, long failing, const std::string& scratch,
                bool count = false) {
  std::vector<std::string> texts = {COMPACTFN_EXECUTABLE};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = {std::string("LD_PRELOAD=") + FAILING_MALLOC_LIBRARY,
                                       "CF_FAIL_ALLOCATION=" + std::to_string(failing)};
  if (count) settings.push_back("CF_COUNT_ALLOCATIONS=" + scratch + ".count");
  for (char** setting = environ; *setting != nullptr; ++setting) settings.emplace_back(*setting);
  std::vector<char*> env;
  for (std::string& setting : settings) env.push_back(setting.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string err = scratch + ".err";
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&files);
  ToolRun run{-1, "not started"};
  if (spawned != 0) return run;
  waitpid(child, &run.status, 0);
  run.err = Contents(err);
  return run;
}

class LibraryOutOfMemory : public testing::Test {
 protected:
  void SetUp() override { scratch_ = TempPathForCurrentTest(""); }
  void TearDown() override {
    for (const char* suffix : {".err", ".count", ".png", ".cfb"}) std::filesystem::remove(scratch_ + suffix);
  }

  void FailSampledRequests(const std::vector<std::string>& arguments, const std::string& output) {
    const ToolRun full = RunTool(arguments, -1, scratch_, true);
    ASSERT_TRUE(WIFEXITED(full.status) && WEXITSTATUS(full.status) == 0) << full.err;
    const long requests = std::stol(Contents(scratch_ + ".count"));
    ASSERT_GT(requests, 0);
    const long step = std::max(1L, requests / runsPerCommand);
    for (long failing = 0; failing < requests; failing += step) {
      std::filesystem::remove(output);
      const ToolRun run = RunTool(arguments, failing, scratch_);
      const std::string where = "request " + std::to_string(failing) + " of " + std::to_string(requests);
      ASSERT_TRUE(WIFEXITED(run.status)) << where << ": ended by signal " << WTERMSIG(run.status) << ": " << run.err;
      const int status = WEXITSTATUS(run.status);
      EXPECT_EQ(std::filesystem::exists(output), status == 0) << where << ": status " << status;
      if (status == 0) continue;
      EXPECT_EQ(status, 1) << where << ": " << run.err;
      EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << where << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << where << ": " << run.err;
    }
  }

  std::string scratch_;
};

TEST_F(LibraryOutOfMemory, ApproxOfAnExpressionWithItsPicture) {
  FailSampledRequests({"approx", "--f", "sin(3*x)*cos(2*y)/7+1.5*x^2*y", "--tol", "0.1", "--check", "2", "-o",
                       scratch_ + ".cfb", "--plot", scratch_ + ".png"},
                      scratch_ + ".cfb");
}

TEST_F(LibraryOutOfMemory, PlotOfAnExpression) {
  FailSampledRequests({"plot", "--kind", "value", "--f", "x*y^2/3", "--tol", "0.05", "--grid", "8", "--size", "240x180",
                       "-o", scratch_ + ".png"},
                      scratch_ + ".png");
}

}  // namespace
