// The text dump of three compact functions X, Y, Z of a surface.
//
// The three functions are linear on their own rectangles, so that each point of the dump is known
// exactly: at relative position (u, v), X = 4u + 2v, Y = u + 8v and Z = 2u - 1 - v. The refinement
// nodes carry zero coefficients and only give the trees their shape.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LUMCompactDump.h"
#include "LUMCompactFunctionImp.h"
#include "LUMError.h"
#include "LUMKEPOutput.h"

namespace {

using Lines = std::vector<std::string>;
using NodeU = LUMCompactFunctionImpNodeU;
using NodeV = LUMCompactFunctionImpNodeV;
using NodeUV = LUMCompactFunctionImpNodeUV;

// A function a*x + b*y + c on [xMin, xMax] x [yMin, yMax], from its four corners.
std::unique_ptr<LUMCompactFunctionImp> Linear(double xMin, double xMax, double yMin, double yMax, double a, double b,
                                              double c) {
  // Four corner nodes are enough: the cubic shapes reproduce a linear function exactly from its
  // values and slopes at the corners, so the expected points need no tolerance.
  auto function = std::make_unique<LUMCompactFunctionImp>(xMin, xMax, yMin, yMax, 0.5);
  // The nodes hold slopes per unit of relative position, so a slope is multiplied by the length of
  // its side. For the surface's x with a = 1 and a width of 4 this gives 4.
  const double slopeX = a * (xMax - xMin);
  const double slopeY = b * (yMax - yMin);
  auto corner = [&](double x, double y) {
    // Row 0 holds the value and the slope in x, row 1 the slope in y and the mixed term, which is
    // 0 for a linear function.
    const double coefficients[2][2] = {{a * x + b * y + c, slopeX}, {slopeY, 0.0}};
    return new LUMCompactFunctionImpNode(coefficients);
  };
  function->SetSouthWest(corner(xMin, yMin));
  function->SetSouthEast(corner(xMax, yMin));
  function->SetNorthWest(corner(xMin, yMax));
  function->SetNorthEast(corner(xMax, yMax));
  return function;
}

// Hangs a tree's refinement nodes on a function; null leaves the function without any.
using Shape = void (*)(LUMCompactFunctionImp&);

// The north slot lies at relative position (0.5, 1), which the three functions map to X = 2 + 2 =
// 4, Y = 0.5 + 8 = 8.5 and Z = 1 - 1 - 1 = -1.
void NorthOnly(LUMCompactFunctionImp& f) { f.SetNorth(new NodeU()); }

void NorthWithEast(LUMCompactFunctionImp& f) {
  auto* north = new NodeU();
  // A U node halves in x only, so the child moves from u = 0.5 to u = 0.75 and stays at v = 1. The
  // point there is (5, 8.75, -0.5).
  north->_East = new NodeU();
  f.SetNorth(north);
}

void NorthWithWest(LUMCompactFunctionImp& f) {
  auto* north = new NodeU();
  // The mirror of the east child: u = 0.25 at v = 1, which gives (3, 8.25, -1.5).
  north->_West = new NodeU();
  f.SetNorth(north);
}

// Each function has its own rectangle, so a relative position must be converted separately for
// each. At (0.5, 1) x is taken at (2, 2), y at (0.5, 8) and z at (0, 1). The three formulas
// differ, which makes functions taken in the wrong order visible in the points.
struct Surface {
  std::unique_ptr<LUMCompactFunctionImp> x = Linear(0.0, 4.0, 0.0, 2.0, 1.0, 1.0, 0.0);
  std::unique_ptr<LUMCompactFunctionImp> y = Linear(0.0, 1.0, 0.0, 8.0, 1.0, 1.0, 0.0);
  std::unique_ptr<LUMCompactFunctionImp> z = Linear(-1.0, 1.0, 0.0, 1.0, 1.0, -1.0, 0.0);
};

Surface MakeSurface(Shape shapeX, Shape shapeY, Shape shapeZ) {
  Surface surface;
  // A null shape leaves that function with its corners alone. The shapes decide which nodes the
  // dump finds, not where the points lie.
  if (shapeX != nullptr) shapeX(*surface.x);
  if (shapeY != nullptr) shapeY(*surface.y);
  if (shapeZ != nullptr) shapeZ(*surface.z);
  return surface;
}

std::string RunDump(Surface& surface) {
  LUMKEPOutput out;
  // The dump receives plain pointers and the output by reference. The surface keeps the ownership
  // and must outlive the dump, as must out, which is read after Run.
  LUMCompactDump dump(surface.x.get(), surface.y.get(), surface.z.get(), out);
  dump.Run();
  return out.Text();
}

// The text cut at each line feed; a text ending in a line feed ends with an empty line.
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::string::size_type start = 0;
  // Each piece excludes its line feed, and the search resumes one character after it.
  for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // The rest after the last line feed is added even when empty: "a\n" gives "a" and "", and an
  // empty text gives one empty line. So a missing or surplus line feed at the end fails the
  // comparison.
  lines.push_back(text.substr(start));
  return lines;
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The corners run through (0, 0), (1, 0), (0, 1) and (1, 1) in relative position. The third gives
// X = 2, Y = 8 and Z = -1 - 1 = -2. The trailing blanks belong to the text.
const Lines Level0 = {
    " -----> Niveau 0 : les 4 coins ",
    " ---> Corner 1 = South_West",
    "Le Point 3D correspondant est :  [ 0 , 0 , -1 ] ",
    " ---> Corner 2 = South_East",
    "Le Point 3D correspondant est :  [ 4 , 1 , 1 ] ",
    " ---> Corner 3 = North_West",
    "Le Point 3D correspondant est :  [ 2 , 8 , -2 ] ",
    " ---> Corner 4 = North_East",
    "Le Point 3D correspondant est :  [ 6 , 9 , 0 ] ",
};

// The header of a level is " \n\n-----> Niveau L : \n \n"; its first blank closes the line before.
Lines Header(int level) { return {" ", "", "-----> Niveau " + std::to_string(level) + " : ", " "}; }

// The header of the first level without a node, then the closing line and its line feed.
Lines Closing(int level) { return Join({Header(level), {" Pas de Feuille -> fin de l'arbre ", ""}}); }

// The block of a node that all three functions hold at the same road; `point` is "X , Y , Z".
Lines IdenticalNode(const std::string& road, const std::string& point) {
  // The dump puts one blank after a road. A road of a single root slot already ends in a blank and
  // so shows two. A function that has the node also leaves a blank at the start of the following
  // line, hence the two before EN Y and EN Z and the one before the point.
  return {" EN X : ",
          road + " ",
          "  EN Y : ",
          road + " ",
          "  EN Z : ",
          road + " ",
          " Le Point 3D correspondant est :  [ " + point + " ] "};
}

// Level 1 of every tree whose three functions share the north node, whatever hangs below it.
const Lines NorthLevel1 = IdenticalNode("_North ", "4 , 8.5 , -1");

TEST(Dump, ThreeIdenticalTreesWithANorthNodeAndItsEastChild) {
  Surface surface = MakeSurface(NorthWithEast, NorthWithEast, NorthWithEast);
  // Spelled out line by line, without Header, IdenticalNode or Closing, so this expectation does
  // not depend on the helpers that the later ones are built from.
  const Lines expected = {
      " -----> Niveau 0 : les 4 coins ",
      " ---> Corner 1 = South_West",
      "Le Point 3D correspondant est :  [ 0 , 0 , -1 ] ",
      " ---> Corner 2 = South_East",
      "Le Point 3D correspondant est :  [ 4 , 1 , 1 ] ",
      " ---> Corner 3 = North_West",
      "Le Point 3D correspondant est :  [ 2 , 8 , -2 ] ",
      " ---> Corner 4 = North_East",
      "Le Point 3D correspondant est :  [ 6 , 9 , 0 ] ",
      " ",
      "",
      "-----> Niveau 1 : ",
      " ",
      " EN X : ",
      "_North  ",
      "  EN Y : ",
      "_North  ",
      "  EN Z : ",
      "_North  ",
      " Le Point 3D correspondant est :  [ 4 , 8.5 , -1 ] ",
      " ",
      "",
      "-----> Niveau 2 : ",
      " ",
      " EN X : ",
      "_North ---_East ",
      "  EN Y : ",
      "_North ---_East ",
      "  EN Z : ",
      "_North ---_East ",
      " Le Point 3D correspondant est :  [ 5 , 8.75 , -0.5 ] ",
      " ",
      "",
      "-----> Niveau 3 : ",
      " ",
      " Pas de Feuille -> fin de l'arbre ",
      "",
  };
  EXPECT_EQ(SplitLines(RunDump(surface)), expected);
}

struct TreesCase {
  const char* name;
  Shape x, y, z;
  // Only the lines between the header of level 2 and the header of level 3; the surrounding levels
  // are the same in every case.
  Lines level2;
};
void PrintTo(const TreesCase& c, std::ostream* out) { *out << c.name; }

class DumpLevel2 : public testing::TestWithParam<TreesCase> {};

// The trees share the _North node; below it they differ.
TEST_P(DumpLevel2, WritesMissingChildrenAsAbsent) {
  const TreesCase& c = GetParam();
  Surface surface = MakeSurface(c.x, c.y, c.z);
  // The deepest nodes are on level 2, so the walk finds level 3 empty and closes there.
  const Lines expected = Join({Level0, Header(1), NorthLevel1, Header(2), c.level2, Closing(3)});
  EXPECT_EQ(SplitLines(RunDump(surface)), expected);
}

// The blank before a line depends on the function before it. After an absent one the line has lost
// it, as in "Pas de feuille en Z " following an absent Y in XEastAndYWest. The points are complete
// even where a function lacks the node, because its value is taken at the place the others give.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpLevel2,
    testing::Values(TreesCase{"YLacksTheChild",
                              NorthWithEast,
                              NorthOnly,
                              NorthWithEast,
                              {" EN X : ", "_North ---_East ", " Pas de feuille en Y ", " EN Z : ", "_North ---_East ",
                               " Le Point 3D correspondant est :  [ 5 , 8.75 , -0.5 ] "}},
                    TreesCase{"ZLacksTheChild",
                              NorthWithEast,
                              NorthWithEast,
                              NorthOnly,
                              {" EN X : ", "_North ---_East ", "  EN Y : ", "_North ---_East ", " Pas de feuille en Z ",
                               "Le Point 3D correspondant est :  [ 5 , 8.75 , -0.5 ] "}},
                    TreesCase{"XLacksTheChild",
                              NorthOnly,
                              NorthWithEast,
                              NorthWithEast,
                              {"Pas de feuille en X ", " EN Y : ", "_North ---_East ", "  EN Z : ", "_North ---_East ",
                               " Le Point 3D correspondant est :  [ 5 , 8.75 , -0.5 ] "}},
                    // East children come before West ones; each node is placed by the trees that have it.
                    TreesCase{"XEastAndYWest",
                              NorthWithEast,
                              NorthWithWest,
                              NorthOnly,
                              {" EN X : ", "_North ---_East ", " Pas de feuille en Y ", "Pas de feuille en Z ",
                               "Le Point 3D correspondant est :  [ 5 , 8.75 , -0.5 ] ", "Pas de feuille en X ",
                               " EN Y : ", "_North ---_West ", " Pas de feuille en Z ",
                               "Le Point 3D correspondant est :  [ 3 , 8.25 , -1.5 ] "}}),
    [](const testing::TestParamInfo<TreesCase>& info) { return info.param.name; });

