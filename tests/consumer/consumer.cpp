// Uses the installed headers and libraries: a constant compact function evaluated through the
// function object, and the module's exported marks.
#include <cstdio>

#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"

int main() {
  auto* root = new LUMCompactFunctionImp(0.0, 1.0, 0.0, 1.0, 0.5);
  const double one[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
  root->SetSouthWest(new LUMCompactFunctionImpNode(one));
  root->SetSouthEast(new LUMCompactFunctionImpNode(one));
  root->SetNorthWest(new LUMCompactFunctionImpNode(one));
  root->SetNorthEast(new LUMCompactFunctionImpNode(one));
  LUMCompactFunction f(root);
  const double value = f.Eval(0.25, 0.75);
  if (value != 1.0 || LUMKEPLibrary != 1 || LUMCompactFunctionModule() != 1) {
    std::fprintf(stderr, "consumer: unexpected results (value %.17g)\n", value);
    return 1;
  }
  std::printf("consumer: installed package works\n");
  return 0;
}
