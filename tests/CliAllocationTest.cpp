// The whole tool when memory runs out: each command is run once for every allocation request it
// makes, that request failing. Every run must end by itself, with success or with status 1 and one
// line "compactfn: ...", never by a signal or an abort. A fork per run would take minutes, so a few
// worker processes share the runs out, each run in turn in its worker, the standard streams going to
// files meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FailingAllocation.h"
#include "TempPath.h"

// The address checker keeps freed blocks poisoned in a quarantine to catch uses after free. One run of
// a command frees about a megabyte, so 16 MB still holds several whole runs, and the workers, which
// fork a child in every run that derives an expression, copy a much smaller heap each time.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace {

using namespace failing_allocation;

struct CommandRun {
  int status;
  long requests;  // made by the command, counted from its start
  std::string err;
};

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The standard streams of the process redirected for one run: stdin from /dev/null, stdout and stderr
// into files.
class Redirection {
 public:
  Redirection(const std::string& out, const std::string& err) {
    std::fflush(nullptr);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) _Saved[fd] = dup(fd);
    Replace(STDIN_FILENO, open("/dev/null", O_RDONLY));
    Replace(STDOUT_FILENO, open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    Replace(STDERR_FILENO, open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  }
  ~Redirection() {
    for (std::ostream* stream : {&std::cout, &std::cerr}) {
      stream->flush();
      stream->clear();
    }
    std::cin.clear();
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) Replace(fd, _Saved[fd]);
  }

 private:
  static void Replace(int fd, int with) {
    dup2(with, fd);
    close(with);
  }
  int _Saved[3];
};

// Runs the tool's whole program with the given request failing (-1: none).
CommandRun RunFailing(const std::vector<std::string>& arguments, long failing, const std::string& scratch) {
  std::vector<std::string> texts = {"compactfn"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  CommandRun run{};
  {
    const Redirection redirection(scratch + ".out", scratch + ".err");
    requestsServed = 0;
    failAt = failing;
    run.status = RunCompactfnProcess(static_cast<int>(texts.size()), argv.data());
    failAt = -1;
    run.requests = requestsServed;
  }
  run.err = Contents(scratch + ".err");
  return run;
}

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    _Scratch = TempPathForCurrentTest("");
    _Bits = _Scratch + ".cfb";
    _Compact = _Scratch + ".lmc";
    _Written = _Scratch + ".written";
    // Refinement nodes for the readers to allocate, few enough for info's enclosure to be quick.
    ASSERT_EQ(RunFailing({"approx", "--tol", "0.05", "--check", "2", "-o", _Bits}, -1, _Scratch).status, 0);
    ASSERT_EQ(RunFailing({"convert", _Bits, _Compact, "--to", "compact"}, -1, _Scratch).status, 0);
  }
  void TearDown() override {
    for (const char* suffix : {".cfb", ".lmc", ".written", ".out", ".err"}) std::filesystem::remove(_Scratch + suffix);
  }

  // Fails each request of the command in turn. With an output (a path among the arguments), a run
  // that fails must leave no file there and one that succeeds must have written it: each worker
  // writes a path of its own in its place.
  void FailEveryRequest(const std::vector<std::string>& arguments, const std::string& output = "") {
    const CommandRun full = RunFailing(arguments, -1, _Scratch);
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_GT(full.requests, 0);
    std::vector<std::pair<pid_t, std::string>> workers;
    for (int worker = 0; worker < workerCount; ++worker) {
      const std::string report = _Scratch + ".worker" + std::to_string(worker);
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) RunShare(arguments, output, worker, full.requests, report);
      workers.emplace_back(child, report);
    }
    long plainMessages = 0;
    for (const auto& [child, report] : workers) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker ended by signal " << WTERMSIG(status);
      std::istringstream lines(Contents(report));
      long plainInShare = 0;
      lines >> plainInShare;
      plainMessages += plainInShare;
      std::string finding;
      while (std::getline(lines, finding)) {
        if (!finding.empty()) ADD_FAILURE() << finding;
      }
      std::filesystem::remove(report);
    }
    // Nearly every failure ends in the plain message; a reader that meets one may name its file.
    EXPECT_GT(plainMessages, full.requests / 2);
  }

  // In a worker: the runs of the requests worker, worker + workerCount, ...; writes to report the
  // number of plain "out of memory" messages, then one line for each run that went wrong, and leaves
  // without the handlers run at exit (nor the leak checker: a library that meets a failed request may
  // lose what it held, and this test is about ending cleanly).
  [[noreturn]] void RunShare(std::vector<std::string> arguments, const std::string& output, int worker, long requests,
                             const std::string& report) const {
    const std::string scratch = _Scratch + ".run" + std::to_string(worker);
    const std::string written = scratch + ".output";
    for (std::string& argument : arguments) {
      if (!output.empty() && argument == output) argument = written;
    }
    long plainMessages = 0;
    std::string findings;
    for (long failing = worker; failing < requests; failing += workerCount) {
      std::filesystem::remove(written);
      const CommandRun run = RunFailing(arguments, failing, scratch);
      if (!output.empty() && std::filesystem::exists(written) != (run.status == 0)) {
        findings += "request " + std::to_string(failing) + ": status " + std::to_string(run.status) +
                    (run.status == 0 ? " without the output\n" : " with the output written\n");
      }
      if (run.status == 0) continue;
      const bool oneLine = run.err.rfind("compactfn: ", 0) == 0 && run.err.find('\n') == run.err.size() - 1;
      if (run.status != kExitDataError || !oneLine) {
        findings += "request " + std::to_string(failing) + ": status " + std::to_string(run.status) + ": " +
                    run.err.substr(0, run.err.find('\n')) + "\n";
      }
      plainMessages += run.err == "compactfn: out of memory\n";
    }
    for (const char* suffix : {".out", ".err", ".output"}) std::filesystem::remove(scratch + suffix);
    std::ofstream(report) << plainMessages << "\n" << findings;
    _exit(0);
  }

  // As many as the machines that run the tests have cores, at least.
  static constexpr int workerCount = 2;

  std::string _Scratch, _Bits, _Compact, _Written;
};

