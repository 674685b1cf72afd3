#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "CompactStreamTrees.h"
#include "LUMError.h"

namespace {

using Access = LUMCompactFunctionImpTestAccess;
using Bytes = std::vector<unsigned char>;

Bytes DoubleBytes(double value) {
  Bytes bytes(8);
  std::uint64_t pattern;
  std::memcpy(&pattern, &value, sizeof pattern);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(pattern >> (8 * i));
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class CompactLayout : public ::testing::Test {
 protected:
  void SetUp() override { LUMKEPnullResetReports(); }
  static long Reports() { return LUMKEPnullReports().count; }

  static LUMCompactFunctionImpNode* Corner(double value, double xSlope, double ySlope, double twist) {
    const double coefficients[2][2] = {{value, xSlope}, {ySlope, twist}};
    return new LUMCompactFunctionImpNode(coefficients);
  }
  static Bytes Written(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp* previous) {
    LUMMathStream writer;
    root.StreamCompact(previous, writer);
    EXPECT_FALSE(writer.HasFailed()) << writer.Failure();
    EXPECT_EQ(writer.CommentDepth(), 0);
    return writer.Bytes();
  }
  // Reads bytes into a fresh root; the stream is expected to be used up when the read succeeds.
  static void Read(const Bytes& bytes, const LUMCompactFunctionImp* previous, LUMCompactFunctionImp& into) {
    LUMMathStream reader(bytes.data(), bytes.size());
    into.UnStreamCompact(previous, reader);
    if (into.IsValid()) {
      EXPECT_TRUE(reader.AtEnd());
    }
  }
};

TEST_F(CompactLayout, ZeroLowerBoundsAndTheStandardQuantumCostOneBitEach) {
  const LUMCompactFunctionImp root(0.0, 2.0, 0.0, 1.0, 0.025);
  EXPECT_EQ(Written(root, nullptr), Concat({{0x03, 0x02, 0x00, 0x00}, DoubleBytes(2.0), DoubleBytes(1.0)}));
  LUMCompactFunctionImp read;
  Read(Written(root, nullptr), nullptr, read);
  ASSERT_TRUE(read.IsValid());
  double xMin, xMax, yMin, yMax, q;
  read.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, q);
  EXPECT_EQ(xMax, 2.0);
  EXPECT_EQ(yMax, 1.0);
  EXPECT_EQ(q, 0.025);
}

TEST_F(CompactLayout, OtherBoundsAndQuantaAreWrittenInOrder) {
  const double nearStandard = std::nextafter(0.025, 1.0);
  const LUMCompactFunctionImp root(-1.0, 3.0, -0.0, 5.0, nearStandard);
  // -0.0 is not taken for 0.0: it is written so that it reads back with its sign.
  EXPECT_EQ(Written(root, nullptr), Concat({{0x00, 0x00, 0x00, 0x00}, DoubleBytes(-1.0), DoubleBytes(3.0),
                                            DoubleBytes(-0.0), DoubleBytes(5.0), DoubleBytes(nearStandard)}));
}

TEST_F(CompactLayout, APreviousFunctionSuppliesTheRectangleAndQuantum) {
  LUMCompactFunctionImp root(1.0, 2.0, 3.0, 4.0, 0.5);
  root.SetSouthWest(Corner(2.0, 0.0, 0.0, 0.0));
  const LUMCompactFunctionImp previous(1.0, 2.0, 3.0, 4.0, 0.5);
  const Bytes bytes = Written(root, &previous);
  EXPECT_EQ(bytes, Bytes({0x8C, 0x04, 0x00, 0x00, 0xA8, 0x08}));

  LUMCompactFunctionImp withPrevious;
  Read(bytes, &previous, withPrevious);
  EXPECT_TRUE(withPrevious.IsValid());
  EXPECT_EQ(Reports(), 0);
  CompactTreeComparison(root, withPrevious).ExpectSameTrees();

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
  EXPECT_EQ(Written(root, &previous),
            Concat({{0x0A, 0x00, 0x00, 0x00}, DoubleBytes(3.0), DoubleBytes(4.0), DoubleBytes(0.5)}));
}

TEST_F(CompactLayout, EqualSlopesOfTheCornersAreFlaggedAndValuesDiffer) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.25);
  root.SetSouthWest(Corner(2.0, 1.0, -3.0, 5.0));
  root.SetSouthEast(Corner(3.0, 1.0, -3.0, 5.0));
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  root.StreamCompact(nullptr, writer);
  // SW: mask 0x00 and four codes; SE: all three slopes flagged, only the value difference 12 - 8.
  EXPECT_EQ(writer.Bytes(), Concat({{0xC3, 0x00, 0xC0, 0x80}, DoubleBytes(1.0), DoubleBytes(1.0), DoubleBytes(0.25),
                                    {0x00, 0x10, 0x08, 0x19, 0x28, 0x00, 0x08}}));
  const std::string& listing = writer.Listing();
  EXPECT_EQ(listing.rfind("       [LUMCompactFunctionImp]\n", 0), 0u) << listing;
  EXPECT_NE(listing.find("Val_00 - PreviousVal_00 signed +4"), std::string::npos) << listing;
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
  EXPECT_EQ(writer.Bytes(), Concat({{0x43, 0x00, 0x00, 0x00}, DoubleBytes(1.0), DoubleBytes(1.0), DoubleBytes(0.25),
                                    {0xA0, 0x11, 0x18}}));
  EXPECT_NE(writer.Listing().find("Val_00 - PreviousVal_00 signed -8"), std::string::npos);
  EXPECT_NE(writer.Listing().find("Val_01 - PreviousVal_01 signed +12"), std::string::npos);
}