struct OneTreeCase {
  const char* name;
  Shape x, y, z;
  // The lines of level 1 alone. These trees have no second level.
  Lines level1;
};
void PrintTo(const OneTreeCase& c, std::ostream* out) { *out << c.name; }

class DumpOneTree : public testing::TestWithParam<OneTreeCase> {};

// A tree that only one function has is walked, and the point is taken in all three functions.
TEST_P(DumpOneTree, WritesTheOtherFunctionsAsAbsent) {
  const OneTreeCase& c = GetParam();
  Surface surface = MakeSurface(c.x, c.y, c.z);
  // A single node on level 1, so the closing line already comes at level 2.
  const Lines expected = Join({Level0, Header(1), c.level1, Closing(2)});
  EXPECT_EQ(SplitLines(RunDump(surface)), expected);
}

// The three cases expect the same point (4, 8.5, -1), whichever function supplies the place. They
// differ from the level 2 cases in that the other two functions have nothing at all in the root
// slot.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpOneTree,
    testing::Values(OneTreeCase{"OnlyX",
                                NorthOnly,
                                nullptr,
                                nullptr,
                                {" EN X : ", "_North  ", " Pas de feuille en Y ", "Pas de feuille en Z ",
                                 "Le Point 3D correspondant est :  [ 4 , 8.5 , -1 ] "}},
                    OneTreeCase{"OnlyY",
                                nullptr,
                                NorthOnly,
                                nullptr,
                                {"Pas de feuille en X ", " EN Y : ", "_North  ", " Pas de feuille en Z ",
                                 "Le Point 3D correspondant est :  [ 4 , 8.5 , -1 ] "}},
                    OneTreeCase{"OnlyZ",
                                nullptr,
                                nullptr,
                                NorthOnly,
                                {"Pas de feuille en X ", "Pas de feuille en Y ", " EN Z : ", "_North  ",
                                 " Le Point 3D correspondant est :  [ 4 , 8.5 , -1 ] "}}),
    [](const testing::TestParamInfo<OneTreeCase>& info) { return info.param.name; });

