// cf::Surface against Open CASCADE's own evaluation of the same CAD face: the point (D0 against three
// compact evaluations, one at a time and as a one-thread batch) and the point with first and second
// derivatives (D2 against the three jets with the normal and curvatures). The faces are of the
// occt-misc sample models, approximated at 1e-3 in 3-D distance.
#include <benchmark/benchmark.h>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CadFace.h"
#include "cf/Surface.h"

namespace {

// One row per measured face. The file is relative to the Open CASCADE data directory that Face
// prepends, and the face number counts from 1, as ReadFace requires.
struct FaceCase {
  const char* name;
  const char* file;
  int face;
};

const FaceCase faces[] = {
    {"cylinder", "occ/Ball.brep", 1},
    {"torus", "occ/Ball.brep", 2},
    {"bspline (Ball 11)", "occ/Ball.brep", 11},
    {"bspline (bearing 1)", "iges/bearing.iges", 1},
};

constexpr std::size_t pointCount = 4096;

// What the benchmarks of one face share. us and vs are parallel arrays: point k is (us[k], vs[k]),
// and both hold pointCount entries.
struct Prepared {
  cf::cad::CadFace face;
  cf::Surface surface;
  std::vector<double> us, vs;
};

// Reads and approximates face i on the first request and returns the cached result afterwards, so
// this cost stays outside the timed loops. The reference remains valid while other faces are
// added, because inserting into a std::map does not move its elements.
const Prepared& Face(std::size_t i) {
  static std::map<std::size_t, Prepared> prepared;
  auto found = prepared.find(i);
  if (found != prepared.end()) return found->second;
  cf::cad::CadFace face = cf::cad::ReadFace(std::string("/usr/share/opencascade/data/") + faces[i].file, faces[i].face);
  // x, y and z are approximated as three functions of (u, v) over the face's own parameter
  // rectangle, so both sides are evaluated at the same parameters.
  const cf::cad::SurfaceCoordinates coordinates(face.surface);
  cf::Surface s = cf::approximate_surface(coordinates.x, coordinates.y, coordinates.z, face.parameters, 1e-3).value();
  // The fixed seed makes every run draw the same points, and the cache gives all benchmarks of a
  // face the same ones. That keeps their times comparable.
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> u(face.parameters.xmin, face.parameters.xmax),
      v(face.parameters.ymin, face.parameters.ymax);
  Prepared p{face, s, {}, {}};
  for (std::size_t k = 0; k < pointCount; ++k) {
    p.us.push_back(u(random));
    p.vs.push_back(v(random));
  }
  return prepared.emplace(i, std::move(p)).first->second;
}

// Call this after the timed loop, when the iteration count is final. One iteration covers all 4096
// points, so 10 iterations count as 40960 items and the reported rate is per point.
void Label(benchmark::State& state, const Prepared& p) {
  state.SetLabel(std::string(faces[state.range(0)].name) + ", " + std::to_string(p.surface.node_count()) + " nodes");
  state.SetItemsProcessed(static_cast<long>(state.iterations() * pointCount));
}

void OcctPoint(benchmark::State& state) {
  const Prepared& p = Face(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // DoNotOptimize makes the result count as used; otherwise the compiler could drop evaluations
    // whose values nobody reads.
    for (std::size_t k = 0; k < pointCount; ++k) benchmark::DoNotOptimize(p.face.surface->Value(p.us[k], p.vs[k]));
  }
  Label(state, p);
}

void SurfacePoint(benchmark::State& state) {
  const Prepared& p = Face(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (std::size_t k = 0; k < pointCount; ++k) benchmark::DoNotOptimize(p.surface(p.us[k], p.vs[k]));
  }
  Label(state, p);
}

void SurfaceBatch(benchmark::State& state) {
  const Prepared& p = Face(static_cast<std::size_t>(state.range(0)));
  std::vector<cf::Point3> out(pointCount);
  for (auto _ : state) {
    p.surface.evaluate_points(p.us.data(), p.vs.data(), pointCount, out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  Label(state, p);
}

void OcctSecondDerivatives(benchmark::State& state) {
  const Prepared& p = Face(static_cast<std::size_t>(state.range(0)));
  gp_Pnt point;
  gp_Vec du, dv, duu, dvv, duv;
  for (auto _ : state) {
    for (std::size_t k = 0; k < pointCount; ++k) {
      p.face.surface->D2(p.us[k], p.vs[k], point, du, dv, duu, dvv, duv);
      benchmark::DoNotOptimize(duv);
    }
  }
  Label(state, p);
}

void SurfaceJets(benchmark::State& state) {
  const Prepared& p = Face(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (std::size_t k = 0; k < pointCount; ++k) benchmark::DoNotOptimize(p.surface.evaluate(p.us[k], p.vs[k]));
  }
  Label(state, p);
}

void AllFaces(benchmark::internal::Benchmark* b) {
  // Registers one run per row of faces, with arguments 0 to 3 for the present four. A new row is
  // picked up without a change here.
  for (long i = 0; i < static_cast<long>(std::size(faces)); ++i) b->Arg(i);
}

BENCHMARK(OcctPoint)->Apply(AllFaces);
BENCHMARK(SurfacePoint)->Apply(AllFaces);
BENCHMARK(SurfaceBatch)->Apply(AllFaces);
BENCHMARK(OcctSecondDerivatives)->Apply(AllFaces);
BENCHMARK(SurfaceJets)->Apply(AllFaces);

}  // namespace
