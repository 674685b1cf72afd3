/*
 * Checks the bit container that holds a streamed function, in memory and as a file. Trees are
 * streamed into doubles and bits, wrapped in a header with their counts, then damaged, cut or left
 * whole and loaded again. A refused load must return its code and leave the target root untouched,
 * which the tests see by loading into a sentinel root with known contents and examining it
 * afterwards. The file tests put the same bytes on disk and add the failures of paths and
 * interrupted writes.
 */
#include <gtest/gtest.h>

#include "TempPath.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BitStreamTrees.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactMemoryStreamBits.h"

namespace {

using bitstream_trees::StreamOf;
using Bytes = std::vector<unsigned char>;
using Root = LUMCompactFunctionImp;

// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns a
// value.
Bytes ContainerOf(const Root& root) {
  LUMCompactMemoryStreamBits stream;
  EXPECT_EQ(root.Stream(stream), 0);
  return LUMCompactEncodeBitContainer(stream);
}

std::unique_ptr<Root> RichRoot(unsigned seed) { return bitstream_trees::RandomTreeBuilder(seed, 0.01, 3, 0.4).Root(); }

// A root whose state shows whether a failed load touched it.
Root Sentinel() {
  // Domain [10, 20] x [30, 40] and quantum 0.5, values that ExpectSentinel repeats; change both
  // together.
  Root root(10.0, 20.0, 30.0, 40.0, 0.5);
  const double one[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
  root.SetNorthEast(new LUMCompactFunctionImpNode(one));
  root.RefreshIntervalBounds();
  return root;
}

// Checks the domain, the quantum, the validity and the value at the north-east corner (20, 40),
// where the sentinel's only node gives 1. A load that replaced just the header data or just the
// tree would show up.
void ExpectSentinel(const Root& root) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  EXPECT_EQ(std::vector<double>({xMin, xMax, yMin, yMax, quantum}), std::vector<double>({10.0, 20.0, 30.0, 40.0, 0.5}));
  EXPECT_EQ(root.IsValid(), 1);
  EXPECT_EQ(root.Eval(20.0, 40.0), 1.0);
}

TEST(BitContainer, LayoutIsBigEndianHeaderDoublesThenPackedBits) {
  const LUMCompactMemoryStreamBits stream = StreamOf({1.0, -2.5}, "101");
  // Written by hand: a header of 4 + 4 + 8 + 8 = 24 bytes, 16 bytes of doubles and one byte of
  // bits, 41 in all. The bits fill a byte from its top, so "101" becomes 1010 0000, or 0xA0, with
  // five zero padding bits.
  const Bytes expected = {'C',  'F',  'B', 'S', 0, 0, 0, 1,                                // tag, version
                          0,    0,    0,   0,   0, 0, 0, 2, 0,    0,    0, 0, 0, 0, 0, 3,  // two doubles, three bits
                          0x3F, 0xF0, 0,   0,   0, 0, 0, 0, 0xC0, 0x04, 0, 0, 0, 0, 0, 0,  // 1.0, -2.5
                          0xA0};
  EXPECT_EQ(LUMCompactEncodeBitContainer(stream), expected);

  // Decoding starts from the handwritten bytes and not from the encoder's output, so a mistake
  // shared by encoder and decoder cannot cancel out.
  LUMCompactMemoryStreamBits decoded;
  ASSERT_EQ(LUMCompactDecodeBitContainer(expected.data(), expected.size(), decoded), 0);
  EXPECT_EQ(decoded.Doubles(), stream.Doubles());
  EXPECT_EQ(bitstream_trees::BitText(decoded), "101");
}

// Overwrites eight bytes with a big-endian count; offset + 8 must not exceed the size. Writing 2
// at offset 16 leaves bytes 16 to 22 zero and sets byte 23 to 2.
void PutCount(Bytes& bytes, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (56 - 8 * i));
}

struct DamagedContainerCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  int result;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Failures then show the case's name.
void PrintTo(const DamagedContainerCase& c, std::ostream* out) { *out << c.name; }

class DamagedContainer : public ::testing::TestWithParam<DamagedContainerCase> {};

// Every container whose header does not describe its contents exactly is refused before anything is
// allocated from its counts.
TEST_P(DamagedContainer, IsRefused) {
  Bytes bytes = LUMCompactEncodeBitContainer(StreamOf({1.0, -2.5}, "101"));
  GetParam().damage(bytes);
  LUMCompactMemoryStreamBits decoded;
  // The decoder and the loader built on it must report the same code; only the loader has a root
  // that could be harmed.
  EXPECT_EQ(LUMCompactDecodeBitContainer(bytes.data(), bytes.size(), decoded), GetParam().result);
  Root root = Sentinel();
  EXPECT_EQ(LUMCompactLoadBitContainer(bytes.data(), bytes.size(), root), GetParam().result);
  ExpectSentinel(root);
}

