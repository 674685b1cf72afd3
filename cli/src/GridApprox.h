#pragma once

// approx --grid FILE: a compact function fitted to samples read from a file, the bound held at every
// sample of the function as written.

#include <cstddef>
#include <limits>
#include <string>

#include "CommandLine.h"
#include "StoredFunction.h"

namespace CLI {
class App;
}  // namespace CLI
class ApproximationOptions;

class GridApprox {
 public:
  // Registers --grid, --band, --valid-only, --no-data and --tile on the command.
  explicit GridApprox(CLI::App& command);
  bool Requested() const { return !path_.empty(); }
  // Fits the grid to --tol (--rect placing a plain matrix), writes output in format unless it is empty,
  // and prints the report; kExitAboveTolerance when a sample of what is written misses the tolerance.
  int Run(const CommandStreams& io, const ApproximationOptions& approximation, const std::string& output, Format format,
          bool json) const;

 private:
  std::string path_;
  int band_ = 1;
  bool validOnly_ = false;
  double noData_ = std::numeric_limits<double>::quiet_NaN();
  std::size_t tile_ = 0;  // samples per tile side of a mosaic; 0: one function
};
