// Reads arbitrary bytes as the exact form of a function (the form Python's pickles carry). The reader
// accepts only what the writer gives: a function that is read writes back the very same bytes, and
// evaluates (finite coefficients may still overflow in a sum, so the values are not checked).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cf/Function.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cf::Result<cf::Function> read = cf::from_exact_bytes(data, size);
  if (!read) return 0;
  const cf::Result<std::vector<unsigned char>> written = read->to_exact_bytes();
  if (!written || written->size() != size || !std::equal(written->begin(), written->end(), data)) std::abort();
  const cf::Rect r = read->rect();
  volatile double sink = read->jet(r.xmin * 0.5 + r.xmax * 0.5, r.ymin * 0.5 + r.ymax * 0.5).dxxy;
  (void)sink;
  return 0;
}