TEST_F(OutOfMemory, Info) { FailEveryRequest({"info", _Bits}); }
// Derivation, the printing of the derivatives (rationals and floating-point numbers of the symbolic
// library among them) and their evaluation.
TEST_F(OutOfMemory, EvalOfAnExpression) {
  FailEveryRequest({"eval", "--f", "sin(3*x)*cos(2*y)/7+1.5*x^2*y", "0.3", "0.4"});
}
TEST_F(OutOfMemory, EvalOfAStoredFunction) { FailEveryRequest({"eval", "--in", _Compact, "0.25", "0.5"}); }
TEST_F(OutOfMemory, ConvertToCompact) { FailEveryRequest({"convert", _Bits, _Written, "--to", "compact"}); }
TEST_F(OutOfMemory, ConvertToBits) { FailEveryRequest({"convert", _Compact, _Written, "--to", "bits"}); }
// A small expression and tree keep the number of requests, and so of runs, in the thousands.
TEST_F(OutOfMemory, ApproxToBits) {
  FailEveryRequest({"approx", "--f", "x*y^2", "--tol", "0.1", "--check", "2", "-o", _Written}, _Written);
}
TEST_F(OutOfMemory, PlotOfAStoredFunction) {
  FailEveryRequest({"plot", "--in", _Bits, "-o", _Written + ".png", "--size", "240x180"});
  std::filesystem::remove(_Written + ".png");
}
TEST_F(OutOfMemory, PlotOfAnError) {
  FailEveryRequest({"plot", "--kind", "error", "--in", _Bits, "--f", "x*y^2", "--grid", "8", "-o", _Written + ".png",
                    "--size", "240x180"});
  std::filesystem::remove(_Written + ".png");
}
TEST_F(OutOfMemory, ApproxToCompact) {
  FailEveryRequest({"approx", "--f", "x*y^2", "--tol", "0.1", "--check", "2", "-o", _Written, "--format", "compact"},
                   _Written);
}

}  // namespace
