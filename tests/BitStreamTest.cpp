#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "BitStreamTestAccess.h"
#include "BitStreamTrees.h"
#include "LUMCompactMemoryStreamBits.h"

namespace {

using bitstream_trees::BitText;
using bitstream_trees::StreamOf;
using Access = LUMCompactFunctionImpTestAccess;
using Root = LUMCompactFunctionImp;

const std::vector<double> header = {-1.0, 2.0, 0.5, 1.5, 0.25};
const std::string emptySlots = "000000000";

Root RootWithCorner(const double coefficients[2][2]) {
  Root root(-1.0, 2.0, 0.5, 1.5, 0.25);
  root.SetSouthWest(new LUMCompactFunctionImpNode(coefficients));
  return root;
}

int SlotCount(const Root& root) {
  int count = 0;
  ForEachRootSlot(root, [&](const auto* slot) { count += slot != nullptr; });
  return count;
}

TEST(BitStream, EmptyRootIsFiveDoublesAndNineZeroBits) {
  const Root written(-1.0, 2.0, 0.5, 1.5, 0.25);
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(written.Stream(stream), 0);
  EXPECT_EQ(stream.Doubles(), header);
  EXPECT_EQ(BitText(stream), emptySlots);

  Root read;
  ASSERT_EQ(read.UnStream(stream), 0);
  EXPECT_EQ(read.IsValid(), 1);
  EXPECT_EQ(SlotCount(read), 0);
  EXPECT_EQ(stream.RemainingBits(), 0u);
}

struct CoefficientBitsCase {
  double value;  // with a quantum of 0.25
  std::string bits;
  double readBack;
};
void PrintTo(const CoefficientBitsCase& c, std::ostream* out) {
  *out << std::setprecision(12) << c.value << " as bits " << c.bits;
}

class CoefficientBits : public ::testing::TestWithParam<CoefficientBitsCase> {};

// The corner's value coefficient is followed by three zero coefficients and eight empty slots.
TEST_P(CoefficientBits, WriteAndReadBack) {
  const CoefficientBitsCase& c = GetParam();
  const double coefficients[2][2] = {{c.value, 0.0}, {0.0, 0.0}};
  const Root written = RootWithCorner(coefficients);
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(written.Stream(stream), 0);
  EXPECT_EQ(BitText(stream), "1" + c.bits + "000" + "00000000");

  Root read;
  ASSERT_EQ(read.UnStream(stream), 0);
  const LUMCompactFunctionImpNode* corner = nullptr;
  ForEachRootSlot(read, [&](const auto* slot) {
    if (corner == nullptr) corner = slot;
  });
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->_Coefficients[0][0], c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Fields, CoefficientBits,
                         ::testing::Values(CoefficientBitsCase{0.0, "0", 0.0}, CoefficientBitsCase{0.2, "0", 0.0},
                                           CoefficientBitsCase{-0.2, "0", 0.0},
                                           // presence, length 00001, sign, no code bits
                                           CoefficientBitsCase{-0.25,
                                                               "1"
                                                               "00001"
                                                               "1",
                                                               -0.25},
                                           // 13 quanta: length 4, code 1101 without its leading 1
                                           CoefficientBitsCase{13 * 0.25,
                                                               "1"
                                                               "00100"
                                                               "0"
                                                               "101",
                                                               13 * 0.25},
                                           CoefficientBitsCase{3.3,
                                                               "1"
                                                               "00100"
                                                               "0"
                                                               "101",
                                                               3.25},
                                           // 2^31 - 1 quanta keep 21 digits: thirty stored bits, the last ten zero
                                           CoefficientBitsCase{(2147483648.0 - 1.0) * 0.25,
                                                               "1"
                                                               "11111"
                                                               "0"
                                                               "11111111111111111111"
                                                               "0000000000",
                                                               (2147483648.0 - 1024.0) * 0.25}));

// Coefficients with no place in the 5-bit length make Stream fail before anything is put.
TEST(BitStream, UnquantisableCoefficientFailsTheWrite) {
  const double tooLarge = 2147483648.0 * 0.25;
  for (const double value : {tooLarge, -tooLarge, 1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    const double coefficients[2][2] = {{1.0, value}, {0.0, 0.0}};
    const Root written = RootWithCorner(coefficients);
    LUMCompactMemoryStreamBits stream;
    EXPECT_EQ(written.Stream(stream), Root::kStreamUnquantisableCoefficient) << value;
    EXPECT_EQ(BitText(stream), "") << value;
    EXPECT_TRUE(stream.Doubles().empty()) << value;
  }
}

TEST(BitStream, PresenceWithoutLengthFailsTheRead) {
  LUMCompactMemoryStreamBits stream = StreamOf(header,
                                               "1"
                                               "1"
                                               "00000"
                                               "0"
                                               "000" +
                                                   std::string(8, '0'));
  Root read;
  EXPECT_EQ(read.UnStream(stream), Root::kStreamEmptyLength);
  EXPECT_EQ(read.IsValid(), 0);
}

struct BadDomainCase {
  const char* name;
  std::vector<double> header;
};
void PrintTo(const BadDomainCase& c, std::ostream* out) { *out << c.name; }

class BadDomain : public ::testing::TestWithParam<BadDomainCase> {};

TEST_P(BadDomain, IsRefusedWithAnEmptyTree) {
  const double one[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
  Root read = RootWithCorner(one);
  LUMCompactMemoryStreamBits stream = StreamOf(GetParam().header, emptySlots);
  EXPECT_EQ(read.UnStream(stream), Root::kStreamBadDomain);
  EXPECT_EQ(read.IsValid(), 0);
  EXPECT_EQ(SlotCount(read), 0);
  EXPECT_EQ(read.Eval(0.0, 1.0), 0.0);
}

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Headers, BadDomain,
                         ::testing::Values(BadDomainCase{"NoWidth", {1.0, 1.0, 0.0, 1.0, 0.1}},
                                           BadDomainCase{"TinyWidth", {1.0, 1.0 + 1e-21, 0.0, 1.0, 0.1}},
                                           BadDomainCase{"ReversedHeight", {0.0, 1.0, 1.0, 0.0, 0.1}},
                                           BadDomainCase{"ZeroQuantum", {0.0, 1.0, 0.0, 1.0, 0.0}},
                                           BadDomainCase{"NegativeQuantum", {0.0, 1.0, 0.0, 1.0, -0.1}},
                                           BadDomainCase{"InfiniteQuantum", {0.0, 1.0, 0.0, 1.0, infinity}},
                                           BadDomainCase{"NaNQuantum", {0.0, 1.0, 0.0, 1.0, notANumber}},
                                           BadDomainCase{"InfiniteBound", {0.0, infinity, 0.0, 1.0, 0.1}},
                                           BadDomainCase{"OverflowingWidth", {-1e308, 1e308, 0.0, 1.0, 0.1}},
                                           BadDomainCase{"NaNBound", {0.0, 1.0, notANumber, 1.0, 0.1}}),
                         [](const ::testing::TestParamInfo<BadDomainCase>& info) { return info.param.name; });

// A chain of U nodes below the South slot, levels + 1 nodes long, as the writer puts it.
std::string SouthChainBits(int levels) {
  std::string bits =
      "000000"
      "1";
  for (int level = 0; level < levels; ++level)
    bits +=
        "0000"
        "1";
  bits +=
      "0000"
      "0"
      "0";
  bits += std::string(levels, '0');
  return bits +
         "0"
         "0";
}

Root RootWithSouthChain(int levels) {
  Root root(-1.0, 2.0, 0.5, 1.5, 0.25);
  auto* node = new LUMCompactFunctionImpNodeU();
  root.SetSouth(node);
  for (int level = 0; level < levels; ++level) node = node->_West = new LUMCompactFunctionImpNodeU();
  return root;
}

TEST(BitStream, TreeDepthIsBoundedBelowEachRootSlot) {
  // The slot's node is level 1, so the deepest tree has this many levels below it.
  const int belowSlot = Root::kLargestTreeLevels - 1;
  const Root deepest = RootWithSouthChain(belowSlot);
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(deepest.Stream(stream), 0);
  ASSERT_EQ(BitText(stream), SouthChainBits(belowSlot));
  Root read;
  EXPECT_EQ(read.UnStream(stream), 0);

  const Root tooDeep = RootWithSouthChain(belowSlot + 1);
  LUMCompactMemoryStreamBits refused;
  EXPECT_EQ(tooDeep.Stream(refused), Root::kStreamTreeTooDeep);

  LUMCompactMemoryStreamBits hostile = StreamOf(header, SouthChainBits(belowSlot + 1));
  EXPECT_EQ(read.UnStream(hostile), Root::kStreamTreeTooDeep);
  EXPECT_EQ(read.IsValid(), 0);
  // Far deeper input stops at the same bound instead of recursing on.
  LUMCompactMemoryStreamBits veryDeep = StreamOf(header, SouthChainBits(100000));
  EXPECT_EQ(read.UnStream(veryDeep), Root::kStreamTreeTooDeep);
}

TEST(BitStream, NodeRecordsRefuseAMissingNode) {
  Root root(-1.0, 2.0, 0.5, 1.5, 0.25);
  for (int kind = 0; kind < 4; ++kind) {
    LUMCompactMemoryStreamBits stream = StreamOf({}, "1111");
    EXPECT_EQ(Access::StreamNodeWithoutNode(root, stream, kind), Root::kStreamNoNodeToWrite) << kind;
    EXPECT_EQ(Access::UnStreamNodeWithoutNode(root, stream, kind), Root::kStreamNoNodeToRead) << kind;
    EXPECT_EQ(stream.RemainingBits(), 4u) << kind;
    EXPECT_EQ(stream.BitCount(), 4u) << kind;
  }
}

// Every coefficient reads back as exactly what the stream stores of it, the tree keeps its shape and
// the previous tree of the reader is gone; writing the function read gives the same bits again.
TEST(BitStream, RandomTreesReadBackAsStoredAndWriteAgainBitForBit) {
  const double previous[2][2] = {{7.0, 7.0}, {7.0, 7.0}};
  int nodes = 0;
  for (const double quantum : {0.25, 0.1, 1e-3, 1.0 / 3.0}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      bitstream_trees::RandomTreeBuilder builder(seed, quantum, 4, 0.45);
      const std::unique_ptr<Root> written = builder.Root();
      LUMCompactMemoryStreamBits stream;
      ASSERT_EQ(written->Stream(stream), 0);

      Root read = RootWithCorner(previous);
      ASSERT_EQ(read.UnStream(stream), 0);
      EXPECT_EQ(read.IsValid(), 1);
      EXPECT_EQ(stream.RemainingBits(), 0u);
      nodes += bitstream_trees::CompareRoots(*written, read);

      LUMCompactMemoryStreamBits again;
      ASSERT_EQ(read.Stream(again), 0);
      EXPECT_EQ(again.Doubles(), stream.Doubles());
      EXPECT_EQ(again.Bytes(), stream.Bytes());
      EXPECT_EQ(again.BitCount(), stream.BitCount());
    }
  }
  // The trees must be rich enough to exercise the records of every kind.
  EXPECT_GT(nodes, 1000);
}

// A stream that fails its n-th operation and every later one with its own code, counting the calls.
class FailingStream final : public LUMCompactStreamBits {
 public:
  static constexpr int kFailure = 77;
  FailingStream(LUMCompactMemoryStreamBits& inner, int failingCall) : _Inner(inner), _FailingCall(failingCall) {}

