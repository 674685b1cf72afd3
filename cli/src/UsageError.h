#pragma once

#include <stdexcept>

// Bad input from the user: reported as one line on stderr with a non-zero exit status.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
