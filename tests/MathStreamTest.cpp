/*
 * Pins down the byte format of LUMMathStream, both in memory and in files. The two parameterised
 * suites run tables of signed magnitudes through it: valid ones are written, compared byte by byte
 * and read back, malformed ones have to raise the failure flag. The single tests cover the
 * fixed-size values, the plain mode, limits, misuse and the optional listing. The file tests share
 * a fixture that owns one temporary path and check the tag and mode at the head of a file. A
 * failure is a state of the stream, so tests ask HasFailed after the calls.
 */
#include <gtest/gtest.h>

#include "TempPath.h"

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "LUMMathStream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The compact code is the magnitude doubled plus the sign bit, cut into groups of seven bits,
// lowest group first; the top bit of a byte says that another one follows. Magnitude 64 with sign
// 0 becomes 128: the low seven bits are 0, giving 0x80, and the rest gives 0x01.
struct MagnitudeCase {
  unsigned long magnitude;
  short sign;
  Bytes encoded;
};
// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct; a failing case is then reported by its numbers instead of a raw dump of its bytes.
void PrintTo(const MagnitudeCase& c, std::ostream* out) { *out << "magnitude " << c.magnitude << ", sign " << c.sign; }

class CompactMagnitudes : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P(CompactMagnitudes, EncodeToTheDocumentedBytesAndReadBack) {
  const MagnitudeCase& c = GetParam();
  LUMMathStream writer;
  int written = 0;
  // The third argument receives the number of bytes used, the fourth says that a sign is carried,
  // and the fifth is an optional upper limit, absent here.
  writer.WriteULongWithSign(c.magnitude, c.sign, &written, 1, nullptr, "");
  ASSERT_FALSE(writer.HasFailed());
  EXPECT_EQ(writer.Bytes(), c.encoded);
  EXPECT_EQ(written, static_cast<int>(c.encoded.size()));

  LUMMathStream reader(c.encoded.data(), c.encoded.size());
  // 99 is no expected result in the table, so an output that the reader leaves untouched fails the
  // comparison.
  unsigned long magnitude = 99;
  short sign = 99;
  int read = 0;
  reader.ReadULongWithSign(magnitude, sign, &read, 1, nullptr, "");
  ASSERT_FALSE(reader.HasFailed()) << reader.Failure();
  EXPECT_EQ(magnitude, c.magnitude);
  EXPECT_EQ(sign, c.sign != 0 ? 1 : 0);
  EXPECT_EQ(read, written);
  EXPECT_TRUE(reader.AtEnd());
}

// The cases sit on the edges of the groups: 63 with sign 1 is 127 and still fits one byte, 64
// needs two, 8191 with sign 1 is 16383 and fills two, 8192 needs three. The last case doubles to
// 2^64 - 1, nine full groups and a single bit in the tenth byte.
INSTANTIATE_TEST_SUITE_P(
    VariableLength, CompactMagnitudes,
    ::testing::Values(MagnitudeCase{0, 0, {0x00}}, MagnitudeCase{2, 1, {0x05}}, MagnitudeCase{63, 0, {0x7e}},
                      MagnitudeCase{63, 1, {0x7f}}, MagnitudeCase{64, 0, {0x80, 0x01}},
                      MagnitudeCase{8191, 1, {0xff, 0x7f}}, MagnitudeCase{8192, 0, {0x80, 0x80, 0x01}},
                      MagnitudeCase{2147483648ul, 1, {0x81, 0x80, 0x80, 0x80, 0x10}},
                      // Any non-zero sign flag travels as 1.
                      MagnitudeCase{5, -7, {0x0b}},
                      MagnitudeCase{~0ul >> 1, 1, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}}));

