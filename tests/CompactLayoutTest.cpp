/*
 * Pins down the exact bytes that StreamCompact writes for a function root and checks that
 * UnStreamCompact rebuilds the same tree from them. A stream holds four mask bytes, then the
 * bounds and quantum that no mask bit covers, then one record per node: corners first, then edges,
 * then the centre. Coefficients are stored as whole multiples of the quantum. A typical test
 * builds a root, passes it through Written, compares the bytes with ones spelled out in the test,
 * then passes them through Read into a second root and compares the two trees. The report counter
 * is shared between tests, so each fixture's SetUp must clear it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CompactStreamTrees.h"
#include "LUMError.h"

namespace {

using Access = LUMCompactFunctionImpTestAccess;
using Bytes = std::vector<unsigned char>;

// Low byte first, whatever the byte order of the host, because the bytes are taken by shifting and
// not by copying memory. For example 1.0 has the pattern 0x3FF0000000000000 and gives six zero
// bytes, then 0xF0 and 0x3F.
Bytes DoubleBytes(double value) {
  Bytes bytes(8);
  std::uint64_t pattern;
  // Copies the bit pattern as it is, so infinities and NaN pass through unchanged for the tests of
  // refused domains.
  std::memcpy(&pattern, &value, sizeof pattern);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(pattern >> (8 * i));
  return bytes;
}

// Joins the parts in the order given. A braced part such as {0x73} is a list of one byte with that
// value, not a vector of that length.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class CompactLayout : public ::testing::Test {
 protected:
  // Clears the counter before each test, so the tests can expect absolute counts. A derived
  // fixture that overrides SetUp has to call this one.
  void SetUp() override { LUMKEPnullResetReports(); }
  static long Reports() { return LUMKEPnullReports().count; }

  // The arguments are in real units, not quanta: with a quantum of 0.25 a value of 2.0 is coded as
  // 8. Row 0 holds the value and x-slope, row 1 the y-slope and twist.
  static LUMCompactFunctionImpNode* Corner(double value, double xSlope, double ySlope, double twist) {
    const double coefficients[2][2] = {{value, xSlope}, {ySlope, twist}};
    return new LUMCompactFunctionImpNode(coefficients);
  }
  static Bytes Written(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous) {
    LUMMathStream writer;
    root.StreamCompact(previous, writer);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns bytes.
    EXPECT_FALSE(writer.HasFailed()) << writer.Failure();
    // Every comment level the writer opened must be closed again by the time the root is written.
    EXPECT_EQ(writer.CommentDepth(), 0);
    return writer.Bytes();
  }
  // Reads bytes into a fresh root; the stream is expected to be used up when the read succeeds.
  static void Read(const Bytes& bytes, const LUMCompactFunctionImp* previous, LUMCompactFunctionImp& into) {
    LUMMathStream reader(bytes.data(), bytes.size());
    into.UnStreamCompact(previous, reader);
    // An invalid result passes here without any failure, because some tests want one. Callers that
    // need a good read must check IsValid themselves.
    if (into.IsValid()) {
      EXPECT_TRUE(reader.AtEnd());
    }
  }
};

TEST_F(CompactLayout, ZeroLowerBoundsAndTheStandardQuantumCostOneBitEach) {
  const LUMCompactFunctionImp root(0.0, 2.0, 0.0, 1.0, 0.025);
  // In the first byte 0x02 says xMin is 0 and 0x01 says yMin is 0; in the second, 0x02 says the
  // quantum is 0.025. Only xMax and yMax are left to write, which makes 4 + 16 = 20 bytes.
  EXPECT_EQ(Written(root, nullptr), Concat({{0x03, 0x02, 0x00, 0x00}, DoubleBytes(2.0), DoubleBytes(1.0)}));
  LUMCompactFunctionImp read;
  Read(Written(root, nullptr), nullptr, read);
  ASSERT_TRUE(read.IsValid());
  double xMin, xMax, yMin, yMax, q;
  read.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, q);
  EXPECT_EQ(xMax, 2.0);
  EXPECT_EQ(yMax, 1.0);
  std::uint64_t pattern;
  std::memcpy(&pattern, &q, sizeof pattern);
  // Compares the bit pattern, since the quantum is not in the stream and the reader must supply
  // exactly the double nearest to 0.025.
  EXPECT_EQ(pattern, 0x3f9999999999999aull);
}

TEST_F(CompactLayout, OtherBoundsAndQuantaAreWrittenInOrder) {
  // One representable step above 0.025. It must be written as a full double: the mask bit stands
  // for exact equality, and a tolerance here would change the quantum on reading.
  const double nearStandard = std::nextafter(0.025, 1.0);
  const LUMCompactFunctionImp root(-1.0, 3.0, 0.5, 5.0, nearStandard);
  EXPECT_EQ(Written(root, nullptr), Concat({{0x00, 0x00, 0x00, 0x00},
                                            DoubleBytes(-1.0),
                                            DoubleBytes(3.0),
                                            DoubleBytes(0.5),
                                            DoubleBytes(5.0),
                                            DoubleBytes(nearStandard)}));
}

// Bounds compare as numbers, as the format says: a bound of -0.0 is a bound of 0, written as one mask
// bit (with a previous function, as equal to its 0.0), and reads back as 0.0.
TEST_F(CompactLayout, NegativeZeroBoundsAreZeroBounds) {
  const LUMCompactFunctionImp root(-0.0, 3.0, -0.0, 5.0, 0.5);
  const Bytes alone = Written(root, nullptr);
  EXPECT_EQ(alone, Concat({{0x03, 0x00, 0x00, 0x00}, DoubleBytes(3.0), DoubleBytes(5.0), DoubleBytes(0.5)}));
  const LUMCompactFunctionImp previous(0.0, 3.0, 0.0, 5.0, 0.5);
  // 0x08 and 0x04 mark the x-range and the y-range as the previous function's, and 0x03 still
  // marks both lower bounds as zero. In the second byte 0x04 takes over the quantum, so no double
  // follows.
  EXPECT_EQ(Written(root, &previous), Bytes({0x0F, 0x04, 0x00, 0x00}));
  LUMCompactFunctionImp read;
  Read(alone, nullptr, read);
  ASSERT_TRUE(read.IsValid());
  double xMin, xMax, yMin, yMax, q;
  read.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, q);
  // -0.0 == 0.0 is true, so only the sign bit can show which zero was read.
  EXPECT_FALSE(std::signbit(xMin));
  EXPECT_FALSE(std::signbit(yMin));
}

TEST_F(CompactLayout, APreviousFunctionSuppliesTheRectangleAndQuantum) {
  LUMCompactFunctionImp root(1.0, 2.0, 3.0, 4.0, 0.5);
  root.SetSouthWest(Corner(2.0, 0.0, 0.0, 0.0));
  const LUMCompactFunctionImp previous(1.0, 2.0, 3.0, 4.0, 0.5);
  const Bytes bytes = Written(root, &previous);
  // 0x8C is the South-West corner (0x80) plus both ranges as in the previous function (0x0C), and
  // 0x04 its quantum. In the record, mask 0xA8 marks x-slope, y-slope and twist as zero; the value
  // 2.0 / 0.5 = 4 is coded as 0x08.
  EXPECT_EQ(bytes, Bytes({0x8C, 0x04, 0x00, 0x00, 0xA8, 0x08}));

  LUMCompactFunctionImp withPrevious;
  Read(bytes, &previous, withPrevious);
  EXPECT_TRUE(withPrevious.IsValid());
  EXPECT_EQ(Reports(), 0);
  CompactTreeComparison(root, withPrevious).ExpectSameTrees();

  // Starts with another domain and a centre node to show what a refused read leaves behind: the
  // bytes refer to a previous function, none is given, and the old tree is gone, not kept.
  LUMCompactFunctionImp alone(0.0, 1.0, 0.0, 1.0, 0.1);
  alone.SetCenter(new LUMCompactFunctionImpNodeUV());
  Read(bytes, nullptr, alone);
  EXPECT_FALSE(alone.IsValid());
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(CountAllNodes(alone), 0);
  EXPECT_EQ(alone.Eval(1.5, 3.5), 0.0);
}

TEST_F(CompactLayout, OnlyTheDifferingPartsComeFromThePreviousFunction) {
  const LUMCompactFunctionImp root(0.0, 2.0, 3.0, 4.0, 0.5);
  const LUMCompactFunctionImp previous(0.0, 2.0, 3.0, 9.0, 0.25);
  const Bytes bytes = Written(root, &previous);
  // The ranges are compared as pairs. The x-range 0 to 2 matches and costs bit 0x08 (0x02 for its
  // zero lower bound), but 3 to 4 differs from 3 to 9, so yMin is written again although it is
  // equal.
  EXPECT_EQ(bytes, Concat({{0x0A, 0x00, 0x00, 0x00}, DoubleBytes(3.0), DoubleBytes(4.0), DoubleBytes(0.5)}));
  LUMCompactFunctionImp read;
  Read(bytes, &previous, read);
  ASSERT_TRUE(read.IsValid());
  double xMin, xMax, yMin, yMax, q;
  read.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, q);
  EXPECT_EQ(xMax, 2.0);
  EXPECT_EQ(yMin, 3.0);
  EXPECT_EQ(yMax, 4.0);
  EXPECT_EQ(q, 0.5);
}

TEST_F(CompactLayout, EqualSlopesOfTheCornersAreFlaggedAndValuesDiffer) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.25);
  root.SetSouthWest(Corner(2.0, 1.0, -3.0, 5.0));
  root.SetSouthEast(Corner(3.0, 1.0, -3.0, 5.0));
  LUMMathStream writer;
  // The labels searched for below appear in the listing only when the comment flag is set;
  // KeepListing alone records the items without them.
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  root.StreamCompact(nullptr, writer);
  // SW: mask 0x00 and four codes; SE: all three slopes flagged, only the value difference 12 - 8.
  EXPECT_EQ(writer.Bytes(), Concat({{0xC3, 0x00, 0xC0, 0x80},
                                    DoubleBytes(1.0),
                                    DoubleBytes(1.0),
                                    DoubleBytes(0.25),
                                    {0x00, 0x10, 0x08, 0x19, 0x28, 0x00, 0x08}}));
  const std::string& listing = writer.Listing();
  // rfind with start position 0 can match only at the beginning, so this tests that the listing
  // starts with the heading.
  EXPECT_EQ(listing.rfind("       [LUMCompactFunctionImp]\n", 0), 0u) << listing;
  EXPECT_NE(listing.find("Val_00 - PreviousVal_00 signed +4"), std::string::npos) << listing;
  // A flagged slope writes nothing, so it must leave no item in the listing either.
  EXPECT_EQ(listing.find("Val_01 - PreviousVal_01"), std::string::npos) << listing;

  LUMCompactFunctionImp read;
  Read(writer.Bytes(), nullptr, read);
  ASSERT_TRUE(read.IsValid());
  CompactTreeComparison(root, read).ExpectSameTrees();
}

TEST_F(CompactLayout, EverySameFlagOfTheFourCornersRoundTrips) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.25);
  // NW shares its x-slope with SE and its twist with SW; NE shares its x-slope with SE and all its
  // slopes with NW.
  root.SetSouthWest(Corner(2.0, 1.0, -3.0, 5.0));
  root.SetSouthEast(Corner(4.0, 7.0, -9.0, 6.0));
  root.SetNorthWest(Corner(-2.0, 7.0, 11.0, 5.0));
  root.SetNorthEast(Corner(-5.0, 7.0, 11.0, 5.0));
  LUMMathStream writer;
  root.StreamCompact(nullptr, writer);
  EXPECT_EQ(writer.Bytes()[2], 0x0C);  // NW twist = SW, NW x-slope = SE
  EXPECT_EQ(writer.Bytes()[3], 0x27);  // NE x-slope = SE, NE all slopes = NW
  LUMCompactFunctionImp read;
  Read(writer.Bytes(), nullptr, read);
  ASSERT_TRUE(read.IsValid());
  CompactTreeComparison(root, read).ExpectSameTrees();
}

TEST_F(CompactLayout, ASouthEastCornerAloneIsWrittenAsDifferencesFromZero) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.25);
  root.SetSouthEast(Corner(-2.0, 3.0, 0.0, 0.0));
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  root.StreamCompact(nullptr, writer);
  // With no South-West corner the differences are taken from zero: -2.0 / 0.25 = -8 gives 0x11 and
  // 3.0 / 0.25 = 12 gives 0x18. Mask 0xA0 settles the zero y-slope and twist, so just these two
  // codes follow it.
  EXPECT_EQ(
      writer.Bytes(),
      Concat({{0x43, 0x00, 0x00, 0x00}, DoubleBytes(1.0), DoubleBytes(1.0), DoubleBytes(0.25), {0xA0, 0x11, 0x18}}));
  EXPECT_NE(writer.Listing().find("Val_00 - PreviousVal_00 signed -8"), std::string::npos);
  EXPECT_NE(writer.Listing().find("Val_01 - PreviousVal_01 signed +12"), std::string::npos);
}

TEST_F(CompactLayout, ACommentedWriterWritesTheSameBytes) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.001);
  CompactTreeBuilder(7, 0.001).FillRoot(root, 3);
  LUMMathStream commented;
  commented._CommentFlag = 1;
  root.StreamCompact(nullptr, commented);
  // Comments and labels go to the listing alone. If one reached the byte stream, the layout would
  // depend on a debugging flag.
  EXPECT_EQ(commented.Bytes(), Written(root, nullptr));
  EXPECT_EQ(commented.CommentDepth(), 0);
}

struct RoundTripCase {
  unsigned seed;
  double quantum;
  bool withPrevious;
  int depth;
};
// GoogleTest finds this by argument-dependent lookup and shows the text when a case fails, in
// place of a raw dump of the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << "seed " << c.seed << ", quantum " << c.quantum << (c.withPrevious ? ", with" : ", without")
       << " previous, depth " << c.depth;
}

class CompactRoundTrips : public CompactLayout, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(CompactRoundTrips, GiveBackEveryCodeAndSign) {
  const RoundTripCase& c = GetParam();
  LUMCompactFunctionImp root(-1.5, 2.5, 0.0, 1.0, c.quantum);
  CompactTreeBuilder(c.seed, c.quantum).FillRoot(root, c.depth);
  // Same rectangle and quantum as the root, so with it the header shrinks to the four mask bytes,
  // while without it the bounds that are not zero are written as doubles.
  const LUMCompactFunctionImp previous(-1.5, 2.5, 0.0, 1.0, c.quantum);
  const LUMCompactFunctionImp* given = c.withPrevious ? &previous : nullptr;
  const Bytes bytes = Written(root, given);

  LUMCompactFunctionImp read;
  Read(bytes, given, read);
  ASSERT_TRUE(read.IsValid());
  CompactTreeComparison(root, read).ExpectSameTrees();
  // What was read is written again byte for byte.
  EXPECT_EQ(Written(read, given), bytes);
  EXPECT_EQ(Reports(), 0);
}

INSTANTIATE_TEST_SUITE_P(RandomTrees, CompactRoundTrips,
                         ::testing::Values(RoundTripCase{1, 0.025, false, 4}, RoundTripCase{2, 0.025, true, 4},
                                           RoundTripCase{3, 0.001, false, 5}, RoundTripCase{4, 0.1, true, 3},
                                           RoundTripCase{5, 1e-8, false, 4}, RoundTripCase{6, 0.3, true, 6}));

TEST_F(CompactLayout, APlainStreamTakesTheMasksAndDoublesOnly) {
  LUMCompactFunctionImp root(0.0, 2.0, 0.0, 1.0, 0.025);
  root.SetSouthWest(Corner(1.0, 0.0, 0.0, 0.0));
  LUMMathStream plain(0);
  plain._CommentFlag = 1;
  root.StreamCompact(nullptr, plain);
  // Both lower bounds are zero and the quantum is the standard one, so the header is four masks
  // and two doubles. The corner's record is not written; the stream stops there with one report.
  EXPECT_EQ(plain.Bytes().size(), 4u + 16u);
  // The comment levels must be closed on the failing path too.
  EXPECT_EQ(plain.CommentDepth(), 0);
  EXPECT_EQ(Reports(), 1);

  LUMCompactFunctionImp read;
  LUMMathStream reader(plain.Bytes().data(), plain.Bytes().size(), 0);
  read.UnStreamCompact(nullptr, reader);
  EXPECT_FALSE(read.IsValid());
  // The counter still holds the writer's report, so the refused read brings it to 2.
  EXPECT_EQ(Reports(), 2);
}

TEST_F(CompactLayout, UnusableDomainsLeaveTheRootInvalidWithoutReport) {
  const double infinity = std::numeric_limits<double>::infinity();
  // Each row is xMin, xMax, yMin, yMax, quantum. The cases cover an empty and a nearly empty
  // width, a quantum that is zero, negative or not a number, and infinite entries. In the last two
  // rows 1e308 - (-1e308) exceeds the largest double and becomes infinity.
  const double domains[][5] = {
      {0.0, 0.0, 0.0, 1.0, 0.5},
      {0.0, 1.0, 0.0, 1e-21, 0.5},
      {0.0, 1.0, 0.0, 1.0, 0.0},
      {0.0, 1.0, 0.0, 1.0, -0.5},
      {0.0, 1.0, 0.0, 1.0, std::nan("")},
      {0.0, infinity, 0.0, 1.0, 0.5},
      {-infinity, 1.0, 0.0, 1.0, 0.5},
      {0.0, 1.0, 0.0, 1.0, infinity},
      // Finite bounds whose width overflows.
      {-1e308, 1e308, 0.0, 1.0, 0.5},
      {0.0, 1.0, -1e308, 1e308, 0.5},
  };
  for (const auto& domain : domains) {
    // A South-West corner of zeros after the five doubles.
    Bytes bytes = {0x80, 0x00, 0x00, 0x00};
    for (double value : domain) bytes = Concat({bytes, DoubleBytes(value)});
    // The corner's mask: all four coefficients zero. The stream is complete, so the domain alone
    // is the reason for the refusal.
    bytes.push_back(0xAA);
    LUMCompactFunctionImp read;
    Read(bytes, nullptr, read);
    EXPECT_FALSE(read.IsValid()) << domain[1] << " " << domain[3] << " " << domain[4];
    EXPECT_EQ(CountAllNodes(read), 0);
  }
  // Unlike a missing previous function or a plain stream, a bad domain only marks the root invalid
  // and is not counted as a report.
  EXPECT_EQ(Reports(), 0);
}

TEST_F(CompactLayout, AnUncountableCornerStopsTheWriterBeforeAnyByte) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.5);
  // A NaN slope has no whole number of quanta. Since not even the masks come out, the writer must
  // have looked at the coefficients before its first write.
  root.SetNorthWest(Corner(0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0));
  LUMMathStream writer;
  writer._CommentFlag = 1;
  root.StreamCompact(nullptr, writer);
  EXPECT_TRUE(writer.Bytes().empty());
  EXPECT_EQ(writer.CommentDepth(), 0);
  EXPECT_EQ(Reports(), 1);
}

TEST_F(CompactLayout, UnusedMaskBitsAreRefused) {
  // The first case sets bit 0x01 of the second byte, the other bit 0x40 of the fourth. Both
  // streams are otherwise a complete root with xMax 2 and yMax 1, so the extra bit alone decides.
  const Bytes cases[] = {{0x03, 0x03, 0x00, 0x00}, {0x03, 0x02, 0x00, 0x40}};
  for (const Bytes& masks : cases) {
    const Bytes bytes = Concat({masks, DoubleBytes(2.0), DoubleBytes(1.0)});
    LUMCompactFunctionImp read;
    Read(bytes, nullptr, read);
    EXPECT_FALSE(read.IsValid());
  }
}

// Every root slot and every node kind, coded by hand from the layout: quantum 0.25 and coefficients
// in whole quanta (value, x-slope, y-slope, twist).
class AllSlotsFixture : public CompactLayout {
 protected:
  template <class Node = LUMCompactFunctionImpNode>
  static Node* InQuanta(double value, double xSlope, double ySlope, double twist) {
    // 0.25 is a power of two, so these products are exact and the tests can compare the
    // coefficients read back with plain equality.
    const double coefficients[2][2] = {{value * 0.25, xSlope * 0.25}, {ySlope * 0.25, twist * 0.25}};
    return new Node(coefficients);
  }
  void SetUp() override {
    // Clears the report counter, which this override would otherwise leave as the last test set
    // it.
    CompactLayout::SetUp();
    root.SetSouthWest(InQuanta(2, 3, -3, 0));
    root.SetSouthEast(InQuanta(5, 3, 4, -1));  // x-slope as SW's
    root.SetNorthWest(InQuanta(-6, 3, 4, 0));  // x-slope as SW's and SE's, y-slope as SE's, twist as SW's
    root.SetNorthEast(InQuanta(7, 2, 4, 0));   // y-slope as SE's and NW's, twist as NW's
    auto* west = InQuanta<LUMCompactFunctionImpNodeV>(0, 0, 0, 0);
    // Children hang directly on a node's public pointers, while the root takes its nodes through
    // setters. The nested nodes make the records show their order: a node's child bits, its own
    // coefficients, then its child.
    west->_North = InQuanta<LUMCompactFunctionImpNodeV>(1, 0, 0, 0);
    root.SetWest(west);
    root.SetEast(InQuanta<LUMCompactFunctionImpNodeV>(3, 0, 0, 0));
    auto* south = InQuanta<LUMCompactFunctionImpNodeU>(0, 0, 0, 0);
    south->_West = InQuanta<LUMCompactFunctionImpNodeU>(0, -1, 0, 0);
    root.SetSouth(south);
    root.SetNorth(InQuanta<LUMCompactFunctionImpNodeU>(0, 0, 0, 2));
    auto* center = InQuanta<LUMCompactFunctionImpNodeUV>(1, 0, 0, 0);  // short form 2
    center->_East = InQuanta<LUMCompactFunctionImpNodeU>(0, 0, 0, 0);
    center->_South = InQuanta<LUMCompactFunctionImpNodeV>(-2, 0, 0, 0);
    center->_NorthWest = InQuanta<LUMCompactFunctionImpNodeUV>(0, 5, 0, 0);
    root.SetCenter(center);
  }

  // The items of a listing without the comment headings and the indentation, so that a reader's
  // listing (which has no comments) compares with the writer's.
  static std::string Items(const std::string& listing) {
    std::istringstream lines(listing);
    std::string items;
    for (std::string line; std::getline(lines, line);) {
      if (line.find('[') != std::string::npos) continue;
      const std::size_t label = line.find_first_not_of(' ', 6);
      items += line.substr(0, 6) + " " + line.substr(label) + "\n";
    }
    return items;
  }

  static Bytes Expected() {
    // 0xF3 is all four corners and both zero lower bounds; 0xF8 is all four edges and the centre,
    // with the quantum written out. A node's mask has two bits per coefficient, the value lowest
    // and the twist highest: 00 coded, 01 minus one, 10 zero, 11 plus one. It describes the
    // coefficient itself, not its difference. In the centre's 0x92, 0x80 announces a second child
    // byte (0x60, East and South), 0x10 is the North-West child and the low bits are the short
    // form.
    return Concat({{0xF3, 0xF8, 0xAE, 0x13},
                   DoubleBytes(2.0),
                   DoubleBytes(1.0),
                   DoubleBytes(0.25),
                   {0x80, 0x04, 0x06, 0x07},  // SW: +2, +3, -3, twist zero by the mask
                   {0x40, 0x06, 0x0E},        // SE: 5 - 2, x-slope flagged, 4 - (-3), twist -1 by the mask
                   {0x80, 0x17},              // NW: -6 - 5, slopes flagged, twist zero
                   {0x80, 0x1A, 0x03},        // NE: 7 - (-6), 2 - 3, y-slope and twist flagged
                   {0x40, 0xAA, 0x00, 0xAB},  // West: a North child of +1 quantum
                   {0x00, 0xA8, 0x06},        // East
                   {0x80, 0xAA, 0x00, 0xA6},  // South: a West child of x-slope -1 quantum
                   {0x00, 0x2A, 0x04},        // North
                   {0x92, 0x60, 0x00, 0xAA, 0x00, 0xA8, 0x05, 0x00, 0xA2, 0x0A}});  // Center
  }

  // Built anew for each test and already constructed when SetUp hangs the nodes on it.
  LUMCompactFunctionImp root{0.0, 2.0, 0.0, 1.0, 0.25};
};

TEST_F(AllSlotsFixture, WritesTheMasksRecordsLabelsAndCommentsOfTheLayout) {
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  root.StreamCompact(nullptr, writer);
  ASSERT_FALSE(writer.HasFailed()) << writer.Failure();
  // Checked against the same bytes that the reading tests start from, so writer and reader are
  // each held to the layout and not merely to one another.
  EXPECT_EQ(writer.Bytes(), Expected());
  EXPECT_EQ(writer.Listing(),
            "       [LUMCompactFunctionImp]\n"
            "000000   SW_SE_NW_NE_XY byte 0xf3 11110011\n"
            "000001   WENSC_Q byte 0xf8 11111000\n"
            "000002   NODE_NW_SE byte 0xae 10101110\n"
            "000003   NODE_NE_SE byte 0x13 00010011\n"
            "000004   _XMax double 2\n"
            "000012   _YMax double 1\n"
            "000020   _Quantum double 0.25\n"
            "         [Nodes]\n"
            "000028     Mask_Vals byte 0x80 10000000\n"
            "000029     Val_00 signed +2\n"
            "000030     Val_01 signed +3\n"
            "000031     Val_10 signed -3\n"
            "         [Nodes]\n"
            "000032     Mask_Vals byte 0x40 01000000\n"
            "000033     Val_00 - PreviousVal_00 signed +3\n"
            "000034     Val_10 - PreviousVal_10 signed +7\n"
            "         [Nodes]\n"
            "000035     Mask_Vals byte 0x80 10000000\n"
            "000036     Val_00 - PreviousVal_00 signed -11\n"
            "         [Nodes]\n"
            "000037     Mask_Vals byte 0x80 10000000\n"
            "000038     Val_00 - PreviousVal_00 signed +13\n"
            "000039     Val_01 - PreviousVal_01 signed -1\n"
            "         [NodesV]\n"
            "000040     SN byte 0x40 01000000\n"
            "           [Nodes]\n"
            "000041       Mask_Vals byte 0xaa 10101010\n"
            "           [NodesV]\n"
            "000042       SN byte 0x00 00000000\n"
            "             [Nodes]\n"
            "000043         Mask_Vals byte 0xab 10101011\n"
            "         [NodesV]\n"
            "000044     SN byte 0x00 00000000\n"
            "           [Nodes]\n"
            "000045       Mask_Vals byte 0xa8 10101000\n"
            "000046       Val_00 signed +3\n"
            "         [NodesU]\n"
            "000047     WE byte 0x80 10000000\n"
            "           [Nodes]\n"
            "000048       Mask_Vals byte 0xaa 10101010\n"
            "           [NodesU]\n"
            "000049       WE byte 0x00 00000000\n"
            "             [Nodes]\n"
            "000050         Mask_Vals byte 0xa6 10100110\n"
            "         [NodesU]\n"
            "000051     WE byte 0x00 00000000\n"
            "           [Nodes]\n"
            "000052       Mask_Vals byte 0x2a 00101010\n"
            "000053       Val_11 signed +2\n"
            "         [NodesUV]\n"
            "000054     WESN_SW_SE_NW_NE_Mask_Vals byte 0x92 10010010\n"
            "000055     WESN_2 byte 0x60 01100000\n"
            "           [NodesU]\n"
            "000056       WE byte 0x00 00000000\n"
            "             [Nodes]\n"
            "000057         Mask_Vals byte 0xaa 10101010\n"
            "           [NodesV]\n"
            "000058       SN byte 0x00 00000000\n"
            "             [Nodes]\n"
            "000059         Mask_Vals byte 0xa8 10101000\n"
            "000060         Val_00 signed -2\n"
            "           [NodesUV]\n"
            "000061       WESN_SW_SE_NW_NE_Mask_Vals byte 0x00 00000000\n"
            "             [Nodes]\n"
            "000062         Mask_Vals byte 0xa2 10100010\n"
            "000063         Val_01 signed +5\n");

  // Without the comment flag: no comment, and the coded coefficients carry the empty label.
  LUMMathStream quiet;
  quiet.KeepListing(1);
  root.StreamCompact(nullptr, quiet);
  EXPECT_EQ(quiet.Bytes(), Expected());
  // Without the flag the bytes stay the same, but the headings go and an item whose label is empty
  // shows "-" instead.
  EXPECT_EQ(quiet.Listing().find('['), std::string::npos) << quiet.Listing();
  EXPECT_EQ(quiet.Listing().find("Val_"), std::string::npos) << quiet.Listing();
  EXPECT_NE(quiet.Listing().find("000063 - signed +5\n"), std::string::npos) << quiet.Listing();
}

TEST_F(AllSlotsFixture, ReadsBackEveryNodeUnderTheWritersLabels) {
  const Bytes bytes = Expected();
  LUMMathStream reader(bytes.data(), bytes.size());
  reader._CommentFlag = 1;
  reader.KeepListing(1);
  LUMCompactFunctionImp read;
  read.UnStreamCompact(nullptr, reader);
  ASSERT_TRUE(read.IsValid()) << reader.Failure();
  EXPECT_TRUE(reader.AtEnd());
  // Four corners, West and its child, East, South and its child, North, and the centre with three
  // children: 4 + 2 + 1 + 2 + 1 + 4 = 14.
  EXPECT_EQ(CountAllNodes(read), 14);
  CompactTreeComparison(root, read).ExpectSameTrees();
  // The North-East corner depends on the corners before it: its value is -6 + 13 = 7 and its
  // x-slope 3 - 1 = 2, while the flags give it the y-slope 4 and the twist 0 of the North-West
  // one.
  const double(&ne)[2][2] = read.GetNorthEast()->_Coefficients;
  EXPECT_EQ(ne[0][0], 7 * 0.25);
  EXPECT_EQ(ne[0][1], 2 * 0.25);
  EXPECT_EQ(ne[1][0], 4 * 0.25);
  EXPECT_EQ(ne[1][1], 0.0);

  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  root.StreamCompact(nullptr, writer);
  EXPECT_EQ(Items(reader.Listing()), Items(writer.Listing()));
}

// A read that stops in the North-East corner, after its value and before its x-slope: the corners
// read so far stay hung, the North-East one with its value and 0.0 for the rest; nothing else.
TEST_F(AllSlotsFixture, AReadThatStopsKeepsTheNodesCreatedSoFar) {
  const Bytes bytes = Expected();
  // Offsets 0 to 38 are present. Offset 37 holds the North-East mask and 38 its value, so the read
  // fails on the x-slope at 39.
  LUMMathStream reader(bytes.data(), 39);
  LUMCompactFunctionImp read;
  read.UnStreamCompact(nullptr, reader);
  EXPECT_FALSE(read.IsValid());
  EXPECT_TRUE(reader.HasFailed());
  ASSERT_NE(read.GetNorthEast(), nullptr);
  const double(&ne)[2][2] = read.GetNorthEast()->_Coefficients;
  EXPECT_EQ(ne[0][0], 7 * 0.25);
  EXPECT_EQ(ne[0][1], 0.0);
  EXPECT_EQ(ne[1][0], 0.0);
  EXPECT_EQ(ne[1][1], 0.0);
  EXPECT_EQ(read.GetNorthWest()->_Coefficients[0][0], -6 * 0.25);
  EXPECT_EQ(CountAllNodes(read), 4);
  double xMin, xMax, yMin, yMax, q;
  read.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, q);
  // The domain was read before the nodes and stays in place, although the root is invalid.
  EXPECT_EQ(xMax, 2.0);
  EXPECT_EQ(q, 0.25);
}

// One same flag at a time: the corners' slopes and twists all differ but for one term of one pair.
struct SameFlagCase {
  const char* name;
  // 0 means that no term is copied, and then reference, r and c are not used.
  int corner;     // 1 SE, 2 NW, 3 NE
  int reference;  // 0 SW, 1 SE, 2 NW
  // Row and column in the 2x2 coefficients: 0,1 is the x-slope, 1,0 the y-slope and 1,1 the twist.
  int r;
  int c;
  // The expected third and fourth bytes of the stream.
  unsigned char nwSe;
  unsigned char neSe;
};
void PrintTo(const SameFlagCase& c, std::ostream* out) { *out << c.name; }

class SameFlags : public CompactLayout, public ::testing::WithParamInterface<SameFlagCase> {};

TEST_P(SameFlags, SetOneBitAndReadBack) {
  const SameFlagCase& c = GetParam();
  // Distinct codes of 2 or more for every term of every corner, and the same value in all four.
  double quanta[4][2][2] = {{{6, 10}, {14, 18}}, {{6, 11}, {15, 19}}, {{6, 12}, {16, 20}}, {{6, 13}, {17, 21}}};
  // Makes exactly one pair of terms equal. For NorthWestTwistAsSouthEast the twist 20 becomes 19,
  // which is SE's, and only bit 0x01 of the third byte may be set. The value 6 shared by all
  // corners must set no bit.
  if (c.corner > 0) quanta[c.corner][c.r][c.c] = quanta[c.reference][c.r][c.c];
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.25);
  LUMCompactFunctionImpNode* corners[4];
  for (int k = 0; k < 4; ++k) {
    double coefficients[2][2];
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 2; ++col) coefficients[r][col] = quanta[k][r][col] * 0.25;
    corners[k] = new LUMCompactFunctionImpNode(coefficients);
  }
  root.SetSouthWest(corners[0]);
  root.SetSouthEast(corners[1]);
  root.SetNorthWest(corners[2]);
  root.SetNorthEast(corners[3]);
  const Bytes bytes = Written(root, nullptr);
  // Stops the test before the two mask bytes are indexed if the stream is too short.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[2], c.nwSe);
  EXPECT_EQ(bytes[3], c.neSe);
  LUMCompactFunctionImp read;
  Read(bytes, nullptr, read);
  ASSERT_TRUE(read.IsValid());
  CompactTreeComparison(root, read).ExpectSameTrees();
}

// From the high bit down, the third byte holds SE's x- and y-slope as SW's, then NW's three terms
// as SW's, then NW's three as SE's. The fourth holds SE's twist as SW's, an unused bit, then NE's
// three terms as SE's and as NW's.
INSTANTIATE_TEST_SUITE_P(EachBit, SameFlags,
                         ::testing::Values(SameFlagCase{"NoneAndValuesNeverFlagged", 0, 0, 0, 0, 0x00, 0x00},
                                           SameFlagCase{"SouthEastXSlopeAsSouthWest", 1, 0, 0, 1, 0x80, 0x00},
                                           SameFlagCase{"SouthEastYSlopeAsSouthWest", 1, 0, 1, 0, 0x40, 0x00},
                                           SameFlagCase{"NorthWestXSlopeAsSouthWest", 2, 0, 0, 1, 0x20, 0x00},
                                           SameFlagCase{"NorthWestYSlopeAsSouthWest", 2, 0, 1, 0, 0x10, 0x00},
                                           SameFlagCase{"NorthWestTwistAsSouthWest", 2, 0, 1, 1, 0x08, 0x00},
                                           SameFlagCase{"NorthWestXSlopeAsSouthEast", 2, 1, 0, 1, 0x04, 0x00},
                                           SameFlagCase{"NorthWestYSlopeAsSouthEast", 2, 1, 1, 0, 0x02, 0x00},
                                           SameFlagCase{"NorthWestTwistAsSouthEast", 2, 1, 1, 1, 0x01, 0x00},
                                           SameFlagCase{"SouthEastTwistAsSouthWest", 1, 0, 1, 1, 0x00, 0x80},
                                           SameFlagCase{"NorthEastXSlopeAsSouthEast", 3, 1, 0, 1, 0x00, 0x20},
                                           SameFlagCase{"NorthEastYSlopeAsSouthEast", 3, 1, 1, 0, 0x00, 0x10},
                                           SameFlagCase{"NorthEastTwistAsSouthEast", 3, 1, 1, 1, 0x00, 0x08},
                                           SameFlagCase{"NorthEastXSlopeAsNorthWest", 3, 2, 0, 1, 0x00, 0x04},
                                           SameFlagCase{"NorthEastYSlopeAsNorthWest", 3, 2, 1, 0, 0x00, 0x02},
                                           SameFlagCase{"NorthEastTwistAsNorthWest", 3, 2, 1, 1, 0x00, 0x01},
                                           // A North-East corner equal to the South-West one is no pair of the table.
                                           SameFlagCase{"NorthEastXSlopeAsSouthWest", 3, 0, 0, 1, 0x00, 0x00}),
                         [](const ::testing::TestParamInfo<SameFlagCase>& info) {
                           // GoogleTest adds this to the test's name, so it has to be unique and
                           // made of letters, digits and underscores only.
                           return std::string(info.param.name);
                         });

// The reader settles a coefficient by the previous corner's same flag first, then by the other
// corner's, then by its value-mask bits, and reads a magnitude only when none of them applies.
TEST_F(CompactLayout, TheReaderDecidesByPreviousFlagThenOtherFlagThenMaskThenRead) {
  // The flags contradict each other on purpose: SW's x-slope is 3 and SE's is 7, yet NW claims
  // both. A stream from the writer would set both flags only for equal slopes and so could not
  // show which one the reader prefers.
  const Bytes bytes = Concat({{0xE3, 0x00, 0x35, 0x00},  // SW, SE, NW; NW x as SW and SE, y as SW, twist as SE
                              DoubleBytes(1.0),
                              DoubleBytes(1.0),
                              DoubleBytes(0.25),
                              {0x00, 0x04, 0x06, 0x0A, 0x08},  // SW: 2, 3, 5, 4
                              {0x00, 0x08, 0x08, 0x06, 0x0A},  // SE: 2 + 4, 3 + 4, 5 + 3, 4 + 5
                              {0x73}});                        // NW mask: value +1, x-slope coded, y-slope +1, twist -1
  LUMCompactFunctionImp read;
  LUMMathStream reader(bytes.data(), bytes.size());
  read.UnStreamCompact(nullptr, reader);
  ASSERT_TRUE(read.IsValid()) << reader.Failure();
  // No byte may follow NW's mask. Its x-slope bits say "coded", but the flag comes first, so
  // nothing is read for it.
  EXPECT_TRUE(reader.AtEnd());
  const double(&nw)[2][2] = read.GetNorthWest()->_Coefficients;
  EXPECT_EQ(nw[0][0], 1 * 0.25);  // the mask, with nothing read
  EXPECT_EQ(nw[0][1], 7 * 0.25);  // SE's (previous) over SW's (other)
  EXPECT_EQ(nw[1][0], 5 * 0.25);  // SW's (other) over the mask
  EXPECT_EQ(nw[1][1], 9 * 0.25);  // SE's (previous) over the mask
}

// One node alone in each root slot and in each child slot of a centre node: its presence bit, and
// the slot it comes back in.
struct LoneNodeCase {
  const char* name;
  // A plain function pointer, so that lambdas without captures and instances of CenterWith both
  // fit.
  void (*place)(LUMCompactFunctionImp& root);
  // Includes 0x03 for the two zero lower bounds: a South-West corner gives 0x80 + 0x03 = 0x83.
  unsigned char cornerMask;
  // Includes 0x02 for the standard quantum: a West node gives 0x80 + 0x02 = 0x82.
  unsigned char edgeMask;
  // What follows the two doubles: the bytes of the placed node and its child, if it has one.
  Bytes records;
};
void PrintTo(const LoneNodeCase& c, std::ostream* out) { *out << c.name; }

class LoneNodes : public CompactLayout, public ::testing::WithParamInterface<LoneNodeCase> {};

TEST_P(LoneNodes, SetTheirSlotsBitAndComeBackInTheirSlot) {
  const LoneNodeCase& c = GetParam();
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.025);
  c.place(root);
  const Bytes bytes = Written(root, nullptr);
  EXPECT_EQ(bytes, Concat({{c.cornerMask, c.edgeMask, 0x00, 0x00}, DoubleBytes(1.0), DoubleBytes(1.0), c.records}));
  LUMCompactFunctionImp read;
  Read(bytes, nullptr, read);
  ASSERT_TRUE(read.IsValid());
  CompactTreeComparison(root, read).ExpectSameTrees();
}

using UV = LUMCompactFunctionImpNodeUV;
// A centre node of zeros (short form 1) holding a single child of zeros in the given slot.
template <class Child, Child* UV::*slot>
void CenterWith(LUMCompactFunctionImp& root) {
  auto* center = new UV();
  // The slot is a template argument, so one function serves every child pointer, and the compiler
  // rejects a child type that does not match the slot.
  center->*slot = new Child();
  root.SetCenter(center);
}

// A corner of zeros is just its mask 0xAA, and an edge node has its child byte 0x00 before that. A
// centre node of zeros fits in the single byte 0x01. Its West, East, South and North children set
// 0x80 there and their own bit in a second byte, as in 0x81, 0x80. The diagonal children have bits
// 0x40 to 0x08 in the first byte, as in 0x41 for South-West.
INSTANTIATE_TEST_SUITE_P(
    EachSlot, LoneNodes,
    ::testing::Values(
        LoneNodeCase{"SouthWest",
                     [](LUMCompactFunctionImp& r) { r.SetSouthWest(new LUMCompactFunctionImpNode()); },
                     0x83,
                     0x02,
                     {0xAA}},
        LoneNodeCase{"SouthEast",
                     [](LUMCompactFunctionImp& r) { r.SetSouthEast(new LUMCompactFunctionImpNode()); },
                     0x43,
                     0x02,
                     {0xAA}},
        LoneNodeCase{"NorthWest",
                     [](LUMCompactFunctionImp& r) { r.SetNorthWest(new LUMCompactFunctionImpNode()); },
                     0x23,
                     0x02,
                     {0xAA}},
        LoneNodeCase{"NorthEast",
                     [](LUMCompactFunctionImp& r) { r.SetNorthEast(new LUMCompactFunctionImpNode()); },
                     0x13,
                     0x02,
                     {0xAA}},
        LoneNodeCase{"West",
                     [](LUMCompactFunctionImp& r) { r.SetWest(new LUMCompactFunctionImpNodeV()); },
                     0x03,
                     0x82,
                     {0x00, 0xAA}},
        LoneNodeCase{"East",
                     [](LUMCompactFunctionImp& r) { r.SetEast(new LUMCompactFunctionImpNodeV()); },
                     0x03,
                     0x42,
                     {0x00, 0xAA}},
        LoneNodeCase{"South",
                     [](LUMCompactFunctionImp& r) { r.SetSouth(new LUMCompactFunctionImpNodeU()); },
                     0x03,
                     0x22,
                     {0x00, 0xAA}},
        LoneNodeCase{"North",
                     [](LUMCompactFunctionImp& r) { r.SetNorth(new LUMCompactFunctionImpNodeU()); },
                     0x03,
                     0x12,
                     {0x00, 0xAA}},
        LoneNodeCase{"Center", [](LUMCompactFunctionImp& r) { r.SetCenter(new UV()); }, 0x03, 0x0A, {0x01}},
        LoneNodeCase{
            "CenterWest", CenterWith<LUMCompactFunctionImpNodeU, &UV::_West>, 0x03, 0x0A, {0x81, 0x80, 0x00, 0xAA}},
        LoneNodeCase{
            "CenterEast", CenterWith<LUMCompactFunctionImpNodeU, &UV::_East>, 0x03, 0x0A, {0x81, 0x40, 0x00, 0xAA}},
        LoneNodeCase{
            "CenterSouth", CenterWith<LUMCompactFunctionImpNodeV, &UV::_South>, 0x03, 0x0A, {0x81, 0x20, 0x00, 0xAA}},
        LoneNodeCase{
            "CenterNorth", CenterWith<LUMCompactFunctionImpNodeV, &UV::_North>, 0x03, 0x0A, {0x81, 0x10, 0x00, 0xAA}},
        LoneNodeCase{"CenterSouthWest", CenterWith<UV, &UV::_SouthWest>, 0x03, 0x0A, {0x41, 0x01}},
        LoneNodeCase{"CenterSouthEast", CenterWith<UV, &UV::_SouthEast>, 0x03, 0x0A, {0x21, 0x01}},
        LoneNodeCase{"CenterNorthWest", CenterWith<UV, &UV::_NorthWest>, 0x03, 0x0A, {0x11, 0x01}},
        LoneNodeCase{"CenterNorthEast", CenterWith<UV, &UV::_NorthEast>, 0x03, 0x0A, {0x09, 0x01}}),
    [](const ::testing::TestParamInfo<LoneNodeCase>& info) { return std::string(info.param.name); });

}  // namespace
