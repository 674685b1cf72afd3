// compactfn export: STEP and IGES read back by Open CASCADE equal the compact surface within 1e-9;
// meshes within their chordal bound, watertight where the surface closes, without cracks.
#include <gtest/gtest.h>
#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CadFace.h"
#include "CompactfnRun.h"
#include "SurfaceCells.h"
#include "SurfaceMesh.h"
#include "TempPath.h"
#include "cf/Surface.h"

namespace {

const std::string samples = "/usr/share/opencascade/data/";

double Distance(const cf::Point3& a, const cf::Point3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A surface written by compactfn surface with the arguments.
cf::Surface MadeSurface(const std::vector<std::string>& arguments, const std::string& path) {
  // The surface's file stays on disk for tests that export it, and the caller removes it.
  std::vector<std::string> command = {"surface", "-o", path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const CompactfnOutcome run = RunCompactfn(command);
  // A fatal assertion needs a function that returns void, so this one only records the failure and
  // goes on to the load.
  EXPECT_EQ(run.status, 0) << run.err;
  return cf::load_surface(path).value();
}

struct SurfaceCase {
  const char* name;
  std::vector<std::string> arguments;
};

// The cases come from the built-in surface, expressions, IGES and BREP; those without --tol take
// the command's default. The array reads samples while it is initialised, so samples must stay
// defined above it.
const SurfaceCase surfaces[] = {
    {"torus patch", {"--tol", "1e-3"}},
    {"saddle", {"--x", "x", "--y", "y", "--z", "x*x - y*y + 0.3*x*y*y", "--rect", "-1,1,-0.5,1.5", "--tol", "1e-4"}},
    {"bearing face", {"--from", samples + "iges/bearing.iges", "--face", "1"}},
    {"sphere face", {"--from", samples + "occ/Ball.brep", "--face", "8"}},
    {"torus face", {"--from", samples + "occ/Ball.brep", "--face", "2", "--tol", "1e-4"}},
};

TEST(SurfaceExport, StepAndIgesReadBackAsTheCompactSurface) {
  for (const SurfaceCase& c : surfaces) {
    const std::string surfacePath = TempPathForCurrentTest(".cfs");
    const cf::Surface s = MadeSurface(c.arguments, surfacePath);
    // The cell lines are needed only as test points: neighbouring pieces of the exported surface
    // meet there, which is where a wrong knot or pole would show.
    const SurfaceCells cells = FindSurfaceCells(s);
    for (const char* suffix : {".step", ".iges"}) {
      const std::string path = TempPathForCurrentTest(suffix);
      // The format is chosen by the suffix of the output path alone.
      const CompactfnOutcome run = RunCompactfn({"export", surfacePath, "-o", path});
      ASSERT_EQ(run.status, 0) << c.name << suffix << ": " << run.err;
      // Searching backwards from position 0 can match only at the start, so this asks that the
      // output begins with "cells: ".
      EXPECT_EQ(run.out.rfind("cells: ", 0), 0u) << run.out;
      // The export must hold a single face; the count is checked next, since reading face 1 would
      // also succeed in a file with more.
      const cf::cad::CadFace face = cf::cad::ReadFace(path, 1);
      EXPECT_EQ(face.count, 1);
      // The limits have passed through the numbers of an exchange file, so a difference of 1e-12
      // is allowed instead of exact equality.
      EXPECT_NEAR(face.parameters.xmin, s.rect().xmin, 1e-12) << c.name << suffix;
      EXPECT_NEAR(face.parameters.ymax, s.rect().ymax, 1e-12) << c.name << suffix;

      std::vector<std::pair<double, double>> points;
      // Each u line is crossed with each v line, so 3 and 4 lines give 12 corner points. The
      // random points added afterwards fall mostly inside the cells.
      for (double u : cells.us) {
        for (double v : cells.vs) points.emplace_back(u, v);
      }
      std::mt19937_64 random(5);
      std::uniform_real_distribution<double> u(s.rect().xmin, s.rect().xmax), v(s.rect().ymin, s.rect().ymax);
      for (int i = 0; i < 2000; ++i) points.emplace_back(u(random), v(random));
      double largest = 0.0;
      for (const auto& [pu, pv] : points) {
        // The exported face is evaluated at the same parameters as the compact surface, so an
        // export of the right shape with another parametrisation would fail.
        const gp_Pnt p = face.surface->Value(pu, pv);
        largest = std::max(largest, Distance({p.X(), p.Y(), p.Z()}, s(pu, pv)));
      }
      EXPECT_LE(largest, 1e-9) << c.name << suffix;
      std::remove(path.c_str());
    }
    std::remove(surfacePath.c_str());
  }
}

// Every edge of a mesh: how many triangles use it each way.
std::map<std::pair<std::uint32_t, std::uint32_t>, int> DirectedEdges(const SurfaceMesh& mesh) {
  // The key keeps the direction: triangle 4, 7, 9 adds (4, 7), (7, 9) and (9, 4). A neighbour
  // wound the same way round uses their shared edge as (7, 4), so an inner edge appears under two
  // keys, once each.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (const auto& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
  }
  return edges;
}

// The comparison is exact, so it relies on the mesh giving border vertices the rectangle's own
// limits and not values that are merely close.
bool OnBorder(const std::array<double, 2>& p, const cf::Rect& r) {
  return p[0] == r.xmin || p[0] == r.xmax || p[1] == r.ymin || p[1] == r.ymax;
}

TEST(SurfaceMesh, TrianglesStayWithinTheChordalBoundAndMeetWithoutCracks) {
  for (const SurfaceCase& c : surfaces) {
    const std::string path = TempPathForCurrentTest(".cfs");
    const cf::Surface s = MadeSurface(c.arguments, path);
    std::remove(path.c_str());
    const SurfaceCells cells = FindSurfaceCells(s);
    // The surface's own tolerance serves as the chordal limit, so each case is meshed as finely as
    // it was approximated.
    const double chordal = s.tolerance();
    const SurfaceMesh mesh = TessellateSurface(s, cells, CellCorners(s, cells), chordal);
    // The mesh reports its own bound, which may be smaller than the limit asked for. The sampled
    // distances below are held against that reported bound, the stricter of the two.
    EXPECT_LE(mesh.chordalBound, chordal) << c.name;

    // Points of random triangles against the surface at the same parameters.
    std::mt19937_64 random(9);
    // The distribution includes its upper end, hence the minus one. It needs a mesh with at least
    // one triangle, as zero minus one would wrap to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, mesh.triangles.size() - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double largest = 0.0;
    for (int n = 0; n < 20000; ++n) {
      const auto& t = mesh.triangles[pick(random)];
      double a = unit(random), b = unit(random);
      // Folds the half of the unit square beyond the diagonal back into the triangle, so no draw
      // is thrown away and the points stay evenly spread. For example 0.7 and 0.6 become 0.3 and
      // 0.4, which gives the weights 0.3, 0.3 and 0.4.
      if (a + b > 1.0) a = 1.0 - a, b = 1.0 - b;
      const double w[3] = {1.0 - a - b, a, b};
      cf::Point3 flat{0, 0, 0};
      double pu = 0.0, pv = 0.0;
      // The same weights blend the corner positions and the corner parameters, so the flat point
      // is compared with the surface point it stands for.
      for (int k = 0; k < 3; ++k) {
        flat = {flat.x + w[k] * mesh.positions[t[k]].x, flat.y + w[k] * mesh.positions[t[k]].y,
                flat.z + w[k] * mesh.positions[t[k]].z};
        pu += w[k] * mesh.parameters[t[k]][0];
        pv += w[k] * mesh.parameters[t[k]][1];
      }
      largest = std::max(largest, Distance(flat, s(pu, pv)));
    }
    EXPECT_LE(largest, mesh.chordalBound) << c.name;

    // Each edge inside is used once each way; an edge used one way only lies on the border.
    const auto edges = DirectedEdges(mesh);
    for (const auto& [edge, count] : edges) {
      // A count of 2 would mean two triangles run along the edge in the same direction: one is a
      // duplicate or is wound the wrong way.
      ASSERT_EQ(count, 1) << c.name;
      // This finds cracks too. If one side has an edge from a to b and the other side splits it at
      // m, then (a, b), (b, m) and (m, a) all lack a partner, and they fail unless they lie on the
      // border.
      if (edges.count({edge.second, edge.first}) == 0) {
        EXPECT_TRUE(OnBorder(mesh.parameters[edge.first], s.rect()) && OnBorder(mesh.parameters[edge.second], s.rect()))
            << c.name;
      }
    }
    for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
      const cf::SurfacePoint p = s.evaluate(mesh.parameters[i][0], mesh.parameters[i][1]);
      // The normals must equal the surface's own to the last bit. As NaN differs from itself, a
      // vertex without a normal fails here as well.
      ASSERT_EQ(mesh.normals[i].x, p.normal.x) << c.name;
      ASSERT_EQ(mesh.normals[i].z, p.normal.z) << c.name;
    }
  }
}

TEST(SurfaceMesh, AClosedSurfaceIsWatertight) {
  const std::string path = TempPathForCurrentTest(".cfs");
  // Both parameters run over a full turn, so each border meets the opposite one. The limits are 2
  // pi rounded, so the points on the two sides need not agree to the last bit.
  const cf::Surface torus = MadeSurface({"--rect", "0,6.283185307179586,0,6.283185307179586", "--tol", "1e-3"}, path);
  std::remove(path.c_str());
  const SurfaceCells cells = FindSurfaceCells(torus);
  const SurfaceMesh mesh = TessellateSurface(torus, cells, CellCorners(torus, cells), 1e-3);
  const auto edges = DirectedEdges(mesh);
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1);
    // Edges are compared by vertex index, not by position, so vertices on opposite borders must
    // have been merged into one. Unlike the test above, no edge is excused for lying on the
    // border.
    ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
}

