// The NumPy readers of approx --grid on arbitrary bytes, as a .npy and as a .npz: each either gives
// arrays whose values fill their shapes or refuses with a DataError, never more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NumpyArrays.h"
#include "UsageError.h"

namespace {

void CheckFilled(const NumpyArray& array) {
  std::size_t count = 1;
  for (std::size_t extent : array.shape) count *= extent;
  if (array.values.size() != count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    CheckFilled(ParseNpy(data, size, "input"));
  } catch (const DataError&) {
  }
  try {
    for (const auto& entry : ParseNpz(std::vector<unsigned char>(data, data + size), "input"))
      CheckFilled(entry.second);
  } catch (const DataError&) {
  }
  return 0;
}