TEST(Dump, TreesWithoutRefinementNodesEndAtLevelOne) {
  // No shape is hung on the functions, so their corners are the only nodes. The corners have a
  // level of their own and do not count when level 1 is searched.
  Surface surface;
  EXPECT_EQ(SplitLines(RunDump(surface)), Join({Level0, Closing(1)}));
}

TEST(Dump, CornerBlocksAreWrittenWithoutCornerNodes) {
  // Without corner nodes the functions are 0 everywhere. The four corner blocks are still written,
  // because they belong to fixed positions and not to nodes.
  LUMCompactFunctionImp x(0.0, 1.0, 0.0, 1.0, 0.5);
  LUMCompactFunctionImp y(0.0, 1.0, 0.0, 1.0, 0.5);
  LUMCompactFunctionImp z(0.0, 1.0, 0.0, 1.0, 0.5);
  LUMKEPOutput out;
  LUMCompactDump(&x, &y, &z, out).Run();
  const std::string zeros = "Le Point 3D correspondant est :  [ 0 , 0 , 0 ] ";
  const Lines expected =
      Join({{" -----> Niveau 0 : les 4 coins ", " ---> Corner 1 = South_West", zeros, " ---> Corner 2 = South_East",
             zeros, " ---> Corner 3 = North_West", zeros, " ---> Corner 4 = North_East", zeros},
            Closing(1)});
  EXPECT_EQ(SplitLines(out.Text()), expected);
}