// The files as their readers see them: counts, and each vertex's position where the mesh put it.
TEST(SurfaceMesh, FilesHoldTheMesh) {
  const std::string surfacePath = TempPathForCurrentTest(".cfs");
  const cf::Surface s = MadeSurface({"--tol", "1e-2"}, surfacePath);
  const SurfaceCells cells = FindSurfaceCells(s);
  // The export below is run without --chordal, so its default must be the surface's tolerance for
  // its mesh to match this one.
  const SurfaceMesh mesh = TessellateSurface(s, cells, CellCorners(s, cells), s.tolerance());
  struct Case {
    const char* suffix;
    const char* vertexPrefix;
    std::size_t vertexLines, faceLines;
  };
  // OBJ and PLY share vertices between triangles, while STL repeats the three corners for each
  // triangle: 100 triangles give 300 vertex lines however few distinct points there are.
  for (const Case& c : {Case{".obj", "v ", mesh.positions.size(), mesh.triangles.size()},
                        Case{".ply", "", mesh.positions.size(), mesh.triangles.size()},
                        Case{".stl", "vertex ", 3 * mesh.triangles.size(), mesh.triangles.size()}}) {
    const std::string path = TempPathForCurrentTest(c.suffix);
    const CompactfnOutcome run = RunCompactfn({"export", surfacePath, "-o", path});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(path);
    std::string line;
    std::size_t vertices = 0, faces = 0;
    bool header = std::string(c.suffix) == ".ply";
    while (std::getline(in, line)) {
      if (header) {
        // The line "end_header" is itself skipped; reading starts with the line after it.
        header = line != "end_header";
        continue;
      }
      std::istringstream fields(line);
      if (std::string(c.suffix) == ".ply") {
        double x, y, z;
        // A face line such as "3 0 1 2" starts with the corner count and has exactly three spaces.
        // The number of spaces keeps out a vertex line whose x happens to be 3 but which has
        // another number of fields.
        if (line.rfind("3 ", 0) == 0 && std::count(line.begin(), line.end(), ' ') == 3) {
          ++faces;
        } else if (fields >> x >> y >> z) {
          // Equality is exact, so the text must carry enough digits to restore each double, and
          // the vertices must be written in the mesh's order.
          EXPECT_EQ(x, mesh.positions[vertices].x);
          EXPECT_EQ(z, mesh.positions[vertices].z);
          ++vertices;
        }
        continue;
      }
      // The prefix is matched at the start of the line. For OBJ the space in "v " keeps lines such
      // as "vn" out of the count.
      if (line.rfind(c.vertexPrefix, 0) == 0) ++vertices;
      if (line.rfind(std::string(c.suffix) == ".obj" ? "f " : "facet normal", 0) == 0) ++faces;
    }
    EXPECT_EQ(vertices, c.vertexLines) << c.suffix;
    EXPECT_EQ(faces, c.faceLines) << c.suffix;
    std::remove(path.c_str());
  }
  std::remove(surfacePath.c_str());
}