// The tag is in bytes 0 to 3, the version in 4 to 7, the double count in 8 to 15 and the bit count
// in 16 to 23, so 23 bytes are one short of a header. The huge counts aim at overflow: 2^61
// doubles of 8 bytes wrap to 0 in 64 bits, and rounding 2^64 - 1 bits up to bytes wraps as well. A
// bit count of 2 still needs one byte, so the size fits, but the third bit of 0xA0 then lies in
// the padding.
INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedContainer,
    ::testing::Values(
        DamagedContainerCase{"Empty", [](Bytes& b) { b.clear(); }, kCompactBitFileBadContainer},
        DamagedContainerCase{"ShortHeader", [](Bytes& b) { b.resize(23); }, kCompactBitFileBadContainer},
        DamagedContainerCase{"WrongTag", [](Bytes& b) { b[3] = 'X'; }, kCompactBitFileBadContainer},
        DamagedContainerCase{"OtherVersion", [](Bytes& b) { b[7] = 2; }, kCompactBitFileUnsupportedVersion},
        DamagedContainerCase{"ExtraByte", [](Bytes& b) { b.push_back(0); }, kCompactBitFileBadContainer},
        DamagedContainerCase{"MissingByte", [](Bytes& b) { b.pop_back(); }, kCompactBitFileBadContainer},
        DamagedContainerCase{"HugeDoubleCount", [](Bytes& b) { PutCount(b, 8, std::uint64_t{1} << 61); },
                             kCompactBitFileBadContainer},
        DamagedContainerCase{"LargestBitCount", [](Bytes& b) { PutCount(b, 16, ~std::uint64_t{0}); },
                             kCompactBitFileBadContainer},
        DamagedContainerCase{"PaddingBitSet", [](Bytes& b) { PutCount(b, 16, 2); }, kCompactBitFileBadContainer}),
    [](const ::testing::TestParamInfo<DamagedContainerCase>& info) { return info.param.name; });

TEST(BitContainer, DataAfterTheFunctionIsRefused) {
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(RichRoot(5)->Stream(stream), 0);
  std::vector<double> doubles = stream.Doubles();
  const std::string bits = bitstream_trees::BitText(stream);
  // One surplus double, then one surplus bit, each with the other part unchanged.
  for (const auto& extra : {std::make_pair(std::vector<double>{0.0}, std::string()),
                            std::make_pair(std::vector<double>{}, std::string("0"))}) {
    std::vector<double> longer = doubles;
    longer.insert(longer.end(), extra.first.begin(), extra.first.end());
    // The counts are taken from the lengthened stream, so the container itself is consistent. The
    // refusal must come from the loader noticing that the function ended before its data did.
    const Bytes bytes = LUMCompactEncodeBitContainer(StreamOf(longer, bits + extra.second));
    Root root = Sentinel();
    EXPECT_EQ(LUMCompactLoadBitContainer(bytes.data(), bytes.size(), root), kCompactBitFileTrailingData);
    ExpectSentinel(root);
  }
}

// A function cut short anywhere in its doubles or bits, with a container that matches what is left,
// ends inside the function: the format has no complete function as a proper prefix.
TEST(BitContainer, EveryTruncationIsRefused) {
  const std::unique_ptr<Root> written = RichRoot(8);
  LUMCompactMemoryStreamBits stream;
  ASSERT_EQ(written->Stream(stream), 0);
  const std::string bits = bitstream_trees::BitText(stream);
  // Stops before the full length, which would be the complete function. All doubles are kept here,
  // so only the bits can run out.
  for (std::size_t kept = 0; kept < bits.size(); ++kept) {
    const Bytes bytes = LUMCompactEncodeBitContainer(StreamOf(stream.Doubles(), bits.substr(0, kept)));
    Root root = Sentinel();
    ASSERT_EQ(LUMCompactLoadBitContainer(bytes.data(), bytes.size(), root), LUMCompactMemoryStreamBits::kEndOfData)
        << kept << " bits";
    ExpectSentinel(root);
  }
  for (std::size_t kept = 0; kept < stream.Doubles().size(); ++kept) {
    std::vector<double> doubles(stream.Doubles().begin(), stream.Doubles().begin() + kept);
    const Bytes bytes = LUMCompactEncodeBitContainer(StreamOf(doubles, bits));
    Root root;
    EXPECT_EQ(LUMCompactLoadBitContainer(bytes.data(), bytes.size(), root), LUMCompactMemoryStreamBits::kEndOfData);
  }
  // Here the finished bytes are cut and the header still states the full counts. Which code comes
  // back depends on the place of the cut, so the test asks only for a refusal.
  const Bytes whole = ContainerOf(*written);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    Root root = Sentinel();
    ASSERT_NE(LUMCompactLoadBitContainer(whole.data(), size, root), 0) << size << " bytes";
    ExpectSentinel(root);
  }
}

