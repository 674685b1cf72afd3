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

INSTANTIATE_TEST_SUITE_P(
    Fields, CoefficientBits,
    ::testing::Values(CoefficientBitsCase{0.0, "0", 0.0}, CoefficientBitsCase{0.2, "0", 0.0},
                      CoefficientBitsCase{-0.2, "0", 0.0},
                      // presence, length 00001, sign, no code bits
                      CoefficientBitsCase{-0.25, "1" "00001" "1", -0.25},
                      // 13 quanta: length 4, code 1101 without its leading 1
                      CoefficientBitsCase{13 * 0.25, "1" "00100" "0" "101", 13 * 0.25},
                      CoefficientBitsCase{3.3, "1" "00100" "0" "101", 3.25},
                      // 2^31 - 1 quanta keep 21 digits: thirty stored bits, the last ten zero
                      CoefficientBitsCase{(2147483648.0 - 1.0) * 0.25,
                                          "1" "11111" "0" "11111111111111111111" "0000000000",
                                          (2147483648.0 - 1024.0) * 0.25}));

// Coefficients with no place in the 5-bit length make Stream fail before anything of them is put.
TEST(BitStream, UnquantisableCoefficientFailsTheWrite) {
  const double tooLarge = 2147483648.0 * 0.25;
  for (const double value : {tooLarge, -tooLarge, 1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    const double coefficients[2][2] = {{1.0, value}, {0.0, 0.0}};
    const Root written = RootWithCorner(coefficients);
    LUMCompactMemoryStreamBits stream;
    EXPECT_EQ(written.Stream(stream), Root::kStreamUnquantisableCoefficient) << value;
    // presence of the corner, then the value 1.0 = 4 quanta
    EXPECT_EQ(BitText(stream), "1" "1" "00011" "0" "00") << value;
  }
}

TEST(BitStream, PresenceWithoutLengthFailsTheRead) {
  LUMCompactMemoryStreamBits stream = StreamOf(header, "1" "1" "00000" "0" "000" + std::string(8, '0'));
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

INSTANTIATE_TEST_SUITE_P(
    Headers, BadDomain,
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
  std::string bits = "000000" "1";
  for (int level = 0; level < levels; ++level) bits += "0000" "1";
  bits += "0000" "0" "0";
  bits += std::string(levels, '0');
  return bits + "0" "0";
}

Root RootWithSouthChain(int levels) {
  Root root(-1.0, 2.0, 0.5, 1.5, 0.25);
  auto* node = new LUMCompactFunctionImpNodeU();
  root.SetSouth(node);
  for (int level = 0; level < levels; ++level) node = node->_West = new LUMCompactFunctionImpNodeU();
  return root;
}

TEST(BitStream, TreeDepthIsBoundedBelowEachRootSlot) {
  const Root deepest = RootWithSouthChain(Root::kLargestTreeDepth);
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(deepest.Stream(stream), 0);
  ASSERT_EQ(BitText(stream), SouthChainBits(Root::kLargestTreeDepth));
  Root read;
  EXPECT_EQ(read.UnStream(stream), 0);

  const Root tooDeep = RootWithSouthChain(Root::kLargestTreeDepth + 1);
  LUMCompactMemoryStreamBits refused;
  EXPECT_EQ(tooDeep.Stream(refused), Root::kStreamTreeTooDeep);

  LUMCompactMemoryStreamBits hostile = StreamOf(header, SouthChainBits(Root::kLargestTreeDepth + 1));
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
  LUMCompactMemoryStreamBits stream = StreamOf(header, "1" "1" "00011" "0" "00");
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

}  // namespace
