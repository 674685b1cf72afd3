// compactfn surface: from expressions and from CAD faces (Open CASCADE's sample models), the surface
// file it writes, the dump of that surface, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CadFace.h"
#include "CompactfnRun.h"
#include "TempPath.h"
#include "cf/Surface.h"

namespace {

// The trailing slash matters: file names are appended as they stand, so "occ/Ball.brep" gives
// "/usr/share/opencascade/data/occ/Ball.brep". The tests that read a model need the sample data
// installed there.
const std::string samples = "/usr/share/opencascade/data/";

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The largest distance between the surface and the face at random parameter points.
double LargestDistanceFromFace(const cf::Surface& s, const cf::cad::CadFace& face) {
  // Both sides are evaluated at the same (u, v), so this measures the parametrisation as well as
  // the shape. The result is at least the distance to the nearest point of the face.
  const cf::cad::SurfaceCoordinates exact(face.surface);
  // The fixed seed repeats the same points on every run with one standard library, so a failure
  // can be reproduced.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> u(face.parameters.xmin, face.parameters.xmax),
      v(face.parameters.ymin, face.parameters.ymax);
  double largest = 0.0;
  for (int i = 0; i < 5000; ++i) {
    const double pu = u(random), pv = v(random);
    const cf::Point3 p = s(pu, pv);
    const double dx = p.x - exact.x.Eval(pu, pv), dy = p.y - exact.y.Eval(pu, pv), dz = p.z - exact.z.Eval(pu, pv);
    largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return largest;
}

// One sample face and what a run on it must say. The face number is the one given to --face and
// counts from 1; surfaceKind is looked for on standard output, and trimmed tells whether standard
// error must mention trimming.
struct FaceCase {
  const char* file;
  int face;
  const char* surfaceKind;
  bool trimmed;
};

class SurfaceFromCad : public ::testing::TestWithParam<FaceCase> {};

TEST_P(SurfaceFromCad, WritesASurfaceWithinTheToleranceOfTheFace) {
  const FaceCase& c = GetParam();
  const std::string path = TempPathForCurrentTest(".cfs");
  // The text goes to the command as it is. The limit 1e-3 in the distance check below is the same
  // number written again, so the two must change together.
  const std::string tolerance = "1e-3";
  const CompactfnOutcome run = RunCompactfn(
      {"surface", "--from", samples + c.file, "--face", std::to_string(c.face), "--tol", tolerance, "-o", path});
  // This has to stop the test: the steps below load the file that only a successful run is sure to
  // have written.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(c.surfaceKind), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("within the tolerance"), std::string::npos) << run.out;
  // Comparing two truth values checks both directions: a trimmed face without the warning fails,
  // and so does an untrimmed face with it.
  EXPECT_EQ(run.err.find("is trimmed") != std::string::npos, c.trimmed) << run.err;

  // The surface is read back from the file, so the distance below includes whatever writing and
  // reading do to it.
  const cf::Surface s = cf::load_surface(path).value();
  const cf::cad::CadFace face = cf::cad::ReadFace(samples + c.file, c.face);
  EXPECT_EQ(face.trimmed, c.trimmed);
  // The rectangle must come through with no rounding at all, hence exact equality. One lower limit
  // of u and one upper limit of v stand for the four.
  EXPECT_EQ(s.rect().xmin, face.parameters.xmin);
  EXPECT_EQ(s.rect().ymax, face.parameters.ymax);
  EXPECT_LE(LargestDistanceFromFace(s, face), 1e-3);
  EXPECT_NE(run.out.find("nodes: " + std::to_string(s.node_count())), std::string::npos) << run.out;
  std::remove(path.c_str());
}

// Ball.brep supplies four kinds of surface, among them the one trimmed face, a plane. The IGES
// model takes the other file format through the same checks.
INSTANTIATE_TEST_SUITE_P(SampleModels, SurfaceFromCad,
                         ::testing::Values(FaceCase{"occ/face1.brep", 1, "Geom_CylindricalSurface", false},
                                           FaceCase{"occ/Ball.brep", 2, "Geom_ToroidalSurface", false},
                                           FaceCase{"occ/Ball.brep", 3, "Geom_Plane", true},
                                           FaceCase{"occ/Ball.brep", 8, "Geom_SphericalSurface", false},
                                           FaceCase{"occ/Ball.brep", 11, "Geom_BSplineSurface", false},
                                           FaceCase{"iges/bearing.iges", 1, "Geom_BSplineSurface", false}));

TEST(SurfaceCommand, BadInputGivesOneLineAndNoFile) {
  // One output path serves all cases and is not removed between them, so a file written by one
  // case also fails the cases after it.
  const std::string path = TempPathForCurrentTest(".cfs");
  const std::string junk = TempPathForCurrentTest(".step");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(junk) << "not a STEP file\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // Status 1 goes with files and faces that cannot be used, status 2 with options that are wrong
  // in themselves or in combination. Ball.brep has 17 faces, so 18 and 0 try both sides of the
  // valid range.
  const Case cases[] = {
      {"unreadable STEP", {"--from", junk}, 1, "Open CASCADE cannot read it"},
      {"missing BREP", {"--from", samples + "occ/no-such-model.brep"}, 1, "cannot read it as BREP"},
      {"unknown suffix", {"--from", samples + "occ/Ball.brep.txt"}, 1, "not a CAD file this tool reads"},
      {"face beyond the last",
       {"--from", samples + "occ/Ball.brep", "--face", "18"},
       1,
       "no face 18, the file has faces 1 to 17"},
      {"face 0", {"--from", samples + "occ/Ball.brep", "--face", "0"}, 1, "no face 0"},
      {"a pole", {"--from", samples + "occ/Ball.brep", "--face", "10"}, 1, "du x dv vanishes there (a pole"},
      {"--rect with --from",
       {"--from", samples + "occ/Ball.brep", "--rect", "0,1,0,1"},
       2,
       "--rect does not go with --from"},
      {"only --x", {"--x", "x"}, 2, "--x, --y and --z go together"},
      {"bad expression", {"--x", "x+", "--y", "y", "--z", "0"}, 2, "--x:"},
      {"zero tolerance", {"--tol", "0"}, 2, "tol"},
      {"a limit it has not", {"--max-nodes", "10"}, 2, "--max-nodes"},
  };
  for (const Case& c : cases) {
    // The output option comes first in every case, so even a refused command line has named a file
    // that must not appear.
    std::vector<std::string> arguments = {"surface", "-o", path};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CompactfnOutcome run = RunCompactfn(arguments);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // Exactly one line end means one message, with no usage text or second error after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_FALSE(Exists(path)) << c.name;
  }
  std::remove(junk.c_str());
}

// The surface's own dump is the dump command's text for its three coordinates stored apart.
TEST(SurfaceCommand, TheSurfaceDumpIsTheDumpCommandsText) {
  const std::string path = TempPathForCurrentTest(".cfs");
  // With neither a CAD file nor expressions given, the command makes its built-in surface, which
  // is enough here because only the two texts are compared.
  ASSERT_EQ(RunCompactfn({"surface", "--tol", "0.02", "-o", path}).status, 0);
  const cf::Surface s = cf::load_surface(path).value();
  std::vector<std::string> arguments = {"dump"};
  for (int i = 0; i < 3; ++i) {
    // The index in the suffix keeps the three paths apart. They are appended in the order 0, 1, 2,
    // which is the order the dump must list them in to match the surface's own.
    arguments.push_back(TempPathForCurrentTest("." + std::to_string(i) + ".cfb"));
    ASSERT_TRUE(s.coordinate(i).save(arguments.back(), cf::Format::bits));
  }
  const CompactfnOutcome dumped = RunCompactfn(arguments);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  std::ostringstream own;
  s.dump(own);
  // Two empty texts would compare equal, so a minimum size is asked for first.
  EXPECT_GT(own.str().size(), 100u);
  EXPECT_EQ(own.str(), dumped.out);
  // Starts at 1 because element 0 is the word "dump", not a path.
  for (std::size_t i = 1; i < arguments.size(); ++i) std::remove(arguments[i].c_str());
  std::remove(path.c_str());
}

// A wave finer than the deepest node: the file is still written, and the miss is said.
TEST(SurfaceCommand, AMissedToleranceWarnsAndExitsWithThree) {
  const std::string path = TempPathForCurrentTest(".cfs");
  // The wave's period is 2 pi / 20000, about 0.000314, so some 4775 periods fit in the x range of
  // 1.5. Its height of 0.01 is a thousand times the tolerance, so missing it cannot pass as
  // rounding.
  const CompactfnOutcome run = RunCompactfn({"surface", "--x", "x", "--y", "y", "--z", "0.01*sin(20000*x)", "--rect",
                                             "0,1.5,0,3", "--tol", "1e-5", "-o", path});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("compactfn: warning: the 3-D distance"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("ABOVE the tolerance"), std::string::npos) << run.out;
  // The miss is stored in the file as well, so a later reader of the surface can still see it.
  EXPECT_FALSE(cf::load_surface(path).value().check().within_tolerance);
  std::remove(path.c_str());
}

}  // namespace
