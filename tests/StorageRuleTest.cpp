// One rule of what can be stored: construction, approximation, both writers and both readers agree
// on it, writers refuse before writing a byte, and readers refuse what no writer writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ApproxTestSupport.h"
#include "BitStreamTrees.h"
#include "CompactError.h"
#include "LUMCompactApproxImp.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMError.h"
#include "LUMMathStream.h"
#include "TempPath.h"

namespace {

using Root = LUMCompactFunctionImp;
using bitstream_trees::StreamOf;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Domain {
  double xMin, xMax, yMin, yMax, quantum;
};

struct UnstorableCase {
  const char* name;
  Domain domain;
  double cornerValue;       // of the SouthWest corner, which the root has when this is not 0
  int southChainBelowSlot;  // levels below the South slot's node, -1 for no South node
  int reason;
};
void PrintTo(const UnstorableCase& c, std::ostream* out) { *out << c.name; }

constexpr Domain usable{0.0, 1.0, 0.0, 1.0, 0.5};

std::unique_ptr<Root> RootOf(const UnstorableCase& c) {
  auto root = std::make_unique<Root>(c.domain.xMin, c.domain.xMax, c.domain.yMin, c.domain.yMax, c.domain.quantum);
  if (c.cornerValue != 0.0) {
    const double coefficients[2][2] = {{c.cornerValue, 0.0}, {0.0, 0.0}};
    root->SetSouthWest(new LUMCompactFunctionImpNode(coefficients));
  }
  if (c.southChainBelowSlot >= 0) {
    auto* node = new LUMCompactFunctionImpNodeU();
    root->SetSouth(node);
    for (int level = 0; level < c.southChainBelowSlot; ++level) node = node->_West = new LUMCompactFunctionImpNodeU();
  }
  return root;
}

class Unstorable : public ::testing::TestWithParam<UnstorableCase> {};

// Every writer refuses with the same reason and puts nothing anywhere.
TEST_P(Unstorable, EveryWriterRefusesWithTheReasonBeforeWritingAByte) {
  const UnstorableCase& c = GetParam();
  const std::unique_ptr<Root> root = RootOf(c);
  EXPECT_EQ(root->CheckStorable(), c.reason);

  LUMCompactMemoryStreamBits bits;
  EXPECT_EQ(root->Stream(bits), c.reason);
  EXPECT_TRUE(bits.Doubles().empty());
  EXPECT_EQ(bits.BitCount(), 0u);

  LUMMathStream compact;
  EXPECT_EQ(root->StreamCompactResult(nullptr, compact), c.reason);
  EXPECT_TRUE(compact.Bytes().empty());

  const std::string path = TempPathForCurrentTest(".out");
  EXPECT_EQ(LUMCompactWriteBitFile(*root, path), c.reason);
  std::string error;
  EXPECT_FALSE(LUMCompactFile::Write(*root, nullptr, path.c_str(), error));
  EXPECT_NE(error.find(LUMCompactBitFileMessage(c.reason)), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
}

const UnstorableCase unstorableCases[] = {
    {"FlatRectangle", {1.0, 0.0, 0.0, 1.0, 0.5}, 0.0, -1, Root::kStreamBadDomain},
    {"WidthBeyondTheLargestDouble", {-1e308, 1e308, 0.0, 1.0, 0.5}, 0.0, -1, Root::kStreamBadDomain},
    {"InfiniteBound", {0.0, inf, 0.0, 1.0, 0.5}, 0.0, -1, Root::kStreamBadDomain},
    {"NaNBound", {0.0, 1.0, nan, 1.0, 0.5}, 0.0, -1, Root::kStreamBadDomain},
    {"ZeroQuantum", {0.0, 1.0, 0.0, 1.0, 0.0}, 0.0, -1, Root::kStreamBadDomain},
    {"NaNQuantum", {0.0, 1.0, 0.0, 1.0, nan}, 0.0, -1, Root::kStreamBadDomain},
    {"InfiniteQuantum", {0.0, 1.0, 0.0, 1.0, inf}, 0.0, -1, Root::kStreamBadDomain},
    // 2^31 quanta of 1e300 are not finite: codes of such a quantum could decode to infinity.
    {"QuantumWhoseLargestCodeOverflows", {0.0, 1.0, 0.0, 1.0, 1e300}, 0.0, -1, Root::kStreamBadDomain},
    {"InfiniteCoefficient", usable, inf, -1, Root::kStreamUnquantisableCoefficient},
    {"NaNCoefficient", usable, nan, -1, Root::kStreamUnquantisableCoefficient},
    {"CoefficientOfTwoTo31Quanta", usable, 2147483648.0 * 0.5, -1, Root::kStreamUnquantisableCoefficient},
    {"TreeOneLevelTooDeep", usable, 0.0, Root::kLargestTreeLevels, Root::kStreamTreeTooDeep},
};
INSTANTIATE_TEST_SUITE_P(Cases, Unstorable, ::testing::ValuesIn(unstorableCases),
                         [](const ::testing::TestParamInfo<UnstorableCase>& info) { return info.param.name; });

TEST(StorageRule, TheDeepestAndLargestStorableFunctionIsStored) {
  const UnstorableCase deepest{"", usable, (2147483648.0 - 1024.0) * 0.5, Root::kLargestTreeLevels - 1, 0};
  const std::unique_ptr<Root> root = RootOf(deepest);
  EXPECT_EQ(root->CheckStorable(), Root::kStreamSuccess);
  LUMCompactMemoryStreamBits bits;
  EXPECT_EQ(root->Stream(bits), Root::kStreamSuccess);
  LUMMathStream compact;
  EXPECT_EQ(root->StreamCompactResult(nullptr, compact), Root::kStreamSuccess);
}

// The readers refuse each unusable domain as the writers do, and the constructor and the
// approximation give no valid root for it.
TEST(StorageRule, ReadersConstructionAndApproximationRefuseEveryUnusableDomain) {
  const SampledHostFunction sinCosFunction(sinCos);
  for (const UnstorableCase& c : unstorableCases) {
    if (c.reason != Root::kStreamBadDomain) continue;
    SCOPED_TRACE(c.name);
    const Domain& d = c.domain;
    EXPECT_EQ(Root(d.xMin, d.xMax, d.yMin, d.yMax, d.quantum).IsValid(), 0);
    LUMCompactApproxImp engine;
    EXPECT_EQ(engine.Run(d.xMin, d.xMax, d.yMin, d.yMax, &sinCosFunction, 2.0 * d.quantum, 0.0), nullptr);

    LUMCompactMemoryStreamBits bits = StreamOf({d.xMin, d.xMax, d.yMin, d.yMax, d.quantum}, std::string(9, '0'));
    Root read;
    EXPECT_EQ(read.UnStream(bits), Root::kStreamBadDomain);

    LUMMathStream compact;
    for (int mask = 0; mask < 4; ++mask) compact.WriteUChar(0, "");
    for (const double value : {d.xMin, d.xMax, d.yMin, d.yMax, d.quantum}) compact.WriteDouble(value, "");
    LUMMathStream reader(compact.Bytes().data(), compact.Bytes().size());
    EXPECT_EQ(read.UnStreamCompactResult(nullptr, reader), Root::kStreamBadDomain);
    EXPECT_EQ(read.IsValid(), 0);
  }
}

// Data that no writer produces and that would change a value on rewriting: a code of 2^30 quanta of
// 1e300 (infinite) and a code of 22 significant binary digits (2^21 + 1 quanta of 0.001, which
// reads as 2097.153 and would be written back as 2097.152).
TEST(StorageRule, ReadersRefuseOverflowingAndOverlongCodes) {
  // One SouthWest corner whose value has the given 5-bit length and code bits below the leading 1.
  auto bitsOf = [](double quantum, const std::string& valueBits) {
    return StreamOf({0.0, 1.0, 0.0, 1.0, quantum},
                    "1"
                    "1" +
                        valueBits + "000" + std::string(8, '0'));
  };
  Root read;
  LUMCompactMemoryStreamBits overflowing = bitsOf(1e300,
                                                  "11111"
                                                  "0" +
                                                      std::string(30, '0'));
  EXPECT_EQ(read.UnStream(overflowing), Root::kStreamBadDomain);
  LUMCompactMemoryStreamBits overlong = bitsOf(0.001,
                                               "10110"
                                               "0" +
                                                   std::string(20, '0') + "1");
  EXPECT_EQ(read.UnStream(overlong), Root::kStreamOverlongCode);
  LUMCompactMemoryStreamBits longest = bitsOf(0.001,
                                              "10110"
                                              "0" +
                                                  std::string(20, '0') + "0");
  EXPECT_EQ(read.UnStream(longest), Root::kStreamSuccess);
  EXPECT_DOUBLE_EQ(read.Eval(0.0, 0.0), 2097152 * 0.001);

  auto compactOf = [](double quantum, unsigned long magnitude) {
    LUMMathStream writer;
    for (const unsigned char mask : {0x82, 0x00, 0x00, 0x00}) writer.WriteUChar(mask, "");  // SouthWest, x from 0
    for (const double value : {1.0, 0.0, 1.0, quantum}) writer.WriteDouble(value, "");      // yMin is written
    writer.WriteUChar(0xA8, "");                                                            // only the value is coded
    writer.WriteULongWithSign(magnitude, 0, nullptr, 1, nullptr, "");
    return writer.Bytes();
  };
  for (const auto& [quantum, magnitude, result] :
       {std::tuple<double, unsigned long, int>{1e300, 1ul << 30, Root::kStreamBadDomain},
        {0.001, 2097153ul, Root::kStreamOverlongCode},
        {0.001, 2097152ul, Root::kStreamSuccess}}) {
    const std::vector<unsigned char> bytes = compactOf(quantum, magnitude);
    LUMMathStream reader(bytes.data(), bytes.size());
    EXPECT_EQ(read.UnStreamCompactResult(nullptr, reader), result) << quantum << " " << magnitude;
  }
}

// Both readers refuse a tree one level deeper than the deepest that is written, and say the limit in
// the levels that info counts.
TEST(StorageRule, ReadersNameTheDepthLimit) {
  const UnstorableCase deepest{"", usable, 0.0, Root::kLargestTreeLevels - 1, 0};
  std::vector<unsigned char> image;
  std::string error;
  ASSERT_EQ(LUMCompactFile::Encode(*RootOf(deepest), nullptr, image, error), Root::kStreamSuccess) << error;
  // The chain's records close the image, two bytes a node: its West mask and its zero coefficients.
  const std::vector<unsigned char> oneMore = {0x80, 0xAA};
  image.insert(image.end() - 2 * Root::kLargestTreeLevels, oneMore.begin(), oneMore.end());
  std::unique_ptr<Root> read;
  EXPECT_EQ(LUMCompactFile::Decode(image.data(), image.size(), nullptr, read, error), Root::kStreamTreeTooDeep);
  EXPECT_NE(error.find("more than 65 levels deep (the node of a root slot being level 1)"), std::string::npos) << error;
  // The line is the code's, as every reader gives it.
  EXPECT_EQ(error.rfind(cf::make_error_code(cf::errc::tree_too_deep).message(), 0), 0u) << error;
}

// No thread's outcome shows in another's: writers and readers of good and bad functions run side by
// side, and each gets its own result every time.
TEST(StorageRule, GoodAndBadWritersAndReadersRunSideBySide) {
  const std::unique_ptr<Root> good = bitstream_trees::RandomTreeBuilder(7, 0.01, 3, 0.5).Root();
  const UnstorableCase bad{"", usable, inf, -1, Root::kStreamUnquantisableCoefficient};
  const std::unique_ptr<Root> unstorable = RootOf(bad);
  // A UV record of short form 3, which the compact reader refuses and reports.
  const std::vector<unsigned char> refusedCompact = [] {
    LUMMathStream writer;
    for (const unsigned char mask : {0x03, 0x0A, 0x00, 0x00}) writer.WriteUChar(mask, "");
    for (const double value : {1.0, 1.0}) writer.WriteDouble(value, "");
    writer.WriteUChar(0x03, "");
    return writer.FileImage();
  }();
  const std::string base = TempPathForCurrentTest("");
  constexpr int rounds = 300;
  auto worker = [&](int kind, int& failures) {
    const std::string path = base + "_" + std::to_string(kind);
    std::string error;
    for (int i = 0; i < rounds; ++i) {
      switch (kind) {
        case 0: {  // good compact writer and reader
          const bool written = LUMCompactFile::Write(*good, nullptr, path.c_str(), error);
          std::unique_ptr<Root> read(LUMCompactFile::Read(path.c_str(), nullptr, error));
          failures += !written || read == nullptr || bitstream_trees::CompareRoots(*good, *read) == 0;
          break;
        }
        case 1: {  // good bit writer and reader
          Root read;
          failures += LUMCompactWriteBitFile(*good, path) != 0 || LUMCompactReadBitFile(path, read) != 0;
          break;
        }
        case 2:  // bad writers, whose compact refusal is reported
          failures += LUMCompactFile::Write(*unstorable, nullptr, path.c_str(), error) ||
                      LUMCompactWriteBitFile(*unstorable, path) != Root::kStreamUnquantisableCoefficient;
          break;
        default: {  // a reader of refused records, reported too
          std::unique_ptr<Root> read;
          failures += LUMCompactFile::Decode(refusedCompact.data(), refusedCompact.size(), nullptr, read, error) !=
                      Root::kStreamCorruptRecord;
        }
      }
    }
    std::remove(path.c_str());
  };
  int failures[4] = {};
  std::vector<std::thread> threads;
  for (int kind = 0; kind < 4; ++kind) threads.emplace_back(worker, kind, std::ref(failures[kind]));
  for (std::thread& thread : threads) thread.join();
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(failures[kind], 0) << "worker " << kind;
}

TEST(StorageRule, NullReportsAreSeenByTheirOwnThreadOnly) {
  LUMKEPnullResetReports();
  std::thread([] {
    LUMKEPnull("elsewhere", 7);
    EXPECT_EQ(LUMKEPnullReports().count, 1);
  }).join();
  EXPECT_EQ(LUMKEPnullReports().count, 0);
}

}  // namespace