  int GetBits(short count, unsigned char* buffer, int first) override {
    return Call() ? _Inner.GetBits(count, buffer, first) : kFailure;
  }
  int GetDouble(double& value) override { return Call() ? _Inner.GetDouble(value) : kFailure; }
  int PutBits(short count, const unsigned char* buffer, int first) override {
    return Call() ? _Inner.PutBits(count, buffer, first) : kFailure;
  }
  int PutDouble(const double& value) override { return Call() ? _Inner.PutDouble(value) : kFailure; }

  int calls = 0;

 private:
  bool Call() {
    ++calls;
    return calls < _FailingCall;
  }
  LUMCompactMemoryStreamBits& _Inner;
  int _FailingCall;
};

// Whichever operation of the stream fails, its code comes back unchanged and nothing more is asked of
// the stream; a failed read leaves the root invalid.
TEST(BitStream, StreamFailuresStopAtOnceAndComeBackUnchanged) {
  bitstream_trees::RandomTreeBuilder builder(3, 0.1, 3, 0.5);
  const std::unique_ptr<Root> written = builder.Root();
  LUMCompactMemoryStreamBits counting;
  FailingStream all(counting, std::numeric_limits<int>::max());
  ASSERT_EQ(written->Stream(all), 0);
  const int operations = all.calls;
  ASSERT_GT(operations, 100);

  for (int failing = 1; failing <= operations; ++failing) {
    LUMCompactMemoryStreamBits sink;
    FailingStream writer(sink, failing);
    ASSERT_EQ(written->Stream(writer), FailingStream::kFailure) << failing;
    ASSERT_EQ(writer.calls, failing);

    LUMCompactMemoryStreamBits source = counting;
    FailingStream reader(source, failing);
    Root read;
    ASSERT_EQ(read.UnStream(reader), FailingStream::kFailure) << failing;
    ASSERT_EQ(reader.calls, failing);
    ASSERT_EQ(read.IsValid(), 0) << failing;
  }
}

// A read that stops inside the tree keeps the nodes built so far, with the coefficients read so far.
TEST(BitStream, TruncatedTreeKeepsThePartialTreeInvalid) {
  // The corner holds 1.0 = 4 quanta, then the stream ends before its x-slope.
  LUMCompactMemoryStreamBits stream = StreamOf(header,
                                               "1"
                                               "1"
                                               "00011"
                                               "0"
                                               "00");
  const double previous[2][2] = {{7.0, 7.0}, {7.0, 7.0}};
  Root read = RootWithCorner(previous);
  read.SetCenter(new LUMCompactFunctionImpNodeUV());
  EXPECT_EQ(read.UnStream(stream), LUMCompactMemoryStreamBits::kEndOfData);
  EXPECT_EQ(read.IsValid(), 0);
  EXPECT_EQ(SlotCount(read), 1);
  const LUMCompactFunctionImpNode* corner = nullptr;
  ForEachRootSlot(read, [&](const auto* slot) {
    if (corner == nullptr) corner = slot;
  });
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->_Coefficients[0][0], 1.0);
  EXPECT_EQ(corner->_Coefficients[0][1], 0.0);
  EXPECT_EQ(corner->_Coefficients[1][1], 0.0);
  double xMin, xMax, yMin, yMax, quantum;
  read.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  EXPECT_EQ(std::vector<double>({xMin, xMax, yMin, yMax, quantum}), header);
}

