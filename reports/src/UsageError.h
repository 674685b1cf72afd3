#pragma once

#include <stdexcept>

// The errors a command reports as one line "compactfn: ..." on stderr. The exit status tells them
// apart (see CommandLine.h).

// Bad use of the command line: an unknown option, a missing or malformed argument, a bad expression.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Good use, bad data: a file that cannot be read, written or decoded, a point the function does not
// cover, a function that cannot be approximated or stored.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
