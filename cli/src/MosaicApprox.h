#pragma once

// approx --grid FILE --tile N -o DIR: the grid cut into tiles of at most N x N samples, each fitted
// to the tolerance on its own, built on all cores into DIR with the mosaic's index written last.

#include <cstddef>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "cf/Grid.h"

struct MosaicRequest {
  std::string path;  // the grid: a raster GDAL reads (read by tile windows), or a file ReadGrid reads
  int band = 1;
  std::optional<cf::Rect> rectangle;
  double tolerance = 0;
  std::size_t tile = 0;  // samples per tile side, shared borders included
  std::string folder;
  cf::GridOptions grid;  // no_data NaN: the file's own no-data value
  bool json = false;
};

// Builds the mosaic and prints the report; kExitAboveTolerance when a tile misses the tolerance at a
// sample. Throws DataError when a tile cannot be built (no index is written then), UsageError for
// bad options.
int BuildMosaic(const CommandStreams& io, const MosaicRequest& request);