// Values in quanta of 0.25, as the format codes them by hand: presence, 5-bit length, sign, then the
// code below its leading 1.
const std::string oneQuantum =
    "1"
    "00001"
    "0";
const std::string twoQuanta =
    "1"
    "00010"
    "0"
    "0";
const std::string threeQuanta =
    "1"
    "00010"
    "0"
    "1";
const std::string fourQuanta =
    "1"
    "00011"
    "0"
    "00";
const std::string fiveQuanta =
    "1"
    "00011"
    "0"
    "01";
const std::string sixQuanta =
    "1"
    "00011"
    "0"
    "10";
const std::string sevenQuanta =
    "1"
    "00011"
    "0"
    "11";
const std::string eightQuanta =
    "1"
    "00100"
    "0"
    "000";
const std::string nineQuanta =
    "1"
    "00100"
    "0"
    "001";

// A present node whose value is the given field and whose slopes and twist are zero, followed by the
// presence bits of its empty child slots.
std::string PresentNode(const std::string& value, int emptyChildren) {
  return "1" + value + "000" + std::string(emptyChildren, '0');
}

template <class Node>
Node* NodeOfQuanta(double quanta) {
  const double coefficients[2][2] = {{quanta * 0.25, 0.0}, {0.0, 0.0}};
  return new Node(coefficients);
}

