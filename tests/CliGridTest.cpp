// compactfn approx --grid: the readers (CSV, NumPy, GDAL rasters), the bound checked on the file
// written, and one clear line and no file for bad input.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CompactfnRun.h"
#include "TempPath.h"
#include "cf/Function.h"

namespace {

namespace fs = std::filesystem;

// The second term's phase is a product of x and y, so its ripple gets finer away from the axes.
// WriteRaster and the reader test both sample this function, so an expected value can be
// recomputed from coordinates alone.
double Surface(double x, double y) {
  return 100.0 * std::sin(2.0 * x) * std::cos(3.0 * y) + 7.0 * std::sin(40.0 * x * y);
}

// Binary mode keeps newlines and zero bytes as given, which the .npy images need. The temporary
// stream closes at the end of the statement, so the data is on file before the tool opens it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A number as CSV text that reads back as the same double.
std::string Exact(double value) {
  char text[32];
  // Seventeen significant digits identify any finite double. The longest form, such as
  // -1.2345678901234567e-308, has 24 characters and fits the buffer with its terminator.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A .npy image of a 2-D float64 array in C order.
std::string Npy(const std::vector<double>& values, std::size_t rows, std::size_t columns) {
  // The shape lists rows before columns, matching values stored row after row. '<f8' declares
  // little-endian doubles and the values are appended as raw memory, so the host must be
  // little-endian too.
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(rows) + ", " +
                       std::to_string(columns) + "), }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  // The spaces before this newline bring prefix, header and newline to a multiple of 64 bytes. For
  // 17 x 23 the text has 61 characters: 10 + 61 + 1 = 72, so it is padded until the total is 128.
  header += '\n';
  // The explicit length of 8 keeps the final zero byte, at which a plain C string would end.
  std::string out("\x93NUMPY\x01\x00", 8);
  // The header length goes out low byte first: a length of 118 gives 0x76, then 0x00.
  out += static_cast<char>(header.size() & 0xFF);
  out += static_cast<char>(header.size() >> 8);
  out += header;
  out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  return out;
}

// A GeoTIFF of the surface sampled at the pixels' centres, north up, with a no-data value.
void WriteRaster(const std::string& path, int columns, int rows, const double transform[6], double noData,
                 bool withHole) {
  // Drivers must be registered before the lookup by name can find GTiff.
  GDALAllRegister();
  GDALDataset* d =
      GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), columns, rows, 1, GDT_Float32, nullptr);
  d->SetGeoTransform(const_cast<double*>(transform));
  GDALRasterBand* band = d->GetRasterBand(1);
  band->SetNoDataValue(noData);
  std::vector<float> row(columns);
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      // Half a pixel is added because the transform gives the outer corner. With origin -1 and
      // step 2/23, column 0 is sampled at about -0.957. The rotation terms are left out, which
      // does no harm in the rotated case, as that file is expected to be refused.
      const double x = transform[0] + (i + 0.5) * transform[1], y = transform[3] + (j + 0.5) * transform[5];
      row[i] = static_cast<float>(Surface(x, y));
    }
    // The hole sits at a fixed pixel, so a raster with a hole needs at least 6 columns and 4 rows.
    if (withHole && j == 3) row[5] = static_cast<float>(noData);
    EXPECT_EQ(band->RasterIO(GF_Write, 0, j, columns, 1, row.data(), columns, 1, GDT_Float32, 0, 0, nullptr), CE_None);
  }
  // Closing flushes the dataset, so it must come before the tool reads the file.
  GDALClose(d);
}

// Path gives a name of the current test's own, while Made also records it for removal in TearDown,
// which runs even after a failed assertion.
class GridFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return TempPathForCurrentTest("_" + name); }
  void TearDown() override {
    // Removing a file that does not exist is no error, so outputs that a refused run did not write
    // may be listed as well.
    for (const std::string& p : _Made) fs::remove(p);
  }
  std::string Made(const std::string& name) {
    _Made.push_back(Path(name));
    return _Made.back();
  }
  std::vector<std::string> _Made;
};

