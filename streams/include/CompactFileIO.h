#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "CompactError.h"

// Threads and processes: calls on distinct paths are independent. Writes to one path at the same
// time each replace the whole file, so the last rename wins and the file is one complete write; a
// read meanwhile sees one complete file, the earlier or a new one.
//
// Reading and writing whole files safely. Failures of the system carry their errno in
// std::system_category; these functions' own refusal is cf::errc::not_regular_file.
namespace cf {

// The largest file of a stored function that readers take in: far beyond any function the
// approximation builds, and a bound on the memory that a hostile or endless input can claim.
constexpr std::size_t largest_stored_file_bytes = std::size_t{64} << 20;

// Replaces the file at path by the size bytes at data, so that readers see either the earlier file
// or the whole new one, never a part:
// - the bytes go to a temporary created exclusively (never through a link) under a random name in
//   the destination's folder, are flushed to the disk and renamed over the destination, and the
//   folder is flushed too;
// - an existing destination keeps its mode; a new one gets 0666 less the umask;
// - a destination that is a symbolic link has its target replaced and stays a link;
// - a destination that exists and is not a regular file is refused (errc::not_regular_file);
// - "-" writes to the standard output instead;
// - a path with a NUL character is refused (errc::nul_in_path): the system would name another file.
// On any failure, allocation included, the temporary is removed and the earlier file is untouched.
[[nodiscard]] std::error_code write_file_atomically(const std::string& path, const void* data, std::size_t size);

// Reads the whole file at path into out with one open, so that pipes, FIFOs and character devices
// work; "-" is the standard input. More than max_bytes is refused with EFBIG without reading further,
// a path with a NUL character with errc::nul_in_path.
// On failure out is empty.
[[nodiscard]] std::error_code read_file(const std::string& path, std::size_t max_bytes,
                                        std::vector<unsigned char>& out);

}  // namespace cf
