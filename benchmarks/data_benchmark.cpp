// Fitting real rasters: time, nodes, the bit file's bytes and the error at the samples as stored,
// beside what error-bounded and lossless peers store at the same max error: LERC through GDAL, zfp's
// fixed-accuracy mode, and zlib of the raw grid in its own sample type. The rasters are the elevation
// and topography-bathymetry samples of Debian's python-matplotlib-data.
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <malloc.h>
#include <sys/resource.h>
#include <zfp.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "GridReaders.h"
#include "SlotTable.h"
#include "UsageError.h"
#include "cf/Grid.h"
#include "cf/Raster.h"

namespace {

const std::string kSamples = "/usr/share/matplotlib/mpl-data/sample_data/";

struct Raster {
  const char* name;
  const char* file;
};
const Raster kRasters[] = {{"jacksboro_dem_403x344", "jacksboro_fault_dem.npz"}, {"topobathy_120x91", "topobathy.npz"}};
const double kMaxErrors[] = {1.0, 5.0, 20.0};

// The grid of the raster, placed on the sample indices (the bound is in the samples' units).
GridData Load(const Raster& raster, std::size_t& columns, std::size_t& rows) {
  GridData g;
  try {
    g = ReadGrid(kSamples + raster.file, 1, std::nullopt);
  } catch (const UsageError&) {  // a plain array: any rectangle, the axes are replaced below
    g = ReadGrid(kSamples + raster.file, 1, cf::Rect{0.0, 1.0, 0.0, 1.0});
  }
  columns = g.xs.size(), rows = g.ys.size();
  g.xs = cf::even_axis(0.0, static_cast<double>(columns - 1), columns);
  g.ys = cf::even_axis(0.0, static_cast<double>(rows - 1), rows);
  return g;
}

bool AllInt16(const std::vector<double>& values) {
  for (double v : values)
    if (v != std::round(v) || v < -32768.0 || v > 32767.0) return false;
  return true;
}

// The raw grid in its own sample type (int16 when every sample is one, else float32), deflated at 9.
std::size_t ZlibBytes(const std::vector<double>& values) {
  std::vector<unsigned char> raw;
  if (AllInt16(values)) {
    for (double v : values) {
      const auto s = static_cast<std::int16_t>(v);
      raw.insert(raw.end(), reinterpret_cast<const unsigned char*>(&s), reinterpret_cast<const unsigned char*>(&s) + 2);
    }
  } else {
    for (double v : values) {
      const auto f = static_cast<float>(v);
      raw.insert(raw.end(), reinterpret_cast<const unsigned char*>(&f), reinterpret_cast<const unsigned char*>(&f) + 4);
    }
  }
  uLongf size = compressBound(raw.size());
  std::vector<unsigned char> packed(size);
  compress2(packed.data(), &size, raw.data(), raw.size(), 9);
  return size;
}

// A GeoTIFF with LERC at max error e (in memory), in the raster's own sample type.
std::size_t LercBytes(const std::vector<double>& values, std::size_t columns, std::size_t rows, double e) {
  GDALAllRegister();
  const GDALDataType type = AllInt16(values) ? GDT_Int16 : GDT_Float32;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDataset* source = mem->Create("", static_cast<int>(columns), static_cast<int>(rows), 1, type, nullptr);
  std::vector<double> copy = values;
  if (source->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, static_cast<int>(columns), static_cast<int>(rows), copy.data(),
                                         static_cast<int>(columns), static_cast<int>(rows), GDT_Float64, 0, 0,
                                         nullptr) != CE_None)
    return 0;
  const std::string path = "/vsimem/lerc_" + std::to_string(e) + ".tif";
  const std::string maxError = std::to_string(e);
  const char* options[] = {"COMPRESS=LERC", ("MAX_Z_ERROR=" + maxError).c_str(), nullptr};
  const std::string option = std::string("MAX_Z_ERROR=") + maxError;
  options[1] = option.c_str();
  GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* written = tiff->CreateCopy(path.c_str(), source, FALSE, const_cast<char**>(options), nullptr, nullptr);
  GDALClose(source);
  if (written == nullptr) return 0;
  GDALClose(written);
  VSIStatBufL stat;
  const std::size_t size = VSIStatL(path.c_str(), &stat) == 0 ? static_cast<std::size_t>(stat.st_size) : 0;
  VSIUnlink(path.c_str());
  return size;
}

// zfp's fixed-accuracy stream of the grid as doubles at tolerance e, and its largest error.
std::size_t ZfpBytes(const std::vector<double>& values, std::size_t columns, std::size_t rows, double e,
                     double& largest) {
  std::vector<double> data = values;
  zfp_field* field = zfp_field_2d(data.data(), zfp_type_double, columns, rows);
  zfp_stream* zfp = zfp_stream_open(nullptr);
  zfp_stream_set_accuracy(zfp, e);
  std::vector<unsigned char> buffer(zfp_stream_maximum_size(zfp, field));
  bitstream* stream = stream_open(buffer.data(), buffer.size());
  zfp_stream_set_bit_stream(zfp, stream);
  zfp_stream_rewind(zfp);
  const std::size_t size = zfp_compress(zfp, field);
  std::vector<double> decoded(values.size());
  zfp_field* out = zfp_field_2d(decoded.data(), zfp_type_double, columns, rows);
  zfp_stream_rewind(zfp);
  zfp_decompress(zfp, out);
  largest = 0.0;
  for (std::size_t k = 0; k < values.size(); ++k) largest = std::max(largest, std::fabs(decoded[k] - values[k]));
  zfp_field_free(out);
  zfp_field_free(field);
  zfp_stream_close(zfp);
  stream_close(stream);
  return size;
}