TEST_F(CompactLayout, ACommentedWriterWritesTheSameBytes) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.001);
  CompactTreeBuilder(7, 0.001).FillRoot(root, 3);
  LUMMathStream commented;
  commented._CommentFlag = 1;
  root.StreamCompact(nullptr, commented);
  EXPECT_EQ(commented.Bytes(), Written(root, nullptr));
  EXPECT_EQ(commented.CommentDepth(), 0);
}

struct RoundTripCase {
  unsigned seed;
  double quantum;
  bool withPrevious;
  int depth;
};
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << "seed " << c.seed << ", quantum " << c.quantum << (c.withPrevious ? ", with" : ", without")
       << " previous, depth " << c.depth;
}

class CompactRoundTrips : public CompactLayout, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(CompactRoundTrips, GiveBackEveryCodeAndSign) {
  const RoundTripCase& c = GetParam();
  LUMCompactFunctionImp root(-1.5, 2.5, 0.0, 1.0, c.quantum);
  CompactTreeBuilder(c.seed, c.quantum).FillRoot(root, c.depth);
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
  EXPECT_EQ(plain.Bytes().size(), 4u + 16u);
  EXPECT_EQ(plain.CommentDepth(), 0);
  EXPECT_EQ(Reports(), 1);

  LUMCompactFunctionImp read;
  LUMMathStream reader(plain.Bytes().data(), plain.Bytes().size(), 0);
  read.UnStreamCompact(nullptr, reader);
  EXPECT_FALSE(read.IsValid());
  EXPECT_EQ(Reports(), 2);
}

TEST_F(CompactLayout, UnusableDomainsLeaveTheRootInvalidWithoutReport) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double domains[][5] = {
      {0.0, 0.0, 0.0, 1.0, 0.5},      {0.0, 1.0, 0.0, 1e-21, 0.5},      {0.0, 1.0, 0.0, 1.0, 0.0},
      {0.0, 1.0, 0.0, 1.0, -0.5},     {0.0, 1.0, 0.0, 1.0, std::nan("")}, {0.0, infinity, 0.0, 1.0, 0.5},
      {-infinity, 1.0, 0.0, 1.0, 0.5}, {0.0, 1.0, 0.0, 1.0, infinity},
  };
  for (const auto& domain : domains) {
    // A South-West corner of zeros after the five doubles.
    Bytes bytes = {0x80, 0x00, 0x00, 0x00};
    for (double value : domain) bytes = Concat({bytes, DoubleBytes(value)});
    bytes.push_back(0xAA);
    LUMCompactFunctionImp read;
    Read(bytes, nullptr, read);
    EXPECT_FALSE(read.IsValid()) << domain[1] << " " << domain[3] << " " << domain[4];
    EXPECT_EQ(CountAllNodes(read), 0);
  }
  EXPECT_EQ(Reports(), 0);
}

TEST_F(CompactLayout, AnUncountableCornerStopsTheWriterBeforeAnyByte) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.5);
  root.SetNorthWest(Corner(0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0));
  LUMMathStream writer;
  writer._CommentFlag = 1;
  root.StreamCompact(nullptr, writer);
  EXPECT_TRUE(writer.Bytes().empty());
  EXPECT_EQ(writer.CommentDepth(), 0);
  EXPECT_EQ(Reports(), 1);
}

TEST_F(CompactLayout, UnusedMaskBitsAreRefused) {
  const Bytes cases[] = {{0x03, 0x03, 0x00, 0x00}, {0x03, 0x02, 0x00, 0x40}};
  for (const Bytes& masks : cases) {
    const Bytes bytes = Concat({masks, DoubleBytes(2.0), DoubleBytes(1.0)});
    LUMCompactFunctionImp read;
    Read(bytes, nullptr, read);
    EXPECT_FALSE(read.IsValid());
  }
}

}  // namespace