void CenterSouthWestNorthEast(LUMCompactFunctionImp& f) {
  auto* center = new NodeUV();
  // Each step halves the distance in both directions: the centre lies at (0.5, 0.5), its
  // south-west child 0.25 back at (0.25, 0.25), and the north-east child of that 0.125 forward
  // again.
  center->_SouthWest = new NodeUV();
  center->_SouthWest->_NorthEast = new NodeUV();
  f.SetCenter(center);
}

TEST(Dump, RoadThroughTwoQuadrantsOfTheCenter) {
  Surface surface = MakeSurface(CenterSouthWestNorthEast, CenterSouthWestNorthEast, CenterSouthWestNorthEast);
  // Level 3 lies at (0.5 - 0.25 + 0.125, 0.5 - 0.25 + 0.125) = (0.375, 0.375).
  const Lines expected =
      Join({Level0, Header(1), IdenticalNode("_Center ", "3 , 4.5 , -0.5"), Header(2),
            IdenticalNode("_Center ---_South_West", "1.5 , 2.25 , -0.75"), Header(3),
            IdenticalNode("_Center ---_South_West---_North_East", "2.25 , 3.375 , -0.625"), Closing(4)});
  EXPECT_EQ(SplitLines(RunDump(surface)), expected);
}

// A root slot holding a node with each child this slot's kind can have, all present at once.
void EveryChild(LUMCompactFunctionImp& f) {
  // The slot decides the kind of node and with it the possible children. North and south halve in
  // x and have east and west children, east and west halve in y and have north and south ones, and
  // the centre halves in both and has all eight. That makes 5 nodes on level 1 and 16 on level 2.
  auto* north = new NodeU();
  north->_West = new NodeU();
  north->_East = new NodeU();
  f.SetNorth(north);
  auto* south = new NodeU();
  south->_West = new NodeU();
  south->_East = new NodeU();
  f.SetSouth(south);
  auto* east = new NodeV();
  east->_South = new NodeV();
  east->_North = new NodeV();
  f.SetEast(east);
  auto* west = new NodeV();
  west->_South = new NodeV();
  west->_North = new NodeV();
  f.SetWest(west);
  auto* center = new NodeUV();
  center->_West = new NodeU();
  center->_East = new NodeU();
  center->_South = new NodeV();
  center->_North = new NodeV();
  center->_SouthWest = new NodeUV();
  center->_SouthEast = new NodeUV();
  center->_NorthWest = new NodeUV();
  center->_NorthEast = new NodeUV();
  f.SetCenter(center);
}

