// Reads arbitrary bytes as a compact function. The first byte chooses whether the reader is given the
// previous function (bit 0); the rest are the stream's items. A function that reads as valid must
// write, read and write again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMMathStream.h"

namespace {

const LUMCompactFunctionImp& PreviousFunction() {
  static const LUMCompactFunctionImp previous(0.0, 1.0, 0.0, 2.0, 0.01);
  return previous;
}

std::vector<unsigned char> Written(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous) {
  LUMMathStream writer;
  root.StreamCompact(previous, writer);
  return writer.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const LUMCompactFunctionImp* previous = (data[0] & 1) != 0 ? &PreviousFunction() : nullptr;
  LUMMathStream reader(data + 1, size - 1);
  LUMCompactFunctionImp read;
  read.UnStreamCompact(previous, reader);
  if (!read.IsValid()) return 0;

  const std::vector<unsigned char> once = Written(read, previous);
  LUMMathStream again(once.data(), once.size());
  LUMCompactFunctionImp reread;
  reread.UnStreamCompact(previous, again);
  if (!reread.IsValid() || Written(reread, previous) != once) __builtin_trap();
  return 0;
}
