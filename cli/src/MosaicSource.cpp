/*
 * Recognises a mosaic index by its first eight bytes and opens it as a host function, with the
 * description and rectangle its users need. OpenMosaic loads the mosaic and wraps it in an adapter
 * that passes each output asked for to the mosaic's one evaluator.
 */
#include "MosaicSource.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "OutputFunction.h"
#include "UsageError.h"
#include "cf/Mosaic.h"

namespace {

class MosaicFunction final : public OutputFunction {
 public:
  explicit MosaicFunction(cf::Mosaic mosaic) : mosaic_(std::move(mosaic)) {}

 private:
  double At(double x, double y, cf::Derivative which) const override { return mosaic_.evaluate(x, y, which); }

  cf::Mosaic mosaic_;
};

}  // namespace

bool IsMosaicIndex(const std::string& path) {
  // Pipes, FIFOs and devices are read once, by the stored function's reader.
  std::error_code failure;
  // The error code makes a missing or unreachable path answer false instead of throwing.
  if (!std::filesystem::is_regular_file(path, failure)) return false;
  std::ifstream in(path, std::ios::binary);
  char tag[8] = {};
  // A file shorter than the tag fails the read and is no index.
  return in.read(tag, sizeof tag) && std::memcmp(tag, "CFMOSAIC", sizeof tag) == 0;
}

SourcedFunction OpenMosaic(const std::string& path) {
  cf::Result<cf::Mosaic> mosaic = cf::load_mosaic(path);
  if (!mosaic) throw DataError("cannot read " + path + ": " + mosaic.message());
  SourcedFunction result;
  result.function = std::make_unique<MosaicFunction>(mosaic->with_outside(cf::Outside::extrapolate));
  nlohmann::ordered_json& description = *result.description;
  description["kind"] = "file";
  description["path"] = path;
  description["format"] = "mosaic";
  result.rectangle = mosaic->rect();
  return result;
}