TEST(MathStream, BytesAndDoublesHaveAFixedLayout) {
  LUMMathStream writer;
  writer.WriteUChar(0xa5, "mask");
  writer.WriteDouble(1.0, "one");
  writer.WriteDouble(-0.025, "quantum");
  // One byte for the mask, then eight for each double in IEEE 754 form with the lowest byte first:
  // 1.0 is 0x3ff0000000000000, so its 0xf0 and 0x3f come last.
  const Bytes expected = {0xa5, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0xbf};
  EXPECT_EQ(writer.Bytes(), expected);

  LUMMathStream reader(expected.data(), expected.size());
  unsigned char mask = 0;
  double one = 0.0;
  double quantum = 0.0;
  reader.ReadUChar(mask, "mask");
  reader.ReadDouble(one, "one");
  reader.ReadDouble(quantum, "quantum");
  EXPECT_FALSE(reader.HasFailed());
  EXPECT_EQ(mask, 0xa5);
  EXPECT_EQ(one, 1.0);
  EXPECT_EQ(quantum, -0.025);
}

// Mode 0 spends eight bytes on the magnitude, lowest first, and one on the sign, whatever the size
// of the number. Bytes in memory have no header, so the reader has to be given the same mode.
TEST(MathStream, PlainModeWritesMagnitudesInNineBytes) {
  LUMMathStream writer(0);
  EXPECT_FALSE(writer.IsCompact());
  writer.WriteULongWithSign(0x0102, 1, nullptr, 1, nullptr, "");
  const Bytes expected = {0x02, 0x01, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(writer.Bytes(), expected);

  LUMMathStream reader(expected.data(), expected.size(), 0);
  unsigned long magnitude = 0;
  short sign = 0;
  reader.ReadULongWithSign(magnitude, sign, nullptr, 1, nullptr, "");
  EXPECT_FALSE(reader.HasFailed());
  EXPECT_EQ(magnitude, 0x0102u);
  EXPECT_EQ(sign, 1);

  // The sign byte may be 0 or 1 only; the 2 has to be refused although all nine bytes are there.
  const Bytes badSign = {0, 0, 0, 0, 0, 0, 0, 0, 2};
  LUMMathStream badReader(badSign.data(), badSign.size(), 0);
  badReader.ReadULongWithSign(magnitude, sign, nullptr, 1, nullptr, "");
  EXPECT_TRUE(badReader.HasFailed());
}

struct MalformedCase {
  const char* name;
  Bytes input;
};
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedMagnitudes : public ::testing::TestWithParam<MalformedCase> {};

// A failed read gives 0, raises the flag and leaves the stream failed for every later read.
TEST_P(MalformedMagnitudes, RaiseTheFailureFlag) {
  const Bytes& input = GetParam().input;
  LUMMathStream reader(input.data(), input.size());
  // Starting from non-zero values shows that the failed read itself clears both outputs.
  unsigned long magnitude = 7;
  short sign = 1;
  reader.ReadULongWithSign(magnitude, sign, nullptr, 1, nullptr, "");
  EXPECT_TRUE(reader.HasFailed());
  EXPECT_FALSE(reader.Failure().empty());
  EXPECT_EQ(magnitude, 0u);
  EXPECT_EQ(sign, 0);
  // The second read meets a stream that has already failed and must still set its output,
  // replacing the 9 by 0.
  unsigned char byte = 9;
  reader.ReadUChar(byte, "");
  EXPECT_EQ(byte, 0);
}

// Each input breaks a different rule. 0x80 announces a byte that never comes; 0x82 0x00 spells 2
// with a needless empty group, so a number has one encoding only; ten bytes are the most a number
// may take. In the last input the tenth byte starts at bit 63, so its 0x02 would be bit 64.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedMagnitudes,
    ::testing::Values(MalformedCase{"Empty", {}}, MalformedCase{"UnfinishedGroup", {0x80}},
                      MalformedCase{"Overlong", {0x82, 0x00}},
                      MalformedCase{"ElevenBytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
                      MalformedCase{"BeyondSixtyFourBits",
                                    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// After one byte two are left, too few for a double. The position has to stay at 1, so a refused
// read takes no part of the value.
TEST(MathStream, ReadsPastTheEndFailWithoutConsuming) {
  const Bytes input = {1, 2, 3};
  LUMMathStream reader(input.data(), input.size());
  unsigned char byte = 0;
  reader.ReadUChar(byte, "");
  EXPECT_EQ(byte, 1);
  double value = 5.0;
  reader.ReadDouble(value, "");
  EXPECT_TRUE(reader.HasFailed());
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(reader.Position(), 1u);
  EXPECT_NE(reader.Failure().find("past the end"), std::string::npos);
}

TEST(MathStream, FixedArgumentsOfSignedMagnitudes) {
  const unsigned long maximum = 100;
  LUMMathStream refusing;
  // 101 exceeds the maximum of 100, and the refusal comes before output: not a single byte may
  // have been written.
  refusing.WriteULongWithSign(101, 0, nullptr, 1, &maximum, "");
  EXPECT_TRUE(refusing.HasFailed());
  EXPECT_TRUE(refusing.Bytes().empty());

  // The description keeps both numbers and the place in full, however long they are.
  const unsigned long largeMaximum = ~0ul - 1;
  LUMMathStream refusingLarge;
  refusingLarge.WriteULongWithSign(~0ul, 0, nullptr, 1, &largeMaximum, "");
  EXPECT_EQ(refusingLarge.Failure(), "magnitude 18446744073709551615 above the maximum 18446744073709551614 at byte 0");

  LUMMathStream writer;
  // Without a carried sign the magnitude is still doubled, and the sign argument of 1 is dropped:
  // 101 gives 202, written as 0xca 0x01; with the sign it would have been 203. Reading it back
  // under the maximum of 100 then fails, so the limit holds in both directions.
  writer.WriteULongWithSign(101, 1, nullptr, 0, nullptr, "");  // no sign carried
  EXPECT_EQ(writer.Bytes(), Bytes({0xca, 0x01}));
  LUMMathStream limitedReader(writer.Bytes().data(), writer.Bytes().size());
  unsigned long magnitude = 0;
  short sign = 0;
  limitedReader.ReadULongWithSign(magnitude, sign, nullptr, 0, &maximum, "");
  EXPECT_TRUE(limitedReader.HasFailed());

  // 0x03 is magnitude 1 with its sign bit set, which a reader told to expect no sign has to
  // refuse.
  const Bytes negative = {0x03};
  LUMMathStream unsignedReader(negative.data(), negative.size());
  unsignedReader.ReadULongWithSign(magnitude, sign, nullptr, 0, nullptr, "");
  EXPECT_TRUE(unsignedReader.HasFailed());
}

// A stream works in one direction only, and a call for the other one counts as a failure, as does
// closing a comment that was never opened.
TEST(MathStream, WrongDirectionAndUnbalancedCommentsFail) {
  LUMMathStream writer;
  unsigned char byte = 0;
  writer.ReadUChar(byte, "");
  EXPECT_TRUE(writer.HasFailed());

  const Bytes input = {1};
  LUMMathStream reader(input.data(), input.size());
  reader.WriteUChar(1, "");
  EXPECT_TRUE(reader.HasFailed());

  LUMMathStream unbalanced;
  unbalanced.DumpCommentEnd(nullptr);
  EXPECT_TRUE(unbalanced.HasFailed());
}

// Writes the same ten bytes whichever stream it gets: one for the mask, one for the magnitude (12
// with sign is 25) and eight for the double. The comment calls have to stay paired, as an
// unmatched end fails the stream.
void WriteSample(LUMMathStream& stream) {
  stream.DumpCommentBegin("Outer", 0);
  stream.WriteUChar(0x40, "WE");
  stream.DumpCommentBegin("Inner", 0);
  stream.WriteULongWithSign(12, 1, nullptr, 1, nullptr, "Val_00");
  stream.DumpCommentEnd(nullptr);
  stream.WriteDouble(0.5, "");
  stream.DumpCommentEnd(nullptr);
}

TEST(MathStream, LabelsAndCommentsLeaveTheBytesAloneAndFillTheListing) {
  LUMMathStream plain;
  WriteSample(plain);
  LUMMathStream annotated;
  annotated._CommentFlag = 1;
  annotated.KeepListing(1);
  WriteSample(annotated);
  EXPECT_EQ(annotated.Bytes(), plain.Bytes());
  EXPECT_TRUE(plain.Listing().empty());
  EXPECT_EQ(annotated.CommentDepth(), 0);
  // The first column is the offset of the value, so the double after two single bytes stands at 2.
  // Each open comment indents by two more columns, and an empty label shows as a dash.
  EXPECT_EQ(annotated.Listing(),
            "       [Outer]\n"
            "000000   WE byte 0x40 01000000\n"
            "         [Inner]\n"
            "000001     Val_00 signed -12\n"
            "000002   - double 0.5\n");
}

// GoogleTest builds a new fixture for each test, so each one gets its own path, and TearDown
// removes the file even when an assertion has failed.
class MathStreamFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path.c_str()); }
  std::string path = TempPathForCurrentTest(".bin");
};

TEST_F(MathStreamFile, RoundTripsWithATaggedHeader) {
  {
    // The inner scope ends the writer's life before the file is opened again; Close reports
    // whether the writing succeeded.
    LUMMathStream writer(path.c_str(), LUMMathStream::Direction::Write);
    writer.WriteUChar(7, "");
    writer.WriteULongWithSign(300, 1, nullptr, 1, nullptr, "");
    EXPECT_TRUE(writer.Close());
  }
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const Bytes contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Eight letters of tag and two more header bytes come before the data. The data are the 7 and
  // then 300 with its sign, 601, as 0xd9 0x04.
  const Bytes expected = {'L', 'U', 'M', 'M', 'S', 'T', 'R', 'M', 1, 1, 7, 0xd9, 0x04};
  EXPECT_EQ(contents, expected);
  EXPECT_TRUE(LUMMathStream::HasFileTag(contents.data(), contents.size()));
  // The tag needs all eight bytes and has to stand at the very start; seven bytes, or a start one
  // byte late, do not count.
  EXPECT_FALSE(LUMMathStream::HasFileTag(contents.data(), 7));
  EXPECT_FALSE(LUMMathStream::HasFileTag(contents.data() + 1, contents.size() - 1));

  LUMMathStream reader(path.c_str(), LUMMathStream::Direction::Read, 0);
  EXPECT_TRUE(reader.IsCompact());  // the mode comes from the header
  unsigned char byte = 0;
  unsigned long magnitude = 0;
  short sign = 0;
  reader.ReadUChar(byte, "");
  EXPECT_FALSE(reader.AtEnd());
  reader.ReadULongWithSign(magnitude, sign, nullptr, 1, nullptr, "");
  EXPECT_FALSE(reader.HasFailed());
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(magnitude, 300u);
  EXPECT_EQ(sign, 1);
  EXPECT_TRUE(reader.AtEnd());
  reader.ReadUChar(byte, "");
  EXPECT_TRUE(reader.HasFailed());
}

// A short or altered tag is reported as missing, while an intact tag followed by an unknown or
// cut-off header is reported as unsupported.
TEST_F(MathStreamFile, RefusesFilesWithoutTheTag) {
  struct Case {
    Bytes contents;
    const char* failure;
  };
  const Case cases[] = {
      {{}, "no LUMMSTRM tag"},
      {{'L', 'U', 'M', 'C'}, "no LUMMSTRM tag"},
      {{'L', 'U', 'M', 'M', 'S', 'T', 'R', 'X', 1, 1}, "no LUMMSTRM tag"},
      {{'L', 'U', 'M', 'M', 'S', 'T', 'R', 'M', 2, 1}, "unsupported"},
      {{'L', 'U', 'M', 'M', 'S', 'T', 'R', 'M', 1}, "unsupported"},
  };
  for (const Case& c : cases) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it. Opening truncates, so nothing remains of the previous case.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.contents.data()), c.contents.size());
    LUMMathStream reader(path.c_str(), LUMMathStream::Direction::Read);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_NE(reader.Failure().find(c.failure), std::string::npos) << reader.Failure();
  }
  LUMMathStream missing((path + ".missing").c_str(), LUMMathStream::Direction::Read);
  EXPECT_TRUE(missing.HasFailed());
  EXPECT_NE(missing.Failure().find("cannot open"), std::string::npos);
}

}  // namespace
