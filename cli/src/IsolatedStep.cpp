#include "IsolatedStep.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include "ExpressionError.h"
#include "UsageError.h"

namespace {

// The first byte of the child's answer: how the step ended. The rest is its bytes or its message.
enum Outcome : unsigned char { succeeded, outOfMemory, expressionError, usageError, dataError, otherError };

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

[[noreturn]] void Answer(int fd, Outcome outcome, const void* data, std::size_t size) {
  const bool written = WriteAll(fd, &outcome, 1) && WriteAll(fd, data, size);
  _exit(written ? 0 : 1);
}

// A child that has not answered by then is stuck (a library retrying an allocation for ever).
constexpr unsigned longestChildSeconds = 300;

[[noreturn]] void RunChild(int fd, const std::function<std::vector<unsigned char>()>& step) {
  alarm(longestChildSeconds);
  // The step answers through the pipe alone: what a library writes of its own (fontconfig's
  // complaints about its configuration) would break the tool's one line of failure.
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  try {
    const std::vector<unsigned char> bytes = step();
    Answer(fd, succeeded, bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    Answer(fd, outOfMemory, nullptr, 0);
  } catch (const cf::ExpressionError& error) {
    Answer(fd, expressionError, error.what(), std::strlen(error.what()));
  } catch (const UsageError& error) {
    Answer(fd, usageError, error.what(), std::strlen(error.what()));
  } catch (const DataError& error) {
    Answer(fd, dataError, error.what(), std::strlen(error.what()));
  } catch (const std::exception& error) {
    Answer(fd, otherError, error.what(), std::strlen(error.what()));
  }
}

// Everything the child wrote, up to the end of the pipe.
std::vector<unsigned char> ReadAll(int fd) {
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

[[noreturn]] void Failed(const char* what, const std::string& how) {
  throw DataError(std::string("out of memory (") + what + " " + how + ")");
}

}  // namespace

std::vector<unsigned char> RunIsolated(const char* what, const std::function<std::vector<unsigned char>()>& step) {
  int ends[2];
  if (pipe(ends) != 0) Failed(what, std::string("could not start: ") + std::strerror(errno));
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    Failed(what, std::string("could not start: ") + std::strerror(error));
  }
  if (child == 0) {
    close(ends[0]);
    RunChild(ends[1], step);
  }
  close(ends[1]);
  std::vector<unsigned char> answer;
  try {
    answer = ReadAll(ends[0]);
  } catch (...) {
    close(ends[0]);
    waitpid(child, nullptr, 0);
    throw;
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) Failed(what, "ended by signal " + std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) Failed(what, "ended without an answer");
  const std::string message(answer.begin() + 1, answer.end());
  switch (answer[0]) {
    case succeeded:
      answer.erase(answer.begin());
      return answer;
    case outOfMemory:
      throw std::bad_alloc();
    case expressionError:
      throw cf::ExpressionError(message);
    case usageError:
      throw UsageError(message);
    default:
      throw DataError(message);
  }
}