// Each file's samples, fitted and written, are within the tolerance at every sample in the file
// read back, and the report says so.
TEST_F(GridFiles, EveryReaderGivesAFunctionWithinTheToleranceAtItsSamples) {
  // The two counts differ, so a reader that swapped rows and columns would not pass unnoticed.
  const std::size_t columns = 23, rows = 17;
  std::vector<double> xs, ys, z;
  for (std::size_t i = 0; i < columns; ++i) xs.push_back(-1.0 + 2.0 * i / (columns - 1));
  for (std::size_t j = 0; j < rows; ++j) ys.push_back(0.5 * j / (rows - 1));
  for (double y : ys)
    for (double x : xs) z.push_back(Surface(x, y));
  // The plain text holds the matrix alone. The other starts with an empty cell and the x values,
  // and each later row starts with its y.
  std::string plain, axes = "";
  for (double x : xs) axes += "," + Exact(x);
  axes += "\n";
  for (std::size_t j = 0; j < rows; ++j) {
    axes += Exact(ys[j]);
    for (std::size_t i = 0; i < columns; ++i) {
      plain += (i ? "," : "") + Exact(z[j * columns + i]);
      axes += "," + Exact(z[j * columns + i]);
    }
    plain += "\n";
    axes += "\n";
  }
  const std::string plainCsv = Made("plain.csv"), axesCsv = Made("axes.csv"), npy = Made("z.npy");
  Write(plainCsv, plain);
  Write(axesCsv, axes);
  Write(npy, Npy(z, rows, columns));
  // The origin is the top left corner and the y step is negative, so row 0 of the raster has the
  // largest y.
  const double transform[6] = {-1.0, 2.0 / columns, 0.0, 0.5, 0.0, -0.5 / rows};
  const std::string tiff = Made("z.tif");
  WriteRaster(tiff, static_cast<int>(columns), static_cast<int>(rows), transform, -9999.0, false);
  // The plain CSV and the .npy carry no coordinates and need --rect; the CSV with axes and the
  // GeoTIFF bring their own.
  struct Case {
    std::string file;
    std::vector<std::string> extra;
  } cases[] = {{plainCsv, {"--rect", "-1,1,0,0.5"}}, {axesCsv, {}}, {npy, {"--rect", "-1,1,0,0.5"}}, {tiff, {}}};
  for (const Case& c : cases) {
    // The input's extension stays in the output name, so the four runs write four different files.
    const std::string out = Made(fs::path(c.file).filename().string() + ".cfb");
    std::vector<std::string> args{"approx", "--grid", c.file, "--tol", "0.5", "--json", "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CompactfnOutcome run = RunCompactfn(args);
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["points_checked"], columns * rows);
    EXPECT_TRUE(report["within_tolerance"].get<bool>());
    const cf::Result<cf::Function> f = cf::load(out);
    ASSERT_TRUE(f);
    double largest = 0.0;
    const bool raster = c.file == tiff;
    for (std::size_t j = 0; j < rows; ++j)
      for (std::size_t i = 0; i < columns; ++i) {
        // Raster samples lie at pixel centres, with j counted from the top, and were rounded to
        // float when written. The expected sample takes the same rounding.
        const double x = raster ? transform[0] + (i + 0.5) * transform[1] : xs[i];
        const double y = raster ? transform[3] + (j + 0.5) * transform[5] : ys[j];
        const double sample = raster ? static_cast<double>(static_cast<float>(Surface(x, y))) : z[j * columns + i];
        largest = std::max(largest, std::fabs((*f)(x, y) - sample));
      }
    EXPECT_LE(largest, 0.5) << c.file;
    // The error measured here on the reloaded function must equal the reported one, not just stay
    // below the tolerance.
    EXPECT_NEAR(largest, report["max_error"]["error"].get<double>(), 1e-6) << c.file;
  }
}

