#include "CompactFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <random>

namespace cf {
namespace {

std::error_code SystemError(int number) { return {number, std::system_category()}; }

// The system reads a path up to its first NUL: a path with one names another file.
bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }
std::error_code LastError() { return SystemError(errno); }

// Links followed before giving up, as the system itself does.
constexpr int largestLinkChain = 40;
constexpr int temporaryNameAttempts = 100;
constexpr std::size_t readChunk = 64 * 1024;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing path replaces: path itself, or the end of the chain of links it starts.
std::error_code FinalTarget(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0; links <= largestLinkChain; ++links) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0) return errno == ENOENT ? std::error_code() : LastError();
    if (!S_ISLNK(status.st_mode)) return {};
    std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = readlink(target.c_str(), &link[0], link.size());
    if (length < 0) return LastError();
    if (static_cast<std::size_t>(length) >= link.size()) return SystemError(ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(length));
    target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
  }
  return SystemError(ELOOP);
}

std::error_code WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

// A new file of a random name beside the destination, created exclusively: an existing name, link
// or not, is never opened, so nothing planted there is followed.
std::error_code CreateTemporary(const std::string& target, std::string& name, int& fd) {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof digits - 2);
  const std::string prefix = FolderOf(target) + "/." + NameOf(target) + ".";
  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    name = prefix;
    for (int i = 0; i < 12; ++i) name += digits[pick(random)];
    name += ".tmp";
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {};
    if (errno != EEXIST) return LastError();
  }
  return SystemError(EEXIST);
}

std::error_code SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  // Some file systems cannot flush a folder; the rename stands all the same.
  std::error_code error;
  if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = LastError();
  close(fd);
  return error;
}

// Writes the temporary in full, with the destination's mode (and, where allowed, owner) when it has
// one, and flushes it.
std::error_code FillTemporary(int fd, const unsigned char* data, std::size_t size, const struct stat* existing) {
  std::error_code error = WriteAll(fd, data, size);
  if (!error && existing != nullptr) {
    if (existing->st_uid != geteuid() || existing->st_gid != getegid()) {
      // Only a privileged writer may give a file away; otherwise the file becomes the writer's.
      const int kept = fchown(fd, existing->st_uid, existing->st_gid);
      static_cast<void>(kept);
    }
    if (fchmod(fd, existing->st_mode & 07777) != 0) error = LastError();
  }
  if (!error && fsync(fd) != 0) error = LastError();
  if (close(fd) != 0 && !error) error = LastError();
  return error;
}

std::error_code WriteReplacing(const std::string& path, const unsigned char* data, std::size_t size) {
  std::string target;
  std::error_code error = FinalTarget(path, target);
  if (error) return error;
  struct stat status;
  const bool exists = stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return LastError();
  if (exists && !S_ISREG(status.st_mode)) return errc::not_regular_file;

  // Everything that allocates comes before the rename: once it is done, nothing may fail but the
  // folder's flush.
  const std::string folder = FolderOf(target);
  std::string temporary;
  int fd = -1;
  error = CreateTemporary(target, temporary, fd);
  if (error) return error;
  error = FillTemporary(fd, data, size, exists ? &status : nullptr);
  if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = LastError();
  if (error) {
    unlink(temporary.c_str());
    return error;
  }
  return SyncFolder(folder);
}

}  // namespace

std::error_code write_file_atomically(const std::string& path, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size > 0 && bytes == nullptr) return SystemError(EINVAL);
  if (HoldsNul(path)) return errc::nul_in_path;
  if (path == "-") return WriteAll(STDOUT_FILENO, bytes, size);
  try {
    return WriteReplacing(path, bytes, size);
  } catch (const std::bad_alloc&) {
    return SystemError(ENOMEM);
  }
}

std::error_code read_file(const std::string& path, std::size_t max_bytes, std::vector<unsigned char>& out) {
  out.clear();
  if (HoldsNul(path)) return errc::nul_in_path;
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  std::error_code error;
  try {
    struct stat status;
    if (fstat(fd, &status) != 0) {
      error = LastError();
    } else if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > max_bytes) {
      error = SystemError(EFBIG);
    }
    while (!error) {
      // One byte beyond the limit is asked for, to tell a file of max_bytes from a longer one.
      const std::size_t filled = out.size();
      const std::size_t left = max_bytes - filled;
      out.resize(filled + (left < readChunk ? left + 1 : readChunk));
      const ssize_t got = read(fd, out.data() + filled, out.size() - filled);
      if (got < 0 && errno == EINTR) {
        out.resize(filled);
        continue;
      }
      if (got < 0) error = LastError();
      out.resize(filled + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got == 0) break;
      if (out.size() > max_bytes) error = SystemError(EFBIG);
    }
  } catch (const std::bad_alloc&) {
    error = SystemError(ENOMEM);
  }
  if (!standardInput) close(fd);
  if (error) std::vector<unsigned char>().swap(out);
  return error;
}

}  // namespace cf
