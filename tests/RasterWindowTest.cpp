// Rasters read through GDAL as grids, whole and by windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "TempPath.h"
#include "cf/Raster.h"

namespace {

TEST(RasterWindowTest, AWindowIsThatPartOfTheWholeRaster) {
  // An ASCII grid, top row first: GDAL gives it a north-up geotransform, so the rows are turned.
  const std::string path = TempPathForCurrentTest(".asc");
  std::ofstream asc(path);
  asc << "ncols 7\nnrows 5\nxllcorner 100\nyllcorner 200\ncellsize 2\n";
  for (int line = 0; line < 5; ++line) {
    for (int i = 0; i < 7; ++i) asc << (line * 10 + i) << " ";
    asc << "\n";
  }
  asc.close();
  const cf::RasterGrid raster = cf::RasterGrid::open(path, 1);
  EXPECT_EQ(raster.xs(), (std::vector<double>{101, 103, 105, 107, 109, 111, 113}));
  EXPECT_EQ(raster.ys(), (std::vector<double>{201, 203, 205, 207, 209}));
  const std::vector<double> all = raster.read_all();
  EXPECT_EQ(all[0], 40.0);  // the bottom line's first sample comes first
  for (std::size_t column = 0; column < 6; column += 2)
    for (std::size_t row = 0; row < 4; ++row) {
      const std::size_t columns = 7 - column, rows = std::min<std::size_t>(2, 5 - row);
      const std::vector<double> window = raster.read(column, row, columns, rows);
      for (std::size_t j = 0; j < rows; ++j)
        for (std::size_t i = 0; i < columns; ++i)
          ASSERT_EQ(window[j * columns + i], all[(row + j) * 7 + column + i]) << column << ", " << row;
    }
  EXPECT_THROW(raster.read(5, 0, 3, 1), cf::RasterError);
  EXPECT_THROW(cf::RasterGrid::open(path, 2), cf::RasterError);
  EXPECT_THROW(cf::RasterGrid::open(path + ".none", 1), cf::RasterError);
  try {
    cf::RasterGrid::open(path, 1, cf::Rect{0, 1, 0, 1});
    ADD_FAILURE() << "a rectangle for a placed raster";
  } catch (const cf::RasterError& e) {
    EXPECT_EQ(e.cause(), cf::RasterError::Cause::rectangle_not_wanted);
  }
  std::remove(path.c_str());
}

}  // namespace
