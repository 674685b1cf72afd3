// Reads arbitrary bytes as a surface file. A refusal is fine; a surface that is read must be usable:
// it is evaluated with its jets and curvatures, and written again to the very bytes read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cf/Surface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cf::Result<cf::Surface> read = cf::surface_from_bytes(data, size);
  if (!read) return 0;
  const cf::Rect r = read->rect();
  if (!r.contains(read->check().u, read->check().v)) std::abort();
  const double u = 0.5 * r.xmin + 0.5 * r.xmax, v = 0.5 * r.ymin + 0.5 * r.ymax;
  const cf::SurfacePoint p = read->evaluate(u, v);
  const cf::Point3 q = (*read)(r.xmax, r.ymin);
  (void)p;
  (void)q;

  // Readers refuse what no writer writes, so what was read writes back as it was.
  const cf::Result<std::vector<unsigned char>> written = read->to_bytes();
  if (!written || written->size() != size || !std::equal(written->begin(), written->end(), data)) std::abort();
  return 0;
}