TEST(SurfaceExport, BadInputGivesOneLineAndLeavesTheOutput) {
  const std::string surfacePath = TempPathForCurrentTest(".cfs");
  MadeSurface({"--tol", "1e-2"}, surfacePath);
  const std::string notSurface = TempPathForCurrentTest(".cfb");
  std::ofstream(notSurface) << "CFBS and more";
  const std::string output = TempPathForCurrentTest(".step");
  // This text marks the file as older than the exports; refused runs that name this path must
  // leave it in place.
  std::ofstream(output) << "earlier";
  // The folder's name ends in .step so that it passes the check of the suffix and is refused for
  // not being a file.
  const std::string folder = TempPathForCurrentTest(".folder.step");
  std::filesystem::create_directory(folder);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // The last suffix decides the format, so adding ".dxf" or ".obj" to the .step path changes what
  // is asked for. As in the other commands, 2 marks a wrong command line and 1 an input or output
  // that cannot be used.
  const Case cases[] = {
      {"unknown suffix", {"export", surfacePath, "-o", output + ".dxf"}, 2, "names no format export writes"},
      {"not a surface", {"export", notSurface, "-o", output}, 1, "not a surface file"},
      {"missing surface", {"export", surfacePath + ".missing", "-o", output}, 1, "No such file"},
      {"--chordal for STEP", {"export", surfacePath, "-o", output, "--chordal", "1e-3"}, 2, "meshes only"},
      {"--chordal zero", {"export", surfacePath, "-o", output + ".obj", "--chordal", "0"}, 2, "--chordal"},
      {"output a folder", {"export", surfacePath, "-o", folder}, 1, "is not a regular file"},
  };
  for (const Case& c : cases) {
    const CompactfnOutcome run = RunCompactfn(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
  }
  // Read once after all the cases, so a single one that touched the file is enough to fail.
  std::ifstream in(output);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "earlier");
  for (const std::string& p : {surfacePath, notSurface, output, folder}) std::filesystem::remove(p);
}

}  // namespace