// Flipping any single bit of a file gives either a refusal that leaves the target as it was, or a
// valid function; never a crash or a leak (the sanitizer builds run this too).
TEST(BitContainer, SingleBitFlipsAreRefusedOrReadAsValidFunctions) {
  for (const unsigned seed : {2u, 9u}) {
    const Bytes original = ContainerOf(*RichRoot(seed));
    int refused = 0;
    int read = 0;
    for (std::size_t bit = 0; bit < original.size() * 8; ++bit) {
      Bytes bytes = original;
      // Bits are numbered from the top of each byte: bit 10 is in byte 1 with mask 0x80 >> 2 =
      // 0x20.
      bytes[bit / 8] ^= static_cast<unsigned char>(0x80u >> (bit % 8));
      // A new sentinel for each flip, since a successful load replaces its contents.
      Root root = Sentinel();
      const int result = LUMCompactLoadBitContainer(bytes.data(), bytes.size(), root);
      if (result == 0) {
        ++read;
        // A flip within a coefficient can give a different but well-formed function, so validity
        // is asked for and not equality with the original.
        ASSERT_EQ(root.IsValid(), 1) << bit;
      } else {
        ++refused;
        ExpectSentinel(root);
      }
    }
    // Both outcomes must occur, or one branch of the loop would pass without ever having been
    // tested.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
  }
}

class BitFile : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return ::testing::TempDir() + "bitfile_test_" + name; }
  static Bytes Contents(const std::string& path) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text mode.
    // A file that cannot be opened gives an empty vector.
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }
};

TEST_F(BitFile, WrittenFunctionReadsBack) {
  const std::unique_ptr<Root> written = RichRoot(4);
  const std::string path = PathOf("roundtrip.cfb");
  ASSERT_EQ(LUMCompactWriteBitFile(*written, path), 0);
  // The file is the container and nothing else, so the layout and damage tests above hold for
  // files too.
  EXPECT_EQ(Contents(path), ContainerOf(*written));
  Root read = Sentinel();
  ASSERT_EQ(LUMCompactReadBitFile(path, read), 0);
  EXPECT_EQ(read.IsValid(), 1);
  EXPECT_GT(bitstream_trees::CompareRoots(*written, read), 10);
  std::remove(path.c_str());
}

TEST_F(BitFile, FailedWriteKeepsTheEarlierFile) {
  const std::string path = PathOf("kept.cfb");
  // A good file must exist first, so that the failing write to the same path has something to
  // destroy.
  ASSERT_EQ(LUMCompactWriteBitFile(*RichRoot(6), path), 0);
  const Bytes before = Contents(path);

  Root unwritable(0.0, 1.0, 0.0, 1.0, 0.5);
  // Infinity is no multiple of the quantum, so streaming this root fails, and the write returns
  // the stream's own code instead of an I/O error.
  const double infinite[2][2] = {{std::numeric_limits<double>::infinity(), 0.0}, {0.0, 0.0}};
  unwritable.SetCenter(new LUMCompactFunctionImpNodeUV(infinite));
  EXPECT_EQ(LUMCompactWriteBitFile(unwritable, path), Root::kStreamUnquantisableCoefficient);
  EXPECT_EQ(Contents(path), before);
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);
  std::remove(path.c_str());
}

// The same root goes through each failing call, so the one sentinel check near the end covers them
// all.
TEST_F(BitFile, UnreachableOrForeignFilesAreRefused) {
  Root root = Sentinel();
  EXPECT_EQ(LUMCompactReadBitFile(PathOf("missing.cfb"), root), kCompactBitFileIoError);
  EXPECT_EQ(LUMCompactWriteBitFile(root, PathOf("no/such/directory.cfb")), kCompactBitFileIoError);
  EXPECT_EQ(LUMCompactReadBitFile(::testing::TempDir(), root), kCompactBitFileIoError);

  const std::string text = PathOf("text.cfb");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // read. Its 12 bytes are fewer than the 24 of a header.
  std::ofstream(text) << "x y z\n1 2 3\n";
  EXPECT_EQ(LUMCompactReadBitFile(text, root), kCompactBitFileBadContainer);
  ExpectSentinel(root);
  std::remove(text.c_str());
}

TEST(BitFileMessage, EveryResultHasItsOwnLine) {
  const int results[] = {Root::kStreamNoNodeToWrite,
                         Root::kStreamNoNodeToRead,
                         Root::kStreamBadDomain,
                         Root::kStreamNoMemory,
                         Root::kStreamUnquantisableCoefficient,
                         Root::kStreamEmptyLength,
                         Root::kStreamTreeTooDeep,
                         LUMCompactMemoryStreamBits::kEndOfData,
                         LUMCompactMemoryStreamBits::kBadRequest,
                         LUMCompactMemoryStreamBits::kOutOfMemory,
                         kCompactBitFileIoError,
                         kCompactBitFileBadContainer,
                         kCompactBitFileUnsupportedVersion,
                         kCompactBitFileTrailingData};
  // A code that none of the results uses, to obtain the fallback line.
  const std::string unknown = LUMCompactBitFileMessage(-12345);
  std::set<std::string> messages;
  for (const int result : results) {
    const std::string message = LUMCompactBitFileMessage(result);
    EXPECT_NE(message, unknown) << result;
    messages.insert(message);
  }
  // The set drops repeats, so two results with the same text, or with the same number, make it
  // smaller than the list. A new result code has to be added to the list to be covered.
  EXPECT_EQ(messages.size(), std::size(results));
}

}  // namespace
