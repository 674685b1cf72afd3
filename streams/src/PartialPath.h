#pragma once

#include <unistd.h>

#include <string>

// The temporary name under which a file is written beside its place before it is renamed over path.
// It carries the process id, so that two programs writing the same path never share it.
inline std::string PartialPathFor(const std::string& path) {
  return path + ".partial-" + std::to_string(getpid());
}