void FitRaster(benchmark::State& state, const Raster& raster, double e) {
  if (!std::filesystem::exists(kSamples + raster.file)) {
    state.SkipWithError("python-matplotlib-data is not installed");
    return;
  }
  std::size_t columns = 0, rows = 0;
  const GridData g = Load(raster, columns, rows);
  cf::GridReport report;
  for (auto _ : state) {
    cf::Result<cf::GridApproximation> a = cf::approximate_grid(g.xs, g.ys, g.values, e);
    if (!a) {
      state.SkipWithError(a.error().message().c_str());
      return;
    }
    report = a->report;
  }
  double zfpError = 0.0;
  const double lerc = static_cast<double>(LercBytes(g.values, columns, rows, e));
  state.counters["nodes"] = static_cast<double>(report.nodes);
  state.counters["bytes"] = static_cast<double>(report.stored_bytes);
  state.counters["max_error"] = report.max_error;
  state.counters["within"] = report.within_tolerance ? 1 : 0;
  state.counters["lerc_bytes"] = lerc;
  state.counters["zfp_bytes"] = static_cast<double>(ZfpBytes(g.values, columns, rows, e, zfpError));
  state.counters["zfp_max_error"] = zfpError;
  state.counters["zlib_bytes"] = static_cast<double>(ZlibBytes(g.values));
  state.counters["bytes_per_lerc"] = lerc > 0 ? static_cast<double>(report.stored_bytes) / lerc : 0.0;
}

// The heap bytes of a tree's nodes as the allocator holds them: each block's usable size and its
// 8-byte header.
template <class Node>
std::size_t NodeBytes(const Node* node) {
  if (node == nullptr) return 0;
  std::size_t bytes = malloc_usable_size(const_cast<Node*>(node)) + sizeof(std::size_t);
  lum_slots::ForEachChild(*node, [&](const auto* child) { bytes += NodeBytes(child); });
  return bytes;
}

std::size_t TreeBytes(const LUMCompactFunctionImp& root) {
  std::size_t bytes = 0;
  lum_slots::ForEachRootSlot(root, [&](const auto* node) { bytes += NodeBytes(node); });
  return bytes;
}

// 4096 x 4096 samples: the elevation raster mirrored across its edges until it fills the square, so
// that the roughness is real data's; the peak resident memory is reported beside the raster's own
// bytes as doubles and the tree's.
void FitLarge(benchmark::State& state) {
  const Raster& dem = kRasters[0];
  if (!std::filesystem::exists(kSamples + dem.file)) {
    state.SkipWithError("python-matplotlib-data is not installed");
    return;
  }
  std::size_t columns = 0, rows = 0;
  const GridData small = Load(dem, columns, rows);
  const std::size_t n = 4096;
  const auto mirror = [](std::size_t k, std::size_t size) {
    const std::size_t period = 2 * (size - 1), m = k % period;
    return m < size ? m : period - m;
  };
  std::vector<double> values(n * n);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i)
      values[j * n + i] = small.values[mirror(j, rows) * columns + mirror(i, columns)];
  const std::vector<double> axis = cf::even_axis(0.0, static_cast<double>(n - 1), n);
  const double e = static_cast<double>(state.range(0));
  cf::GridReport report;
  std::size_t treeBytes = 0;
  for (auto _ : state) {
    cf::Result<cf::GridApproximation> a = cf::approximate_grid(axis, axis, values, e);
    if (!a) {
      state.SkipWithError(a.error().message().c_str());
      return;
    }
    report = a->report;
    treeBytes = TreeBytes(a->function.root());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["nodes"] = static_cast<double>(report.nodes);
  state.counters["bytes"] = static_cast<double>(report.stored_bytes);
  state.counters["max_error"] = report.max_error;
  state.counters["within"] = report.within_tolerance ? 1 : 0;
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["raster_mib"] = static_cast<double>(values.size() * sizeof(double)) / (1024.0 * 1024.0);
  state.counters["tree_mib"] = static_cast<double>(treeBytes) / (1024.0 * 1024.0);
}

const bool kRegistered = [] {
  for (const Raster& raster : kRasters)
    for (double e : kMaxErrors)
      benchmark::RegisterBenchmark(
          (std::string("Fit/") + raster.name + "/max_error:" + std::to_string(static_cast<int>(e))).c_str(),
          [&raster, e](benchmark::State& state) { FitRaster(state, raster, e); })
          ->Unit(benchmark::kMillisecond);
  // At max error 5 the tree has 11.5 million nodes and the run takes 1.1 GiB and about a minute:
  // scripts/test.sh's short run leaves it out.
  benchmark::RegisterBenchmark("Fit/mirrored_dem_4096x4096", FitLarge)
      ->Arg(20)
      ->Arg(5)
      ->Unit(benchmark::kSecond)
      ->Iterations(1);
  return true;
}();

}  // namespace
