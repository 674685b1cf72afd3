// A program of a project compiled as C++14 that uses the facade: the targets it links carry C++17,
// which the headers need, so it builds. Reads the file the main consumer wrote.
#include <cstdio>
#include <string>

#include "cf/Function.h"

static_assert(__cplusplus >= 201703L, "the facade's targets raise the standard to C++17");

int main(int argc, char** argv) {
  const std::string path = std::string(argc > 1 ? argv[1] : ".") + "/consumer.cfb";
  const cf::Result<cf::Function> f = cf::load(path);
  if (!f || (*f)(0.25, 0.75) != 1.0) {
    std::fprintf(stderr, "consumer_cxx14: %s\n", f ? "unexpected value" : f.error().message().c_str());
    return 1;
  }
  std::printf("consumer_cxx14: the facade works from a C++14 project\n");
  return 0;
}
