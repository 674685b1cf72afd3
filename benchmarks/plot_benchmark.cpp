// Pictures of compact functions, drawn and encoded in memory (no file is written): the nodes picture
// of a tree of about ten thousand nodes, and the error map of the same function on a 1000 x 1000
// grid, sampling f and g included. Time is per picture, wall-clock where g is sampled on threads.
#include <benchmark/benchmark.h>

#include "ExpressionFunction.h"
#include "LUMCompactFunctionImp.h"
#include "MapPictures.h"
#include "NodesPicture.h"
#include "PictureFile.h"
#include "Sampling.h"
#include "SymbolicDerivatives.h"
#include "cf/Function.h"

namespace {

// A steep ring: the tree refines along a circle, to 10846 nodes at this tolerance.
const char* const ring = "tanh(40*(x^2 + y^2 - 0.3))";
constexpr double ringTolerance = 2e-6;
// The page of a 900 x 700 pixel PNG at the default dpi.
cf::plot::Page ThePage() {
  cf::plot::Page page;
  cf::plot::SetPageSize(page, "900x700", cf::plot::Format::png);
  return page;
}
const cf::plot::Page size = ThePage();

struct Ring {
  cf::ExpressionFunction f{cf::DeriveAll(ring)};
  cf::Function g = cf::approximate(f, {-1.0, 1.0, 0.0, 1.0}, ringTolerance).value();
};

const Ring& TheRing() {
  static const Ring built;
  return built;
}

cf::plot::Format FormatOf(const benchmark::State& state) { return cf::plot::Format(state.range(0)); }

void BM_NodesPicture(benchmark::State& state) {
  const LUMCompactFunctionImp& root = TheRing().g.root();
  for (auto _ : state) {
    const cf::plot::NodesPicture picture = cf::plot::NodesOf(root);
    benchmark::DoNotOptimize(
        cf::plot::RenderPicture(FormatOf(state), size, [&](cairo_t* cr) { cf::plot::DrawNodes(cr, size, picture); }));
  }
  state.counters["nodes"] = double(cf::plot::PlaceNodes(root).size());
}
BENCHMARK(BM_NodesPicture)->ArgName("png0_svg1_pdf2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ErrorMap(benchmark::State& state) {
  const Ring& r = TheRing();
  const int n = int(state.range(0));
  for (auto _ : state) {
    cf::plot::ErrorPicture picture;
    picture.errors = cf::plot::SampleErrors(
        r.f, &LUMMathFunctionXY::Eval, cf::plot::SampleCompact(r.g.root(), n, cf::Derivative::value, "g"), "|f - g|");
    picture.worst = cf::plot::Largest(picture.errors);
    picture.tolerance = ringTolerance;
    picture.caption = "|f - g|";
    benchmark::DoNotOptimize(cf::plot::RenderPicture(cf::plot::Format::png, size,
                                                     [&](cairo_t* cr) { cf::plot::DrawErrorMap(cr, size, picture); }));
  }
  state.counters["points"] = double(n) * n;
}
BENCHMARK(BM_ErrorMap)->ArgName("grid")->Arg(200)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The parts of a 1000 x 1000 error map: g grid-wise by its flat form in bands on threads, f point by
// point, and the drawing with PNG encoding.
void BM_ErrorMapSampleG(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(cf::plot::SampleCompact(TheRing().g.root(), 1000, cf::Derivative::value, "g"));
  }
}
BENCHMARK(BM_ErrorMapSampleG)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ErrorMapSampleF(benchmark::State& state) {
  const cf::plot::Grid g = cf::plot::SampleCompact(TheRing().g.root(), 1000, cf::Derivative::value, "g");
  for (auto _ : state)
    benchmark::DoNotOptimize(cf::plot::SampleErrors(TheRing().f, &LUMMathFunctionXY::Eval, g, "|f - g|"));
}
BENCHMARK(BM_ErrorMapSampleF)->Unit(benchmark::kMillisecond);

void BM_ErrorMapDraw(benchmark::State& state) {
  const Ring& r = TheRing();
  cf::plot::ErrorPicture picture;
  picture.errors = cf::plot::SampleErrors(
      r.f, &LUMMathFunctionXY::Eval, cf::plot::SampleCompact(r.g.root(), 1000, cf::Derivative::value, "g"), "|f - g|");
  picture.worst = cf::plot::Largest(picture.errors);
  picture.tolerance = ringTolerance;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cf::plot::RenderPicture(cf::plot::Format::png, size,
                                                     [&](cairo_t* cr) { cf::plot::DrawErrorMap(cr, size, picture); }));
  }
}
BENCHMARK(BM_ErrorMapDraw)->Unit(benchmark::kMillisecond);

}  // namespace
