// Reads arbitrary bytes as a compact function bit file. A refusal is fine; a function that is read
// must be usable: it is evaluated at points and over a box, and written again to the very bytes read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LUMCompactBitFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMMathInterval.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LUMCompactFunctionImp function;
  if (LUMCompactLoadBitContainer(data, size, function) != 0) return 0;
  if (function.IsValid() != 1) std::abort();

  double xMin, xMax, yMin, yMax, quantum;
  function.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  const double x = 0.5 * xMin + 0.5 * xMax;
  const double y = 0.5 * yMin + 0.5 * yMax;
  double value = 0.0, dX = 0.0, dY = 0.0, dX2 = 0.0, dXY = 0.0, dY2 = 0.0;
  function.Eval(x, y, 7, &value, &dX, &dY, &dX2, &dXY, &dY2);
  (void)function.EvalThirdDerivX2Y(xMin, yMax);
  const LUMMathInterval boxX(xMin, x);
  const LUMMathInterval boxY(y, yMax);
  LUMMathInterval bound, boundX, boundY, boundX2, boundXY, boundY2;
  function.Eval(boxX, boxY, 0x70, &bound, &boundX, &boundY, &boundX2, &boundXY, &boundY2);

  // Readers refuse what no writer writes, so what was read writes back as it was.
  LUMCompactMemoryStreamBits stream;
  if (function.Stream(stream) != 0) std::abort();
  const std::vector<unsigned char> written = LUMCompactEncodeBitContainer(stream);
  if (written.size() != size || !std::equal(written.begin(), written.end(), data)) std::abort();
  return 0;
}