// Every root slot and every child slot of each kind holds a node, and siblings differ by their value,
// so that any two slots, children or coefficients taken in another order give other bits.
Root RootWithEverySlot() {
  using U = LUMCompactFunctionImpNodeU;
  using V = LUMCompactFunctionImpNodeV;
  using UV = LUMCompactFunctionImpNodeUV;
  Root root(-1.0, 2.0, 0.5, 1.5, 0.25);
  const double southWest[2][2] = {{0.25, 0.5}, {0.75, 1.0}};
  root.SetSouthWest(new LUMCompactFunctionImpNode(southWest));
  root.SetSouthEast(NodeOfQuanta<LUMCompactFunctionImpNode>(2));
  root.SetNorthWest(NodeOfQuanta<LUMCompactFunctionImpNode>(3));
  root.SetNorthEast(NodeOfQuanta<LUMCompactFunctionImpNode>(4));
  V* west = NodeOfQuanta<V>(5);
  west->_South = NodeOfQuanta<V>(1);
  west->_North = NodeOfQuanta<V>(2);
  root.SetWest(west);
  root.SetEast(NodeOfQuanta<V>(6));
  U* south = NodeOfQuanta<U>(7);
  south->_West = NodeOfQuanta<U>(1);
  south->_East = NodeOfQuanta<U>(2);
  root.SetSouth(south);
  root.SetNorth(NodeOfQuanta<U>(8));
  UV* center = NodeOfQuanta<UV>(9);
  center->_West = NodeOfQuanta<U>(1);
  center->_East = NodeOfQuanta<U>(2);
  center->_South = NodeOfQuanta<V>(3);
  center->_North = NodeOfQuanta<V>(4);
  center->_SouthWest = NodeOfQuanta<UV>(5);
  center->_SouthEast = NodeOfQuanta<UV>(6);
  center->_NorthWest = NodeOfQuanta<UV>(7);
  center->_NorthEast = NodeOfQuanta<UV>(8);
  root.SetCenter(center);
  return root;
}

