#include "StoredForms.h"

#include <iterator>

#include "CompactFileIO.h"
#include "StoredFunctionCodec.h"

namespace cf {
namespace {

// The facade's code of each codec_errc, in the order of its enumerators.
constexpr errc facadeCodes[] = {
    errc::success,       errc::out_of_memory,       errc::unstorable,     errc::unknown_format,
    errc::unsupported_version, errc::bad_container, errc::truncated,      errc::trailing_data,
    errc::bad_domain,    errc::tree_too_deep,       errc::needs_previous, errc::corrupt_data,
};
static_assert(std::size(facadeCodes) == static_cast<std::size_t>(codec_errc::corrupt_data) + 1,
              "one facade code for each codec_errc");

std::error_code FacadeError(codec_errc code) { return facadeCodes[static_cast<std::size_t>(code)]; }

}  // namespace

std::error_code FileError(std::error_code failure) {
  if (failure == file_errc::not_regular_file) return errc::not_regular_file;
  return failure;
}

bool UsableDomain(const Rect& rect, double quantum) {
  return LUMCompactFunctionImp(rect.xmin, rect.xmax, rect.ymin, rect.ymax, quantum).IsValid() == 1;
}

Result<std::vector<unsigned char>> EncodeRoot(const LUMCompactFunctionImp& root, Format format) {
  StoredImage image;
  const CodecStatus status = encode_function(root, format, image);
  if (!status.ok()) return FacadeError(status.code);
  return std::move(image.bytes);
}

Result<OwnedRoot> DecodeRoot(const unsigned char* data, std::size_t size) {
  OwnedRoot root;
  const CodecStatus status = decode_function(data, size, root);
  if (!status.ok()) return FacadeError(status.code);
  return root;
}

}  // namespace cf
