#pragma once

// plot --kind error --data FILE: the error of a stored function at the samples of a grid file, read
// as approx --grid reads it.

#include <limits>
#include <optional>
#include <string>

#include "GridReaders.h"
#include "cf/Function.h"

namespace CLI {
class App;
}  // namespace CLI

class PlotData {
 public:
  // Registers --data, --band and --no-data on the command.
  explicit PlotData(CLI::App& command);
  bool Requested() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The grid of --data, placed by rectangle where the file does not place it, its no-data samples
  // (the file's own and --no-data) turned to NaN. Throws as ReadGrid does.
  GridData Read(const std::optional<cf::Rect>& rectangle) const;

 private:
  std::string path_;
  int band_ = 1;
  double noData_ = std::numeric_limits<double>::quiet_NaN();
};