// The bits of RootWithEverySlot: the nine slots in the order SouthWest, SouthEast, NorthWest,
// NorthEast, West, East, South, North, Center; V children South then North; U children West then
// East; UV children West, East, South, North, SouthWest, SouthEast, NorthWest, NorthEast.
const std::string everySlotBits =
    "1" + oneQuantum + twoQuanta + threeQuanta + fourQuanta +  // SouthWest, all four coefficients
    PresentNode(twoQuanta, 0) + PresentNode(threeQuanta, 0) + PresentNode(fourQuanta, 0) + "1" + fiveQuanta + "000" +
    PresentNode(oneQuantum, 2) + PresentNode(twoQuanta, 2) +                              // West
    PresentNode(sixQuanta, 2) +                                                           // East
    "1" + sevenQuanta + "000" + PresentNode(oneQuantum, 2) + PresentNode(twoQuanta, 2) +  // South
    PresentNode(eightQuanta, 2) +                                                         // North
    "1" + nineQuanta + "000" +                                                            // Center
    PresentNode(oneQuantum, 2) + PresentNode(twoQuanta, 2) + PresentNode(threeQuanta, 2) + PresentNode(fourQuanta, 2) +
    PresentNode(fiveQuanta, 8) + PresentNode(sixQuanta, 8) + PresentNode(sevenQuanta, 8) + PresentNode(eightQuanta, 8);

TEST(BitStream, SlotChildAndCoefficientOrdersAreThoseOfTheFormat) {
  const Root written = RootWithEverySlot();
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(written.Stream(stream), 0);
  EXPECT_EQ(stream.Doubles(), header);
  EXPECT_EQ(BitText(stream), everySlotBits);

  LUMCompactMemoryStreamBits source = StreamOf(header, everySlotBits);
  Root read;
  ASSERT_EQ(read.UnStream(source), 0);
  EXPECT_EQ(read.IsValid(), 1);
  EXPECT_EQ(bitstream_trees::CompareRoots(written, read), 21);
}

// One call made of the stream: its bit count, its first bit index and the buffer's bytes up to the
// last bit named (as handed to PutBits, or as GetBits found them before storing into them).
struct BitsCall {
  short count;
  int first;
  std::vector<unsigned char> bytes;
  bool operator==(const BitsCall& other) const {
    return count == other.count && first == other.first && bytes == other.bytes;
  }
};
void PrintTo(const BitsCall& c, std::ostream* out) {
  *out << "{" << c.count << " bits at " << c.first << " of";
  for (const unsigned char byte : c.bytes) *out << " 0x" << std::hex << int(byte) << std::dec;
  *out << "}";
}

