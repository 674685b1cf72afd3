/*
 * Tests cf::write_file_atomically and cf::read_file against the real file system: modes, links,
 * special files, failing writes, concurrent writers, pipes and the standard streams. The FileIO
 * fixture gives each test a folder of its own, and small helpers turn files, modes and errno
 * values into things to compare. The executable also replaces the global operator new, and one
 * test sets a countdown to make a chosen request fail. The concurrent tests share a reading loop
 * that runs while two threads or two processes write.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CompactFileIO.h"
#include "TempPath.h"

// Allocation requests of this executable fail on demand, to show that a write that runs out of
// memory leaves the earlier file alone.
namespace {
std::atomic<int> failingAllocation{0};  // n to fail the n-th request from now, 0 for none
}  // namespace

namespace {
// With n = 3 the first two requests lower the counter to 2 and 1, and the third finds 1, leaves 0
// and throws. A counter of 0 thus also tells the test that the failure took place. Size 0 asks for
// one byte, since malloc(0) may return null while operator new must not.
void* Allocate(std::size_t size) {
  if (failingAllocation.load() > 0 && failingAllocation.fetch_sub(1) == 1) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A false result means success, hence the ASSERT_FALSE around writes that must work.
std::error_code Write(const std::string& path, const Bytes& bytes) {
  return cf::write_file_atomically(path, bytes.data(), bytes.size());
}

// lstat looks at a link itself, not at its target, so S_ISLNK can tell whether a link is still
// there.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

std::error_code Errno(int number) { return {number, std::system_category()}; }

class FileIO : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempPathForCurrentTest(".d");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0) << std::strerror(errno);
    path = folder + "/f.cfb";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string folder;
  std::string path;
};

TEST_F(FileIO, NewFileGetsTheUmaskedModeAndExistingOneKeepsItsOwn) {
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the new file must get 0644.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_FALSE(Write(path, BytesOf("first")));
  EXPECT_EQ(Contents(path), BytesOf("first"));
  EXPECT_EQ(ModeOf(path) & 07777, 0666 & ~mask);

  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_FALSE(Write(path, BytesOf("second")));
  EXPECT_EQ(Contents(path), BytesOf("second"));
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
}

TEST_F(FileIO, LinkDestinationHasItsTargetReplacedAndStaysALink) {
  const std::string target = folder + "/target.cfb";
  ASSERT_FALSE(Write(target, BytesOf("old")));
  // The relative target is resolved from the link's folder, not from the working directory.
  ASSERT_EQ(symlink("target.cfb", path.c_str()), 0);
  ASSERT_FALSE(Write(path, BytesOf("new")));
  EXPECT_TRUE(S_ISLNK(ModeOf(path)));
  EXPECT_EQ(Contents(target), BytesOf("new"));
  EXPECT_EQ(LeftoverTemporaryFiles(target), 0);
}

TEST_F(FileIO, LinksPlantedAtTemporaryLookingNamesAreNotFollowed) {
  const std::string victim = folder + "/victim";
  ASSERT_FALSE(Write(victim, BytesOf("precious")));
  const std::string planted[] = {path + ".partial-" + std::to_string(getpid()), path + ".tmp", path + "~",
                                 folder + "/.f.cfb.tmp", folder + "/.f.cfb.swp"};
  for (const std::string& name : planted) ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0) << name;
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(Write(path, BytesOf("written " + std::to_string(i))));
  EXPECT_EQ(Contents(victim), BytesOf("precious"));
  for (const std::string& name : planted) EXPECT_TRUE(S_ISLNK(ModeOf(name))) << name;
  // A planted link moved into place would make path a link.
  EXPECT_FALSE(S_ISLNK(ModeOf(path)));
}

TEST_F(FileIO, DestinationsThatAreNotRegularFilesAreRefused) {
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string linkToFifo = folder + "/link";
  ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
  for (const std::string& destination : {std::string("/dev/null"), fifo, linkToFifo, folder}) {
    const mode_t before = ModeOf(destination);
    EXPECT_EQ(Write(destination, BytesOf("x")), cf::errc::not_regular_file) << destination;
    EXPECT_EQ(ModeOf(destination), before) << destination;
  }
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
  EXPECT_NE(cf::make_error_code(cf::errc::not_regular_file).message().find("not a regular file"), std::string::npos);
}

TEST_F(FileIO, FailedWritesKeepTheEarlierFileAndItsMode) {
  ASSERT_FALSE(Write(path, BytesOf("earlier")));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const Bytes large(1 << 16, 0x5a);

  EXPECT_EQ(Write(folder + "/missing/f.cfb", large), Errno(ENOENT));

  // The file system refuses to grow a file past the size limit of a child process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without this the signal would kill the child before write could return EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The limit binds just the child. _exit skips the fixture's TearDown, which would delete the
    // folder the parent still uses; the result travels in the exit status.
    _exit(Write(path, large) == Errno(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail with EFBIG";

  // Every allocation the write makes fails in turn, until none is left to fail.
  int failed = 0;
  // If a write makes three requests, n = 1 to 3 each fail one, and n = 4 ends with the counter at
  // 1: nothing failed, so that write must succeed and the loop ends.
  for (int n = 1;; ++n) {
    failingAllocation = n;
    const std::error_code error = Write(path, large);
    const bool allocationFailed = failingAllocation.load() == 0;
    // Switched off before the checks, which allocate too.
    failingAllocation = 0;
    if (!allocationFailed) {
      EXPECT_FALSE(error) << error.message();
      break;
    }
    ++failed;
    EXPECT_EQ(error, Errno(ENOMEM)) << "allocation " << n;
    EXPECT_EQ(Contents(path), BytesOf("earlier")) << "allocation " << n;
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(Contents(path), large);
  EXPECT_EQ(ModeOf(path) & 07777, 0640u);
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
}

// Two writers replace one file again and again while it is read: every read gives one whole write.
constexpr int rounds = 1000;
// The two contents differ in length and letter, so a mixed or cut-off read matches neither.
const Bytes writtenA(3000, 'A');
const Bytes writtenB(5000, 'B');

// Reads at least once, even if the writers are already done. A failed ASSERT leaves just this
// function, so the caller still joins its threads.
void ReadWhileWriting(const std::string& path, const std::function<bool()>& writing) {
  int reads = 0;
  while (writing() || reads == 0) {
    Bytes read;
    ASSERT_FALSE(cf::read_file(path, 1 << 20, read));
    ASSERT_TRUE(read == writtenA || read == writtenB) << "a read of " << read.size() << " bytes";
    ++reads;
  }
}

TEST_F(FileIO, TwoThreadsWritingOnePathLeaveOneWholeWrite) {
  // The file must exist before the first read, which may come ahead of both writers.
  ASSERT_FALSE(Write(path, writtenA));
  std::atomic<int> running{2};
  std::atomic<int> failures{0};
  auto writer = [&](const Bytes& bytes) {
    for (int i = 0; i < rounds; ++i) failures += Write(path, bytes) ? 1 : 0;
    --running;
  };
  std::thread a(writer, writtenA);
  std::thread b(writer, writtenB);
  ReadWhileWriting(path, [&] { return running.load() > 0; });
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
}

TEST_F(FileIO, TwoProcessesWritingOnePathLeaveOneWholeWrite) {
  ASSERT_FALSE(Write(path, writtenA));
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      int failures = 0;
      for (int i = 0; i < rounds; ++i) failures += Write(path, k == 0 ? writtenA : writtenB) ? 1 : 0;
      _exit(failures == 0 ? 0 : 1);
    }
  }
  int finished = 0;
  int statuses[2] = {-1, -1};
  ReadWhileWriting(path, [&] {
    for (int k = 0; k < 2; ++k) {
      // WNOHANG lets the reading go on while a child runs. -1 marks a child not yet collected; a
      // collected one must not be waited for again.
      if (statuses[k] == -1 && waitpid(children[k], &statuses[k], WNOHANG) == children[k]) ++finished;
    }
    return finished < 2;
  });
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
}

// A thread feeding bytes into a write end, for reads from pipes and FIFOs.
std::thread Feed(int fd, Bytes bytes) {
  // Copies, since the thread outlives this call.
  return std::thread([fd, bytes] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    // Gives the reader its end of file; with the write end open it would wait for more.
    close(fd);
  });
}

TEST_F(FileIO, ReadsPipesFifosAndStandardInputWithOneOpen) {
  const Bytes sent(200000, 0x42);  // more than a pipe holds at once
  Bytes read;

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread feeder = Feed(ends[1], sent);
  EXPECT_FALSE(cf::read_file("/dev/fd/" + std::to_string(ends[0]), 1 << 20, read));
  feeder.join();
  close(ends[0]);
  EXPECT_EQ(read, sent);

  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the open belongs in the thread
  // and not before read_file.
  std::thread fifoFeeder([&] { Feed(open(fifo.c_str(), O_WRONLY), sent).join(); });
  EXPECT_FALSE(cf::read_file(fifo, 1 << 20, read));
  fifoFeeder.join();
  EXPECT_EQ(read, sent);

  ASSERT_EQ(pipe(ends), 0);
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  close(ends[0]);
  feeder = Feed(ends[1], sent);
  const std::error_code error = cf::read_file("-", 1 << 20, read);
  feeder.join();
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(read, sent);
}

TEST_F(FileIO, ReadsRefuseMoreThanTheLimitAndSayWhyTheyFail) {
  ASSERT_FALSE(Write(path, Bytes(100, 1)));
  Bytes read;
  EXPECT_FALSE(cf::read_file(path, 100, read));
  EXPECT_EQ(read.size(), 100u);
  // The limit is inclusive: 100 bytes pass a limit of 100, and a limit of 99 gives an error and
  // empties the buffer.
  EXPECT_EQ(cf::read_file(path, 99, read), Errno(EFBIG));
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(cf::read_file("/dev/zero", 1000, read), Errno(EFBIG));  // endless input ends at the limit
  EXPECT_EQ(cf::read_file(folder + "/missing", 1000, read), Errno(ENOENT));
  EXPECT_EQ(cf::read_file(folder, 1000, read), Errno(EISDIR));
  EXPECT_NE(Errno(ENOENT).message().find("No such file"), std::string::npos);
}

TEST_F(FileIO, DashWritesToStandardOutput) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int savedOutput = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(ends[1], STDOUT_FILENO), STDOUT_FILENO);
  close(ends[1]);
  const std::error_code error = Write("-", BytesOf("to stdout"));
  // Restored before the checks, so their messages reach the real output. This also closes the last
  // write end, without which the read below would not find the end. Nine bytes fit in the pipe, so
  // no reader need run during the write.
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  Bytes read;
  EXPECT_FALSE(cf::read_file("/dev/fd/" + std::to_string(ends[0]), 100, read));
  close(ends[0]);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(read, BytesOf("to stdout"));
}

}  // namespace
