// The whole tool when memory runs out: each command is run once for every allocation request it
// makes, that request failing. Every run must end by itself, with success or with status 1 and one
// line "compactfn: ...", never by a signal or an abort. The runs share this process, as a fork per
// run would take minutes; the standard streams go to files meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TempPath.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

long requestsMade = 0;
long failingRequest = -1;  // the index of the request to fail, or -1

[[gnu::noinline]] void* Allocate(std::size_t size) noexcept {
  if (requestsMade++ == failingRequest) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void Free(void* block) noexcept { std::free(block); }

}  // namespace

void* operator new(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace {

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
    requestsMade = 0;
    failingRequest = failing;
    run.status = RunCompactfn(static_cast<int>(texts.size()), argv.data());
    failingRequest = -1;
    run.requests = requestsMade;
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
    ASSERT_EQ(RunFailing({"approx", "--check", "2", "-o", _Bits}, -1, _Scratch).status, 0);
    ASSERT_EQ(RunFailing({"convert", _Bits, _Compact, "--to", "compact"}, -1, _Scratch).status, 0);
  }
  void TearDown() override {
    for (const char* suffix : {".cfb", ".lmc", ".written", ".out", ".err"}) std::filesystem::remove(_Scratch + suffix);
  }

  // Fails each request of the command in turn.
  void FailEveryRequest(const std::vector<std::string>& arguments) {
    const CommandRun full = RunFailing(arguments, -1, _Scratch);
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_GT(full.requests, 0);
#if defined(__SANITIZE_ADDRESS__)
    // A library that meets a failed request may lose what it held; this test is about ending cleanly.
    __lsan_disable();
#endif
    int outOfMemory = 0;
    for (long failing = 0; failing < full.requests; ++failing) {
      const CommandRun run = RunFailing(arguments, failing, _Scratch);
      if (run.status == 0) continue;
      ASSERT_EQ(run.status, kExitDataError) << "request " << failing << ": " << run.err;
      EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << "request " << failing << ": " << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "request " << failing << ": " << run.err;
      outOfMemory += run.err == "compactfn: out of memory\n";
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    // Nearly every failure ends in the plain message; a reader that meets one may name its file.
    EXPECT_GT(outOfMemory, full.requests / 2);
  }

  std::string _Scratch, _Bits, _Compact, _Written;
};

TEST_F(OutOfMemory, Info) { FailEveryRequest({"info", _Bits}); }
TEST_F(OutOfMemory, EvalOfAStoredFunction) { FailEveryRequest({"eval", "--in", _Compact, "0.25", "0.5"}); }
TEST_F(OutOfMemory, ConvertToCompact) { FailEveryRequest({"convert", _Bits, _Written, "--to", "compact"}); }
TEST_F(OutOfMemory, ConvertToBits) { FailEveryRequest({"convert", _Compact, _Written, "--to", "bits"}); }
// A small expression and tree keep the number of requests, and so of runs, in the thousands.
TEST_F(OutOfMemory, ApproxToBits) {
  FailEveryRequest({"approx", "--f", "x*y^2", "--tol", "0.1", "--check", "2", "-o", _Written});
}
TEST_F(OutOfMemory, ApproxToCompact) {
  FailEveryRequest({"approx", "--f", "x*y^2", "--tol", "0.1", "--check", "2", "-o", _Written, "--format", "compact"});
}

}  // namespace
