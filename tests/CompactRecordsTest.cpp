/*
 * Checks, byte by byte, the compact records in which the nodes of a function tree are written to
 * and read from a LUMMathStream. Calls go through Access with the object root, whose quantum turns
 * coefficients into whole counts. A round trip builds nodes with InQuanta, writes them, compares
 * the bytes, then reads those bytes back and compares the coefficients. Node records come first
 * because U, V and UV records embed them beside the records of their children. Refusals are judged
 * by the return code and by a counter of reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CompactStreamTestAccess.h"
#include "LUMError.h"

namespace {

using Access = LUMCompactFunctionImpTestAccess;
using Bytes = std::vector<unsigned char>;

// A power of two, so whole counts multiplied by it are exact in binary floating point and can be
// compared with EXPECT_EQ without a tolerance.
constexpr double quantum = 0.25;

class CompactRecords : public ::testing::Test {
 protected:
  // The counter lives outside the fixture and would otherwise carry over from one test to the
  // next, upsetting the exact counts expected from Reports().
  void SetUp() override { LUMKEPnullResetReports(); }
  static long Reports() { return LUMKEPnullReports().count; }

  // A node whose coefficients are the given numbers of quanta (value, x-slope, y-slope, twist).
  template <class Node = LUMCompactFunctionImpNode>
  static Node* InQuanta(double value, double xSlope, double ySlope, double twist) {
    // The first index is the y order and the second the x order, so [0][1] is the x-slope and
    // [1][0] the y-slope. Codes, signs and same flags use the same layout. The caller owns the
    // returned node.
    const double coefficients[2][2] = {{value * quantum, xSlope * quantum}, {ySlope * quantum, twist * quantum}};
    return new Node(coefficients);
  }

  LUMMathStream ReaderOf(const LUMMathStream& writer) {
    return LUMMathStream(writer.Bytes().data(), writer.Bytes().size());
  }

  LUMCompactFunctionImp root{0.0, 1.0, 0.0, 1.0, quantum};
};

// The mask has two bits per coefficient, lowest pair first: value, x-slope, y-slope, twist. 10
// stands for zero, 11 for +1, 01 for -1, and 00 for a larger count. Example: counts -1, 1, 0, -1
// give the pairs 01, 11, 10, 01, which read from the top pair down are 01 10 11 01, or 0x6D.
struct ValueMaskCase {
  double quanta[4];
  unsigned char mask;
};
// GoogleTest calls this overload to describe a failing case. The mask is cast to int so that it
// prints as a number, and the stream is put back to decimal for whatever is printed next.
void PrintTo(const ValueMaskCase& c, std::ostream* out) {
  *out << "quanta " << c.quanta[0] << ", " << c.quanta[1] << ", " << c.quanta[2] << ", " << c.quanta[3] << ", mask 0x"
       << std::hex << static_cast<int>(c.mask) << std::dec;
}

class ValueMasks : public CompactRecords, public ::testing::WithParamInterface<ValueMaskCase> {};

TEST_P(ValueMasks, SettleCoefficientsOfAtMostOneQuantum) {
  const ValueMaskCase& c = GetParam();
  std::unique_ptr<LUMCompactFunctionImpNode> node(InQuanta(c.quanta[0], c.quanta[1], c.quanta[2], c.quanta[3]));
  int codes[2][2], signs[2][2];
  unsigned char mask = 0;
  ASSERT_EQ(Access::GetStreamValues(root, node.get(), codes, signs, mask), 0);
  EXPECT_EQ(mask, c.mask);
}

// Fractions are cut toward zero, not rounded: 0.9 and -0.99 both count as 0, so that case has the
// mask of an all-zero node. In the last case -1.2 becomes -1 and is settled by the pair 01, while
// 2.5 and -3 leave 00 pairs, giving 0x60.
INSTANTIATE_TEST_SUITE_P(Examples, ValueMasks,
                         ::testing::Values(ValueMaskCase{{0, 0, 0, 0}, 0xAA}, ValueMaskCase{{1, 0, 0, 0}, 0xAB},
                                           ValueMaskCase{{0.9, -0.99, 0.5, -0.1}, 0xAA},
                                           ValueMaskCase{{-1, 1, 0, -1}, 0x6D},
                                           ValueMaskCase{{2.5, -3, 0.4, -1.2}, 0x60}));

TEST_F(CompactRecords, GetStreamValuesRefusesMissingArgumentsAndUncountableCoefficients) {
  int codes[2][2], signs[2][2];
  // Starts nonzero to show that a refused call clears the mask instead of leaving it alone.
  unsigned char mask = 7;
  EXPECT_EQ(Access::GetStreamValues(root, nullptr, codes, signs, mask), 1);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(Reports(), 1);
  // A count is kept as an int magnitude with a separate sign, so 2^31 is out of range on both
  // sides, -2^31 included. Each refusal adds one report, which takes the total from 1 to 5.
  const double uncountable[] = {std::numeric_limits<double>::infinity(), std::nan(""), 2147483648.0 * quantum,
                                -2147483648.0 * quantum};
  for (double coefficient : uncountable) {
    std::unique_ptr<LUMCompactFunctionImpNode> node(InQuanta(0, 0, 0, 0));
    node->_Coefficients[1][0] = coefficient;
    EXPECT_EQ(Access::GetStreamValues(root, node.get(), codes, signs, mask), 1) << coefficient;
  }
  EXPECT_EQ(Reports(), 5);
  std::unique_ptr<LUMCompactFunctionImpNode> largest(InQuanta(0, 0, 2147483647.0, 0));
  EXPECT_EQ(Access::GetStreamValues(root, largest.get(), codes, signs, mask), 0);
}

// A signed number is stored as twice its magnitude, plus one if it is negative: 5 becomes 0x0A,
// and -7 becomes 15, or 0x0F.
TEST_F(CompactRecords, NodeRecordWritesTheMaskThenTheLargerCodes) {
  std::unique_ptr<LUMCompactFunctionImpNode> node(InQuanta(5, -7, 1, 0));
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  ASSERT_EQ(Access::StreamNode(root, node.get(), writer), 0);
  // Mask: value and x-slope coded (00), y-slope +1 (11), twist zero (10); then 5 and -7.
  EXPECT_EQ(writer.Bytes(), Bytes({0xB0, 0x0A, 0x0F}));
  EXPECT_EQ(writer.CommentDepth(), 0);
  const std::string& listing = writer.Listing();
  EXPECT_NE(listing.find("[Nodes]"), std::string::npos);
  EXPECT_NE(listing.find("Mask_Vals byte 0xb0"), std::string::npos);
  EXPECT_NE(listing.find("Val_00 signed +5"), std::string::npos);
  EXPECT_NE(listing.find("Val_01 signed -7"), std::string::npos);

  // With neither the comment flag nor the listing on, the bytes have to be the same: annotations
  // must not change the record.
  LUMMathStream quiet;
  ASSERT_EQ(Access::StreamNode(root, node.get(), quiet), 0);
  EXPECT_EQ(quiet.Bytes(), writer.Bytes());

  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNode read;
  // The reader also hands back magnitudes and signs, in the same form in which a node record takes
  // the arrays of a previous corner.
  int codes[2][2], signs[2][2];
  ASSERT_EQ(Access::UnStreamNode(root, &read, reader, &codes, &signs), 0);
  EXPECT_EQ(read._Coefficients[0][0], 5 * quantum);
  EXPECT_EQ(read._Coefficients[0][1], -7 * quantum);
  EXPECT_EQ(read._Coefficients[1][0], quantum);
  EXPECT_EQ(read._Coefficients[1][1], 0.0);
  EXPECT_EQ(codes[0][1], 7);
  EXPECT_EQ(signs[0][1], 1);
}

// Given the arrays of corner A, larger codes are written as differences from A's signed counts.
// Reading needs the same arrays and flags as writing, because A's counts are added back to the
// differences.
TEST_F(CompactRecords, AgainstAPreviousCornerWritesDifferencesAndSkipsSameTerms) {
  // The twist equals A's 30 too, but its same flag is clear, so a zero difference is still
  // written. The y-slope has the mask pair 00 like a coded term; only its flag tells the reader
  // that no number follows.
  std::unique_ptr<LUMCompactFunctionImpNode> node(InQuanta(5, -7, 9, 30));
  const int codesA[2][2] = {{3, 4}, {9, 30}};
  const int signsA[2][2] = {{0, 0}, {0, 0}};
  const unsigned char sameA[2][2] = {{0, 0}, {1, 0}};  // y-slope equal to A's
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  ASSERT_EQ(Access::StreamNode(root, node.get(), writer, &codesA, &signsA, &sameA), 0);
  // 5 - 3 = +2, -7 - 4 = -11, y-slope settled by its same flag, 30 - 30 = 0.
  EXPECT_EQ(writer.Bytes(), Bytes({0x00, 0x04, 0x17, 0x00}));
  EXPECT_NE(writer.Listing().find("Val_01 - PreviousVal_01 signed -11"), std::string::npos);
  EXPECT_NE(writer.Listing().find("Val_11 - PreviousVal_11 signed +0"), std::string::npos);

  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNode read;
  int codes[2][2], signs[2][2];
  ASSERT_EQ(Access::UnStreamNode(root, &read, reader, &codes, &signs, &codesA, &signsA, &sameA), 0);
  EXPECT_EQ(read._Coefficients[0][0], 5 * quantum);
  EXPECT_EQ(read._Coefficients[0][1], -7 * quantum);
  EXPECT_EQ(read._Coefficients[1][0], 9 * quantum);
  EXPECT_EQ(read._Coefficients[1][1], 30 * quantum);
}

// Differences of counts near +-2^31 wrap in 32 bits and come back exactly.
TEST_F(CompactRecords, DifferencesWrapInThirtyTwoBits) {
  // Keeping the leading 21 of 31 binary digits clears the low ten, which leaves 2147482624, the
  // magnitude also used for corner A below.
  const double large = 2147483647.0;  // keeps 21 binary digits: 2^31 - 1024
  std::unique_ptr<LUMCompactFunctionImpNode> node(InQuanta(large, -large, 0, 0));
  const int codesA[2][2] = {{2147482624, 2147482624}, {0, 0}};
  const int signsA[2][2] = {{1, 0}, {0, 0}};
  // -2048 is stored as 2 * 2048 + 1 = 4097, which needs two bytes: the low seven bits, 1, with the
  // continuation bit give 0x81, and the remaining 32 gives 0x20. +2048 is stored as 4096, hence
  // 0x80, 0x20.
  LUMMathStream writer;
  ASSERT_EQ(Access::StreamNode(root, node.get(), writer, &codesA, &signsA), 0);
  // (2^31 - 1024) - (-(2^31 - 1024)) wraps to -2048, and its negation to +2048.
  EXPECT_EQ(writer.Bytes(), Bytes({0xA0, 0x81, 0x20, 0x80, 0x20}));

  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNode read;
  int codes[2][2], signs[2][2];
  // Adding back has to wrap as well: for the value, -2147482624 - 2048 = -2147484672, and 2^32
  // more is 2147482624.
  ASSERT_EQ(Access::UnStreamNode(root, &read, reader, &codes, &signs, &codesA, &signsA), 0);
  EXPECT_EQ(codes[0][0], 2147482624);
  EXPECT_EQ(signs[0][0], 0);
  EXPECT_EQ(codes[0][1], 2147482624);
  EXPECT_EQ(signs[0][1], 1);
}

// One signed magnitude as it stands in a record, with the outcome expected of the reader. codeA
// and signA matter only if againstA is set, which makes the magnitude a difference from corner A.
// code and resultSign are compared only when result is 0.
struct MagnitudeCase {
  // Becomes part of the test's name through the generator given at the instantiation, so it must
  // be unique and hold only letters, digits or underscores.
  const char* name;
  bool againstA;
  int codeA;
  int signA;
  unsigned long magnitude;
  short sign;
  int result;  // of the reader: 0 when accepted
  int code;
  int resultSign;
};
void PrintTo(const MagnitudeCase& c, std::ostream* out) { *out << c.name; }

class ReadMagnitudes : public CompactRecords, public ::testing::WithParamInterface<MagnitudeCase> {};

// The value is read from a single signed magnitude (mask 0xA8: only the value coded).
TEST_P(ReadMagnitudes, AcceptOnlyWhatAWriterProduces) {
  const MagnitudeCase& c = GetParam();
  // The record is put together by hand because some cases hold numbers that StreamNode does not
  // write.
  LUMMathStream writer;
  writer.WriteUChar(0xA8, "");  // value coded, the rest zero
  writer.WriteULongWithSign(c.magnitude, c.sign, nullptr, 1, nullptr, "");
  LUMMathStream reader = ReaderOf(writer);
  const int codesA[2][2] = {{c.codeA, 0}, {0, 0}};
  const int signsA[2][2] = {{c.signA, 0}, {0, 0}};
  LUMCompactFunctionImpNode read;
  int codes[2][2], signs[2][2];
  const int result = Access::UnStreamNode(root, &read, reader, &codes, &signs, c.againstA ? &codesA : nullptr,
                                          c.againstA ? &signsA : nullptr);
  ASSERT_EQ(result, c.result);
  if (result != 0) return;
  EXPECT_EQ(codes[0][0], c.code);
  EXPECT_EQ(signs[0][0], c.resultSign);
}

// Plain codes and differences have different limits. A plain code must stay below 2^31 and within
// 21 binary digits, but a difference may be exactly -2^31, which 32 bits can hold: 1024 - 2^31 =
// -2147482624 is accepted. The sum is checked too: -1 - 2147483647 = -2^31 is refused, as its
// magnitude does not fit an int. In WrappingDifference, 2147482624 + 2048 = 2^31 + 1024 wraps to
// -2147482624.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMagnitudes,
    ::testing::Values(MagnitudeCase{"LargestCode", false, 0, 0, 2147482624ul, 1, 0, 2147482624, 1},
                      // Compress keeps 21 binary digits: a code with more is no writer's.
                      MagnitudeCase{"CodeOf31Digits", false, 0, 0, 2147483647ul, 1, Access::kOverlongCode, 0, 0},
                      MagnitudeCase{"CodeOf22Digits", false, 0, 0, 2097153ul, 0, Access::kOverlongCode, 0, 0},
                      MagnitudeCase{"CodeOfTwoTo31", false, 0, 0, 2147483648ul, 1, Access::kBadData, 0, 0},
                      MagnitudeCase{"HugeCode", false, 0, 0, 1ul << 40, 0, Access::kBadData, 0, 0},
                      MagnitudeCase{"DifferenceOfMinusTwoTo31", true, 1024, 0, 2147483648ul, 1, 0, 2147482624, 1},
                      MagnitudeCase{"DifferenceOfPlusTwoTo31", true, 1, 0, 2147483648ul, 0, Access::kBadData, 0, 0},
                      MagnitudeCase{"DifferenceAboveTwoTo31", true, 0, 0, 2147483649ul, 1, Access::kBadData, 0, 0},
                      MagnitudeCase{"ResultOfMinusTwoTo31", true, 1, 1, 2147483647ul, 1, Access::kBadData, 0, 0},
                      MagnitudeCase{"WrappingDifference", true, 2147482624, 0, 2048, 0, 0, 2147482624, 1},
                      // A writer sets the sign flag only on a negative code or difference.
                      MagnitudeCase{"NegativeZeroCode", false, 0, 0, 0, 1, Access::kBadData, 0, 0},
                      MagnitudeCase{"NegativeZeroDifference", true, 5, 0, 0, 1, Access::kBadData, 0, 0}),
    [](const ::testing::TestParamInfo<MagnitudeCase>& info) { return std::string(info.param.name); });

TEST_F(CompactRecords, SameFlagWithoutTheCornersArraysIsReported) {
  const Bytes input = {0x00, 0x00};
  LUMMathStream reader(input.data(), input.size());
  // Marks the x-slope as equal to corner B's, though no codes or signs of B are passed from which
  // it could be taken.
  const unsigned char sameB[2][2] = {{0, 1}, {0, 0}};
  LUMCompactFunctionImpNode read;
  EXPECT_EQ(Access::UnStreamNode(root, &read, reader, nullptr, nullptr, nullptr, nullptr, nullptr, &sameB), 1);
  EXPECT_EQ(Reports(), 1);
}

// A U record is a child mask, the node's own record, then the child's whole record. Here 0x40
// announces East and 0xAA is the all-zero node; the child has no children, 0x00, and a coded value
// of 3, stored as 6.
TEST_F(CompactRecords, URecordWithOnlyAnEastChild) {
  std::unique_ptr<LUMCompactFunctionImpNodeU> node(InQuanta<LUMCompactFunctionImpNodeU>(0, 0, 0, 0));
  node->_East = InQuanta<LUMCompactFunctionImpNodeU>(3, 0, 0, 0);
  LUMMathStream writer;
  writer._CommentFlag = 1;
  writer.KeepListing(1);
  ASSERT_EQ(Access::StreamU(root, node.get(), writer), 0);
  EXPECT_EQ(writer.Bytes(), Bytes({0x40, 0xAA, 0x00, 0xA8, 0x06}));
  EXPECT_EQ(writer.CommentDepth(), 0);
  // The number on the left is the byte's offset in the stream. The child's [NodesU] stands at the
  // indentation of its parent's [Nodes], so the comment of the node record must end before that of
  // the child begins.
  EXPECT_EQ(writer.Listing(),
            "       [NodesU]\n"
            "000000   WE byte 0x40 01000000\n"
            "         [Nodes]\n"
            "000001     Mask_Vals byte 0xaa 10101010\n"
            "         [NodesU]\n"
            "000002     WE byte 0x00 00000000\n"
            "           [Nodes]\n"
            "000003       Mask_Vals byte 0xa8 10101000\n"
            "000004       Val_00 signed +3\n");

  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNodeU read;
  ASSERT_EQ(Access::UnStreamU(root, &read, reader), 0);
  EXPECT_EQ(read._West, nullptr);
  ASSERT_NE(read._East, nullptr);
  EXPECT_EQ(read._East->_Coefficients[0][0], 3 * quantum);
  // Bytes left over would mean that writer and reader disagree on the length of a record.
  EXPECT_TRUE(reader.AtEnd());
}

// South is written before North. South's mask 0xA2 has its 00 pair at the x-slope, with -2 stored
// as 5; North's mask 0x2A has it at the twist, with 4 stored as 8.
TEST_F(CompactRecords, VRecordCarriesBothChildren) {
  std::unique_ptr<LUMCompactFunctionImpNodeV> node(InQuanta<LUMCompactFunctionImpNodeV>(2, 0, 0, 0));
  node->_South = InQuanta<LUMCompactFunctionImpNodeV>(0, -2, 0, 0);
  node->_North = InQuanta<LUMCompactFunctionImpNodeV>(0, 0, 0, 4);
  LUMMathStream writer;
  ASSERT_EQ(Access::StreamV(root, node.get(), writer), 0);
  EXPECT_EQ(writer.Bytes(), Bytes({0xC0, 0xA8, 0x04, 0x00, 0xA2, 0x05, 0x00, 0x2A, 0x08}));
  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNodeV read;
  ASSERT_EQ(Access::UnStreamV(root, &read, reader), 0);
  ASSERT_NE(read._South, nullptr);
  ASSERT_NE(read._North, nullptr);
  EXPECT_EQ(read._South->_Coefficients[0][1], -2 * quantum);
  EXPECT_EQ(read._North->_Coefficients[1][1], 4 * quantum);
}

// The low three bits of a UV record's first byte select a short form: 1 is a node whose counts are
// all zero, 2 is one with value +1 and the rest zero, and 0 means that a node record follows.
struct ShortFormCase {
  double value;
  double twist;
  Bytes encoded;
};
void PrintTo(const ShortFormCase& c, std::ostream* out) { *out << "value " << c.value << ", twist " << c.twist; }

class UVShortForms : public CompactRecords, public ::testing::WithParamInterface<ShortFormCase> {};

TEST_P(UVShortForms, SpareTheNodeRecord) {
  const ShortFormCase& c = GetParam();
  std::unique_ptr<LUMCompactFunctionImpNodeUV> node(InQuanta<LUMCompactFunctionImpNodeUV>(c.value, 0, 0, c.twist));
  LUMMathStream writer;
  ASSERT_EQ(Access::StreamUV(root, node.get(), writer), 0);
  EXPECT_EQ(writer.Bytes(), c.encoded);
  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNodeUV read;
  ASSERT_EQ(Access::UnStreamUV(root, &read, reader), 0);
  // The writer cuts counts toward zero, so a twist of 0.5 still gets the all-zero short form and
  // reads back as 0.
  EXPECT_EQ(read._Coefficients[0][0], std::trunc(c.value) * quantum);
  EXPECT_EQ(read._Coefficients[1][1], std::trunc(c.twist) * quantum);
  EXPECT_TRUE(reader.AtEnd());
}

// A value of -1 has no short form and needs the mask 0xA9. Value and twist both at +1 need one
// too: 11 10 10 11, or 0xEB.
INSTANTIATE_TEST_SUITE_P(Forms, UVShortForms,
                         ::testing::Values(ShortFormCase{0.0, 0.5, {0x01}}, ShortFormCase{1.0, 0.0, {0x02}},
                                           ShortFormCase{-1.0, 0.0, {0x00, 0xA9}},
                                           ShortFormCase{1.0, 1.0, {0x00, 0xEB}},
                                           ShortFormCase{7.0, 0.0, {0x00, 0xA8, 0x0E}}));

// In the first byte 0x08 flags NorthEast, and 0x80 says that a second byte follows to name the
// half children. 0x09 is therefore NorthEast plus short form 1, and the child itself is the single
// byte 0x02.
TEST_F(CompactRecords, UVRecordWritesTheSecondMaskOnlyForHalves) {
  std::unique_ptr<LUMCompactFunctionImpNodeUV> node(InQuanta<LUMCompactFunctionImpNodeUV>(0, 0, 0, 0));
  node->_NorthEast = InQuanta<LUMCompactFunctionImpNodeUV>(1, 0, 0, 0);
  LUMMathStream quadrantOnly;
  ASSERT_EQ(Access::StreamUV(root, node.get(), quadrantOnly), 0);
  EXPECT_EQ(quadrantOnly.Bytes(), Bytes({0x09, 0x02}));

  // South sets 0x20 in the second byte. Its V record, 0x00 and 0xAA, goes before NorthEast's, so
  // the reader must take halves before quadrants.
  node->_South = InQuanta<LUMCompactFunctionImpNodeV>(0, 0, 0, 0);
  LUMMathStream withHalf;
  ASSERT_EQ(Access::StreamUV(root, node.get(), withHalf), 0);
  EXPECT_EQ(withHalf.Bytes(), Bytes({0x89, 0x20, 0x00, 0xAA, 0x02}));
  LUMMathStream reader = ReaderOf(withHalf);
  LUMCompactFunctionImpNodeUV read;
  ASSERT_EQ(Access::UnStreamUV(root, &read, reader), 0);
  EXPECT_NE(read._South, nullptr);
  ASSERT_NE(read._NorthEast, nullptr);
  EXPECT_EQ(read._NorthEast->_Coefficients[0][0], quantum);
}

// The reports field separates two kinds of refusal: an undefined short form returns 1 and adds a
// report, while truncated or inconsistent input returns kBadData and adds none.
struct BadUVCase {
  const char* name;
  Bytes input;
  int result;
  long reports;
};
void PrintTo(const BadUVCase& c, std::ostream* out) { *out << c.name; }

class BadUVRecords : public CompactRecords, public ::testing::WithParamInterface<BadUVCase> {};

TEST_P(BadUVRecords, AreRefused) {
  const BadUVCase& c = GetParam();
  LUMMathStream reader(c.input.data(), c.input.size());
  LUMCompactFunctionImpNodeUV read;
  EXPECT_EQ(Access::UnStreamUV(root, &read, reader), c.result);
  EXPECT_EQ(Reports(), c.reports);
}

// 0x81 promises a halves byte, which must be present, name at least one half and keep its low bits
// clear. 0x41 flags a child whose record does not follow, and 0x00, 0xA8 ends before the coded
// value.
INSTANTIATE_TEST_SUITE_P(Inputs, BadUVRecords,
                         ::testing::Values(BadUVCase{"ShortForm3", {0x03}, 1, 1}, BadUVCase{"ShortForm7", {0x07}, 1, 1},
                                           BadUVCase{"HalvesByteWithLowBits", {0x81, 0x21}, Access::kBadData, 0},
                                           BadUVCase{"HalvesFlaggedButNone", {0x81, 0x00}, Access::kBadData, 0},
                                           BadUVCase{"TruncatedHalves", {0x81}, Access::kBadData, 0},
                                           BadUVCase{"TruncatedNode", {0x00, 0xA8}, Access::kBadData, 0},
                                           BadUVCase{"TruncatedChild", {0x41}, Access::kBadData, 0}),
                         [](const ::testing::TestParamInfo<BadUVCase>& info) { return std::string(info.param.name); });

// Child masks of U and V use only the top two bits. 0x20 is refused although a well-formed node
// record comes after it.
TEST_F(CompactRecords, ChildMasksWithUnusedBitsAreRefused) {
  const Bytes input = {0x20, 0xAA};
  LUMMathStream uReader(input.data(), input.size());
  LUMCompactFunctionImpNodeU u;
  EXPECT_EQ(Access::UnStreamU(root, &u, uReader), Access::kBadData);
  LUMMathStream vReader(input.data(), input.size());
  LUMCompactFunctionImpNodeV v;
  EXPECT_EQ(Access::UnStreamV(root, &v, vReader), Access::kBadData);
}

// A stream constructed with 0 is refused before a byte is written or consumed. Each of the eight
// calls adds one report.
TEST_F(CompactRecords, EveryRecordRefusesAPlainStream) {
  LUMCompactFunctionImpNodeUV node;  // serves as base, and its own kind
  LUMCompactFunctionImpNodeU u;
  LUMCompactFunctionImpNodeV v;
  LUMMathStream writer(0);
  writer._CommentFlag = 1;
  EXPECT_EQ(Access::StreamNode(root, &node, writer), 1);
  EXPECT_EQ(Access::StreamU(root, &u, writer), 1);
  EXPECT_EQ(Access::StreamV(root, &v, writer), 1);
  EXPECT_EQ(Access::StreamUV(root, &node, writer), 1);
  EXPECT_TRUE(writer.Bytes().empty());
  EXPECT_EQ(writer.CommentDepth(), 0);
  const Bytes input(16, 0);
  LUMMathStream reader(input.data(), input.size(), 0);
  EXPECT_EQ(Access::UnStreamNode(root, &node, reader, nullptr, nullptr), 1);
  EXPECT_EQ(Access::UnStreamU(root, &u, reader), 1);
  EXPECT_EQ(Access::UnStreamV(root, &v, reader), 1);
  EXPECT_EQ(Access::UnStreamUV(root, &node, reader), 1);
  EXPECT_EQ(reader.Position(), 0u);
  EXPECT_EQ(Reports(), 8);
}

// A reader returns 2 for a missing node, which sets it apart from the 1 for a plain stream; a
// writer returns 1 in both cases.
TEST_F(CompactRecords, MissingNodesGiveOneToWritersAndTwoToReaders) {
  LUMMathStream writer;
  writer._CommentFlag = 1;
  EXPECT_EQ(Access::StreamNode(root, nullptr, writer), 1);
  EXPECT_EQ(Access::StreamU(root, nullptr, writer), 1);
  EXPECT_EQ(Access::StreamV(root, nullptr, writer), 1);
  EXPECT_EQ(Access::StreamUV(root, nullptr, writer), 1);
  EXPECT_EQ(writer.CommentDepth(), 0);  // each writer ended the comment it opened
  const Bytes input(16, 0);
  LUMMathStream reader(input.data(), input.size());
  EXPECT_EQ(Access::UnStreamNode(root, nullptr, reader, nullptr, nullptr), 2);
  EXPECT_EQ(Access::UnStreamU(root, nullptr, reader), 2);
  EXPECT_EQ(Access::UnStreamV(root, nullptr, reader), 2);
  EXPECT_EQ(Access::UnStreamUV(root, nullptr, reader), 2);
}

// A chain of U nodes: the slot's node and depth levels below it.
LUMCompactFunctionImpNodeU* ChainU(int depth) {
  // Makes depth + 1 nodes in all, linked through _East. The caller owns the first one.
  auto* node = new LUMCompactFunctionImpNodeU();
  if (depth > 0) node->_East = ChainU(depth - 1);
  return node;
}

TEST_F(CompactRecords, TreesDeeperThanTheLimitAreRefusedOnBothSides) {
  // Levels below the slot's node, which is level 1.
  const int limit = LUMCompactFunctionImp::kLargestTreeLevels - 1;
  // With the first node this makes exactly kLargestTreeLevels levels, the deepest tree that
  // passes; the second chain has one more.
  std::unique_ptr<LUMCompactFunctionImpNodeU> deepest(ChainU(limit));
  LUMMathStream writer;
  ASSERT_EQ(Access::StreamU(root, deepest.get(), writer), 0);
  LUMMathStream reader = ReaderOf(writer);
  LUMCompactFunctionImpNodeU read;
  EXPECT_EQ(Access::UnStreamU(root, &read, reader), 0);
  EXPECT_EQ(Reports(), 0);

  std::unique_ptr<LUMCompactFunctionImpNodeU> tooDeep(ChainU(limit + 1));
  LUMMathStream refused;
  refused._CommentFlag = 1;
  EXPECT_EQ(Access::StreamU(root, tooDeep.get(), refused), 1);
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(refused.CommentDepth(), 0);

  // What the writer would have produced one level deeper.
  Bytes input;
  // Adds limit + 1 records that each announce an East child, so the closing record lies one level
  // past the limit. The bytes are otherwise well formed, which leaves depth as the only ground for
  // refusal.
  for (int level = 0; level <= limit; ++level) input.insert(input.end(), {0x40, 0xAA});
  input.insert(input.end(), {0x00, 0xAA});
  LUMMathStream deepReader(input.data(), input.size());
  LUMCompactFunctionImpNodeU deepRead;
  EXPECT_EQ(Access::UnStreamU(root, &deepRead, deepReader), Access::kTooDeep);
}

// The failure lies two levels below the UV node. Each enclosing writer has to end its own comment
// on the way out and pass the 1 upward without reporting again, hence a depth of 0 and a single
// report.
TEST_F(CompactRecords, WriterStoppingAtAnUncountableCoefficientClosesItsComments) {
  std::unique_ptr<LUMCompactFunctionImpNodeUV> node(InQuanta<LUMCompactFunctionImpNodeUV>(0, 0, 0, 0));
  node->_West = InQuanta<LUMCompactFunctionImpNodeU>(3, 0, 0, 0);
  node->_West->_East = InQuanta<LUMCompactFunctionImpNodeU>(0, 0, 0, 0);
  // Infinity has no count, so this node's own record fails once its child mask 0x00 is already
  // out. Bytes written before the failure stay in the stream.
  node->_West->_East->_Coefficients[0][1] = std::numeric_limits<double>::infinity();
  // A valid child that comes after West in the writing order, to show that the writer stops at the
  // failure instead of going on to the next child.
  node->_NorthEast = InQuanta<LUMCompactFunctionImpNodeUV>(4, 0, 0, 0);
  LUMMathStream writer;
  writer._CommentFlag = 1;
  EXPECT_EQ(Access::StreamUV(root, node.get(), writer), 1);
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(writer.CommentDepth(), 0);
  // The UV masks, the West child up to its own node, its East child's mask; nothing of NorthEast.
  EXPECT_EQ(writer.Bytes(), Bytes({0x89, 0x80, 0x40, 0xA8, 0x06, 0x00}));
}

}  // namespace