TEST(Dump, WritesEveryGroupAndChildInWalkOrderWithItsPoint) {
  Surface surface = MakeSurface(EveryChild, EveryChild, EveryChild);
  // A level is written in full before the next. Parents follow each other as north, south, east,
  // west, centre, and children as east, west, north, south and then the four quadrants, which is
  // not the order EveryChild hangs them in. The north child of the east slot lies at (1, 0.75): X
  // = 4 + 1.5, Y = 1 + 6, Z = 2 - 1 - 0.75.
  const Lines expected = Join({
      Level0,
      Header(1),
      IdenticalNode("_North ", "4 , 8.5 , -1"),
      IdenticalNode("_South ", "2 , 0.5 , 0"),
      IdenticalNode("_East ", "5 , 5 , 0.5"),
      IdenticalNode("_West ", "1 , 4 , -1.5"),
      IdenticalNode("_Center ", "3 , 4.5 , -0.5"),
      Header(2),
      IdenticalNode("_North ---_East", "5 , 8.75 , -0.5"),
      IdenticalNode("_North ---_West", "3 , 8.25 , -1.5"),
      IdenticalNode("_South ---_East", "3 , 0.75 , 0.5"),
      IdenticalNode("_South ---_West", "1 , 0.25 , -0.5"),
      IdenticalNode("_East ---_North", "5.5 , 7 , 0.25"),
      IdenticalNode("_East ---_South", "4.5 , 3 , 0.75"),
      IdenticalNode("_West ---_North", "1.5 , 6 , -1.75"),
      IdenticalNode("_West ---_South", "0.5 , 2 , -1.25"),
      IdenticalNode("_Center ---_East", "4 , 4.75 , 0"),
      IdenticalNode("_Center ---_West", "2 , 4.25 , -1"),
      IdenticalNode("_Center ---_North", "3.5 , 6.5 , -0.75"),
      IdenticalNode("_Center ---_South", "2.5 , 2.5 , -0.25"),
      IdenticalNode("_Center ---_South_West", "1.5 , 2.25 , -0.75"),
      IdenticalNode("_Center ---_South_East", "3.5 , 2.75 , 0.25"),
      IdenticalNode("_Center ---_North_West", "2.5 , 6.25 , -1.25"),
      IdenticalNode("_Center ---_North_East", "4.5 , 6.75 , -0.25"),
      Closing(3),
  });
  EXPECT_EQ(SplitLines(RunDump(surface)), expected);
}

TEST(Dump, RunAgainAndCopiesWriteTheSameDump) {
  // Three different shapes, so that the repeated runs also cover absent nodes in each function and
  // more than one depth.
  Surface surface = MakeSurface(CenterSouthWestNorthEast, NorthWithEast, EveryChild);
  const std::string once = RunDump(surface);

  LUMKEPOutput out;
  LUMCompactDump dump(surface.x.get(), surface.y.get(), surface.z.get(), out);
  dump.Run();
  // The second run has to start again at level 0. A level or road left over from the first would
  // change its text.
  dump.Run();
  EXPECT_EQ(out.Text(), once + once);

  LUMCompactDump copied(dump);
  copied.Run();  // writes to the output of the dump it was copied from
  EXPECT_EQ(out.Text(), once + once + once);

  LUMKEPOutput otherOut;
  // Starts out with null roots and an output of its own. The assignment must replace both, so the
  // text goes to out and otherOut stays empty.
  LUMCompactDump assigned(nullptr, nullptr, nullptr, otherOut);
  assigned = dump;
  assigned.Run();
  EXPECT_EQ(out.Text(), once + once + once + once);
  EXPECT_EQ(otherOut.Text(), "");
}

