/*
 * Turns roots into file images and back through the codec, passing its failures on as cf errors
 * with their detail. A domain is tested by building a root on it and asking whether that is valid.
 */
#include "StoredForms.h"

#include "StoredFunctionCodec.h"

namespace cf {

bool UsableDomain(const Rect& rect, double quantum) {
  return LUMCompactFunctionImp(rect.xmin, rect.xmax, rect.ymin, rect.ymax, quantum).IsValid() == 1;
}

Result<std::vector<unsigned char>> EncodeRoot(const LUMCompactFunctionImp& root, Format format) {
  StoredImage image;
  const CodecResult encoded = encode_function(root, format, image);
  if (!encoded.ok()) return {encoded.error, encoded.detail};
  return std::move(image.bytes);
}

Result<OwnedRoot> DecodeRoot(const unsigned char* data, std::size_t size) {
  OwnedRoot root;
  const CodecResult decoded = decode_function(data, size, root);
  if (!decoded.ok()) return {decoded.error, decoded.detail};
  return root;
}

}  // namespace cf