// Passes every call on to a memory stream and records the bit calls.
class RecordingStream final : public LUMCompactStreamBits {
 public:
  explicit RecordingStream(LUMCompactMemoryStreamBits& inner) : _Inner(inner) {}

  int GetBits(short count, unsigned char* buffer, int first) override {
    calls.push_back(Record(count, buffer, first));
    return _Inner.GetBits(count, buffer, first);
  }
  int GetDouble(double& value) override { return _Inner.GetDouble(value); }
  int PutBits(short count, const unsigned char* buffer, int first) override {
    calls.push_back(Record(count, buffer, first));
    return _Inner.PutBits(count, buffer, first);
  }
  int PutDouble(const double& value) override { return _Inner.PutDouble(value); }

  std::vector<BitsCall> calls;

 private:
  static BitsCall Record(short count, const unsigned char* buffer, int first) {
    return {count, first, std::vector<unsigned char>(buffer, buffer + (first + count + 7) / 8)};
  }
  LUMCompactMemoryStreamBits& _Inner;
};

// A corner of 13 quanta, -1 quantum, 0 and 2^31 - 1 quanta (kept as 2^31 - 1024) in quanta of 0.25.
Root RootWithFieldsCorner() {
  const double coefficients[2][2] = {{13 * 0.25, -0.25}, {0.0, (2147483648.0 - 1.0) * 0.25}};
  return RootWithCorner(coefficients);
}

const BitsCall presentBit{1, 0, {0x80}};
const BitsCall absentBit{1, 0, {0x00}};

// The writer hands the stream a byte holding 0x80 at index 0 for a 1 bit, the length in the low five
// bits of a byte (index 3), the sign as the lowest bit of a byte (index 7) and the code's 4-byte
// big-endian image from index 33 - n.
TEST(BitStream, WriterPutsEachFieldFromItsOwnBufferAndIndex) {
  LUMCompactMemoryStreamBits sink;
  RecordingStream recording(sink);
  ASSERT_EQ(RootWithFieldsCorner().Stream(recording), 0);
  std::vector<BitsCall> expected = {
      presentBit,                                                                     // the SouthWest slot
      presentBit, {5, 3, {0x04}}, {1, 7, {0x00}}, {3, 29, {0x00, 0x00, 0x00, 0x0D}},  // 13
      presentBit, {5, 3, {0x01}}, {1, 7, {0x01}},                                     // -1
      absentBit,                                                                      // 0
      presentBit, {5, 3, {0x1F}}, {1, 7, {0x00}}, {30, 2, {0x7F, 0xFF, 0xFC, 0x00}},  // 2^31 - 1024
  };
  expected.insert(expected.end(), 8, absentBit);  // the eight other slots
  EXPECT_EQ(recording.calls, expected);
}

// The reader gets one bit into a zeroed byte at index 7, the length into a zeroed byte at index 3,
// the sign at index 7 and the code into a zeroed 4-byte buffer at index 33 - n.
TEST(BitStream, ReaderGetsEachFieldIntoAZeroedBufferAtItsIndex) {
  LUMCompactMemoryStreamBits source;
  ASSERT_EQ(RootWithFieldsCorner().Stream(source), 0);
  RecordingStream recording(source);
  Root read;
  ASSERT_EQ(read.UnStream(recording), 0);
  const BitsCall bit{1, 7, {0x00}};
  const BitsCall length{5, 3, {0x00}};
  std::vector<BitsCall> expected = {
      bit,                                                  // the SouthWest slot
      bit, length, bit, {3, 29, {0x00, 0x00, 0x00, 0x00}},  // 13
      bit, length, bit,                                     // -1
      bit,                                                  // 0
      bit, length, bit, {30, 2, {0x00, 0x00, 0x00, 0x00}},  // 2^31 - 1024
  };
  expected.insert(expected.end(), 8, bit);
  EXPECT_EQ(recording.calls, expected);
  ASSERT_NE(read.GetSouthWest(), nullptr);
  EXPECT_EQ(read.GetSouthWest()->_Coefficients[0][0], 13 * 0.25);
  EXPECT_EQ(read.GetSouthWest()->_Coefficients[0][1], -0.25);
  EXPECT_EQ(read.GetSouthWest()->_Coefficients[1][0], 0.0);
  EXPECT_EQ(read.GetSouthWest()->_Coefficients[1][1], (2147483648.0 - 1024.0) * 0.25);
}