TEST(Dump, NullRootIsReportedOnceAndNothingIsWritten) {
  Surface surface = MakeSurface(NorthWithEast, NorthWithEast, NorthWithEast);
  LUMCompactFunctionImp* x = surface.x.get();
  LUMCompactFunctionImp* y = surface.y.get();
  LUMCompactFunctionImp* z = surface.z.get();
  // One row for each function that can be missing; the other two are valid, so the check cannot
  // depend on the first pointer alone.
  const LUMCompactFunctionImp* const roots[][3] = {{nullptr, y, z}, {x, nullptr, z}, {x, y, nullptr}};
  for (const auto& r : roots) {
    // The reports are counted globally, so without the reset the count would run to 2 and 3 in the
    // later rows.
    LUMKEPnullResetReports();
    LUMKEPOutput out;
    // The casts only undo the const of the table. The functions they point to were not created
    // const.
    LUMCompactDump(const_cast<LUMCompactFunctionImp*>(r[0]), const_cast<LUMCompactFunctionImp*>(r[1]),
                   const_cast<LUMCompactFunctionImp*>(r[2]), out)
        .Run();
    // Not even the corners of level 0 appear: the roots are checked before the first line is
    // written.
    EXPECT_EQ(out.Text(), "");
    const LUMKEPnullTrace trace = LUMKEPnullReports();
    EXPECT_EQ(trace.count, 1);
    EXPECT_EQ(trace.lastFile, "");
    EXPECT_EQ(trace.lastLine, 0);
  }
}

// Reaches the writers, which Run only calls with indices and roots it has checked.
class DumpWriters : public LUMCompactDump {
 public:
  using LUMCompactDump::DumpNode;
  using LUMCompactDump::DumpNodeCorner;
  using LUMCompactDump::LUMCompactDump;
  using LUMCompactDump::WriteEmptyNode;
};

TEST(Dump, WritersStopAtAMissingRootAndSkipUnknownIndices) {
  Surface surface;
  LUMKEPnullResetReports();
  LUMKEPOutput missingOut;
  DumpWriters missing(surface.x.get(), nullptr, surface.z.get(), missingOut);
  // The heading of the corner is written before the roots are needed, so it remains in the output
  // although the missing Y stops the point.
  missing.DumpNodeCorner(2, nullptr, nullptr, nullptr);
  EXPECT_EQ(missingOut.Text(), " ---> Corner 2 = South_East\n");
  EXPECT_EQ(LUMKEPnullReports().count, 1);
  // A fresh dump stands at depth 0 of level 0, so the node is written: with empty roads, then no point.
  NodeU node;
  missing.DumpNode(&node, nullptr, &node);
  // The output still holds the corner heading. X and Z have the node and get their road lines,
  // left empty, while Y is absent through its null node. The text breaks off where the point would
  // follow, since its Y cannot be evaluated.
  EXPECT_EQ(missingOut.Text(), " ---> Corner 2 = South_East\n EN X : \n \n Pas de feuille en Y \n EN Z : \n \n ");
  // The count was not reset in between, so this is the earlier report plus one for the node.
  EXPECT_EQ(LUMKEPnullReports().count, 2);

  LUMKEPOutput out;
  DumpWriters writers(surface.x.get(), surface.y.get(), surface.z.get(), out);
  // Neither 0 nor 4 names a function, and both calls leave the output empty, as the expected text
  // shows by beginning with the corner.
  writers.WriteEmptyNode(0);
  writers.WriteEmptyNode(4);
  writers.DumpNodeCorner(5, nullptr, nullptr, nullptr);
  // Corner 5 has no name and no line feed after its number, so the point follows on the same line.
  // It is the point at relative position (0, 0): X = 0, Y = 0, Z = -1.
  EXPECT_EQ(out.Text(), " ---> Corner 5 = Le Point 3D correspondant est :  [ 0 , 0 , -1 ] \n");
}

}  // namespace
