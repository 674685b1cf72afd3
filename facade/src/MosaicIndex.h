#pragma once

// The mosaic's index as text (docs/formats.md): what write_mosaic_index writes and read_mosaic reads.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cf/Mosaic.h"

namespace cf {

// The index's content, as read: the tiles named, not yet loaded.
struct MosaicIndex {
  double tolerance = 0, max_error = 0;
  std::size_t columns = 0, rows = 0;
  std::optional<std::array<double, 6>> geotransform;
  std::vector<std::size_t> column_borders, row_borders;
  std::vector<double> x_borders, y_borders;
  std::vector<std::string> files;  // row by row
  std::vector<double> tile_errors;
};

std::string MosaicIndexText(const MosaicPlan& plan, const std::vector<TileReport>& tiles);

// The index in text, or not_a_mosaic / bad_mosaic with the line at fault.
Result<MosaicIndex> ParseMosaicIndex(const std::string& text);

}  // namespace cf