struct StreamBitsCase {
  const char* name;
  short count;
  std::vector<unsigned char> put;  // the buffer handed to PutBits
  int putFirst;
  std::string bits;                   // what the stream then holds
  std::vector<unsigned char> target;  // the buffer handed to GetBits
  int getFirst;
  std::vector<unsigned char> got;  // that buffer afterwards
};
void PrintTo(const StreamBitsCase& c, std::ostream* out) { *out << c.name; }

class MemoryStreamBits : public ::testing::TestWithParam<StreamBitsCase> {};

// Bits are numbered from the most significant bit of the first byte; a read stores only the bits it
// names and leaves the others of the buffer as they were.
TEST_P(MemoryStreamBits, PutsAndGetsTheNamedBitsOnly) {
  const StreamBitsCase& c = GetParam();
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(stream.PutBits(c.count, c.put.data(), c.putFirst), 0);
  EXPECT_EQ(BitText(stream), c.bits);
  std::vector<unsigned char> target = c.target;
  ASSERT_EQ(stream.GetBits(c.count, target.data(), c.getFirst), 0);
  EXPECT_EQ(target, c.got);
  EXPECT_EQ(stream.RemainingBits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, MemoryStreamBits,
    ::testing::Values(
        StreamBitsCase{"HighBitAtIndex0", 1, {0x80}, 0, "1", {0x00}, 7, {0x01}},
        StreamBitsCase{"LowBitAtIndex7", 1, {0xFE}, 7, "0", {0xFF}, 7, {0xFE}},
        StreamBitsCase{"FiveLowBitsAtIndex3", 5, {0xF6}, 3, "10110", {0xFF}, 3, {0xF6}},
        StreamBitsCase{"FiveLowBitsIntoAZeroedByte", 5, {0x0D}, 3, "01101", {0x00}, 0, {0x68}},
        StreamBitsCase{"AcrossAByteBoundary", 10, {0x07, 0xF0}, 5, "1111111000", {0x55, 0x55}, 5, {0x57, 0xF1}},
        StreamBitsCase{
            "LowBitsOfABigEndianImage", 3, {0xFF, 0xFF, 0xFF, 0x0D}, 29, "101", {0, 0, 0, 0}, 29, {0, 0, 0, 0x05}}),
    [](const ::testing::TestParamInfo<StreamBitsCase>& info) { return info.param.name; });

// Doubles and bits come back in the order they were put, each sequence on its own; a read past the end
// or a malformed request fails and takes nothing.
TEST(MemoryStreamBits, IsFirstInFirstOutAndRefusesReadsPastTheEnd) {
  LUMCompactMemoryStreamBits stream;
  const unsigned char bits[] = {0xA5};
  ASSERT_EQ(stream.PutBits(4, bits, 0), 0);
  ASSERT_EQ(stream.PutDouble(1.5), 0);
  ASSERT_EQ(stream.PutBits(4, bits, 4), 0);
  ASSERT_EQ(stream.PutDouble(-2.0), 0);
  EXPECT_EQ(BitText(stream), "10100101");

  double value = 0.0;
  ASSERT_EQ(stream.GetDouble(value), 0);
  EXPECT_EQ(value, 1.5);
  unsigned char got[2] = {0, 0};
  EXPECT_EQ(stream.GetBits(9, got, 0), LUMCompactMemoryStreamBits::kEndOfData);
  EXPECT_EQ(stream.GetBits(-1, got, 0), LUMCompactMemoryStreamBits::kBadRequest);
  EXPECT_EQ(stream.GetBits(1, got, -1), LUMCompactMemoryStreamBits::kBadRequest);
  EXPECT_EQ(stream.RemainingBits(), 8u);
  ASSERT_EQ(stream.GetBits(8, got, 4), 0);
  EXPECT_EQ(got[0], 0x0A);
  EXPECT_EQ(got[1], 0x50);
  ASSERT_EQ(stream.GetDouble(value), 0);
  EXPECT_EQ(value, -2.0);
  EXPECT_EQ(stream.GetDouble(value), LUMCompactMemoryStreamBits::kEndOfData);
  EXPECT_EQ(value, -2.0);
}

}  // namespace