TEST_F(GridFiles, NoDataRefusedWithItsPlaceUnlessValidOnly) {
  const double transform[6] = {0.0, 0.1, 0.0, 1.0, 0.0, -0.1};
  const std::string tiff = Made("hole.tif"), out = Made("hole.cfb");
  WriteRaster(tiff, 10, 10, transform, -9999.0, true);
  const CompactfnOutcome refused = RunCompactfn({"approx", "--grid", tiff, "--tol", "0.5", "-o", out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("1 missing samples"), std::string::npos) << refused.err;
  // Row 3 from the top is row 6 once y ascends.
  EXPECT_NE(refused.err.find("column 5, row 6"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(out));
  const CompactfnOutcome kept = RunCompactfn({"approx", "--grid", tiff, "--tol", "0.5", "--valid-only", "--json"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(nlohmann::json::parse(kept.out)["points_missing"], 1);
}

TEST_F(GridFiles, BadInputGivesOneLineAndNoFile) {
  const std::string ragged = Made("ragged.csv"), text = Made("text.csv"), tiny = Made("tiny.csv");
  const std::string unsorted = Made("unsorted.csv"), notRaster = Made("junk.tif"), rotated = Made("rotated.tif");
  const std::string badNpy = Made("bad.npy"), plain = Made("plain.csv");
  // This matrix is well formed, so the missing --rect is the one thing wrong with its case.
  Write(plain, "1,2\n3,4\n");
  Write(ragged, "1,2,3\n4,5\n");
  Write(text, "1,2\n3,abc\n");
  Write(tiny, "1,2,3\n");
  Write(unsorted, ",0,2,1\n0,1,2,3\n1,4,5,6\n");
  Write(notRaster, "not a raster at all");
  Write(badNpy, "\x93NUMPY\x01\x00\x10\x00{'descr': '<c16'");
  const std::string badShape = Made("shape.npy");
  // The replacement has the same six characters' length, so the header's length field and padding
  // still hold and just the shape is damaged.
  Write(badShape, Npy({1, 2, 3, 4}, 2, 2).replace(Npy({1, 2, 3, 4}, 2, 2).find("(2, 2)"), 6, "(2, x)"));
  const double rotation[6] = {0.0, 0.1, 0.02, 1.0, 0.0, -0.1};
  WriteRaster(rotated, 4, 4, rotation, -9999.0, false);
  // Status 2 stands for a command line that lacks something, 1 for data that cannot be used. The
  // rotated raster serves twice: asked for band 2, the tool must name the band and not the
  // rotation.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"ragged CSV", {"--grid", ragged, "--rect", "0,1,0,1"}, 1, "2 cells where line 1 has 3"},
      {"non-numeric cell", {"--grid", text, "--rect", "0,1,0,1"}, 1, "is not a number: \"abc\""},
      {"fewer than 2 x 2", {"--grid", tiny, "--rect", "0,1,0,1"}, 1, "fewer than 2 samples"},
      {"axis not monotone", {"--grid", unsorted}, 1, "not strictly monotone"},
      {"plain matrix without --rect", {"--grid", plain}, 2, "give --rect"},
      {"raster GDAL cannot open", {"--grid", notRaster}, 1, "as a raster"},
      {"missing band", {"--grid", rotated, "--band", "2"}, 1, "has no band 2"},
      {"rotated geotransform", {"--grid", rotated}, 1, "rotated"},
      {"damaged .npy", {"--grid", badNpy, "--rect", "0,1,0,1"}, 1, badNpy.c_str()},
      {".npy shape not numbers", {"--grid", badShape, "--rect", "0,1,0,1"}, 1, "not a list of whole numbers"},
      {"missing file", {"--grid", Path("absent.csv"), "--rect", "0,1,0,1"}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    // Path is enough here, as no output file may appear.
    const std::string out = Path("out.cfb");
    std::vector<std::string> args{"approx", "--tol", "1", "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CompactfnOutcome run = RunCompactfn(args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

}  // namespace
