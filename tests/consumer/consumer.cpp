// Uses the installed headers and libraries: a constant compact function evaluated through the
// function object, stored in a bit file and read back, the module's exported marks, the package
// version, the facade's round trip through the compact format and its compiled form.
#include <cstdio>
#include <memory>
#include <string>

#include "CompactFunctionVersion.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "cf/Compiled.h"
#include "cf/Function.h"

int main(int argc, char** argv) {
  const std::string path = std::string(argc > 1 ? argv[1] : ".") + "/consumer.cfb";
  auto* root = new LUMCompactFunctionImp(0.0, 1.0, 0.0, 1.0, 0.5);
  const double one[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
  root->SetSouthWest(new LUMCompactFunctionImpNode(one));
  root->SetSouthEast(new LUMCompactFunctionImpNode(one));
  root->SetNorthWest(new LUMCompactFunctionImpNode(one));
  root->SetNorthEast(new LUMCompactFunctionImpNode(one));
  LUMCompactFunction f(root);
  auto copy = std::make_unique<LUMCompactFunctionImp>(*root);
  copy->RefreshIntervalBounds();
  const cf::Result<cf::Function> g = cf::adopt(std::move(copy));
  const cf::Result<cf::Function> h = g ? cf::from_bytes(g->to_bytes(cf::Format::compact).value()) : g;
  const cf::Result<cf::CompiledFunction> compiled = h ? cf::compile(*h) : cf::Result<cf::CompiledFunction>(h.error());

  LUMCompactFunctionImp stored;
  const int written = LUMCompactWriteBitFile(*root, path);
  const int read = written == 0 ? LUMCompactReadBitFile(path, stored) : written;
  const double value = f.Eval(0.25, 0.75);
  if (read != 0 || value != 1.0 || stored.Eval(0.25, 0.75) != 1.0 || LUMKEPLibrary != 1 ||
      LUMCompactFunctionModule() != 1 || COMPACTFUNCTION_VERSION_MAJOR != 1 || !h || (*h)(0.25, 0.75) != 1.0 ||
      !compiled || (*compiled)(0.25, 0.75) != 1.0 || compiled->integrate() != 1.0) {
    std::fprintf(stderr, "consumer: unexpected results (value %.17g, file: %s, facade: %s)\n", value,
                 LUMCompactBitFileMessage(read), h ? "ok" : h.error().message().c_str());
    return 1;
  }
  std::printf("consumer: installed package works\n");
  return 0;
}
