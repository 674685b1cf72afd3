// Builds the compact function f(x, y) = x * y on [0, 2] x [0, 1] by hand and evaluates it.
// A bilinear function is reproduced exactly by the four corner terms: each corner carries the value,
// the slopes scaled by the node's half-extents (the whole width and height) and the twist.
#include <cstdio>

#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "LUMMathInterval.h"

int main() {
  const double width = 2.0, height = 1.0;
  auto* root = new LUMCompactFunctionImp(0.0, width, 0.0, height, 1e-6);
  // Coefficients [value, x-slope * W], [y-slope * H, twist * W * H] of f = x * y at each corner.
  auto corner = [&](double x, double y) {
    const double c[2][2] = {{x * y, y * width}, {x * height, width * height}};
    return new LUMCompactFunctionImpNode(c);
  };
  root->SetSouthWest(corner(0.0, 0.0));
  root->SetSouthEast(corner(width, 0.0));
  root->SetNorthWest(corner(0.0, height));
  root->SetNorthEast(corner(width, height));
  root->RefreshIntervalBounds();

  LUMCompactFunction f(root);  // shares the root; it is freed with the last function object
  std::printf("f(1.5, 0.5)      = %.17g\n", f.Eval(1.5, 0.5));
  std::printf("df/dx(1.5, 0.5)  = %.17g\n", f.EvalFirstDerivX(1.5, 0.5));
  std::printf("d2f/dxdy         = %.17g\n", f.EvalSecondDerivXY(1.5, 0.5));
  const LUMMathInterval box = f.Eval(LUMMathInterval(1.0, 2.0), LUMMathInterval(0.0, 0.5));
  std::printf("f over [1,2]x[0,0.5] within [%.17g, %.17g]\n", box._Low, box._High);
  return 0;
}
