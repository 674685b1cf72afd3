/*
 * Binds the grid options to the object's own fields, so the object must stay in place until
 * parsing ends; Read then loads the grid and turns its missing samples into NaN.
 */
#include "PlotData.h"

#include <CLI/CLI.hpp>

#include <cmath>

PlotData::PlotData(CLI::App& command) {
  command.add_option("--data", path_,
                     "error: map |g - data| at the samples of this file (.csv, .npy, .npz or any raster GDAL reads) "
                     "for the g of --in");
  command.add_option("--band", band_, "the raster band of --data, from 1")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command.add_option("--no-data", noData_, "a value that marks a sample of --data as missing, besides the file's own");
}

GridData PlotData::Read(const std::optional<cf::Rect>& rectangle) const {
  GridData grid = ReadGrid(path_, band_, rectangle);
  for (double noData : {grid.noData, noData_}) {
    // NaN means no marker was given, and since it equals nothing there is nothing to replace.
    if (std::isnan(noData)) continue;
    for (double& value : grid.values) {
      if (value == noData) value = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return grid;
}
