#include <gtest/gtest.h>

#include <vector>

#include "CompactStreamTrees.h"
#include "LUMError.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A written function with trees several levels deep; every damaged copy of it must read without
// crash, hang or leak (the sanitizer builds check the last two), and whatever reads as valid must be
// a function that writes and reads back consistently.
class DamagedCompactStreams : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    CompactTreeBuilder(23, 0.01).FillRoot(original, 7);
    LUMMathStream writer;
    original.StreamCompact(Previous(), writer);
    bytes = writer.Bytes();
    ASSERT_GT(bytes.size(), 300u) << "the fixture should hold several levels of nodes";
  }
  const LUMCompactFunctionImp* Previous() const { return GetParam() ? &previous : nullptr; }

  void ExpectConsistentIfValid(const LUMCompactFunctionImp& read) const {
    if (!read.IsValid()) return;
    LUMMathStream writer;
    read.StreamCompact(Previous(), writer);
    LUMMathStream reader(writer.Bytes().data(), writer.Bytes().size());
    LUMCompactFunctionImp again;
    again.UnStreamCompact(Previous(), reader);
    ASSERT_TRUE(again.IsValid());
    CompactTreeComparison(read, again).ExpectSameTrees();
  }

  LUMCompactFunctionImp original{0.0, 1.0, 0.0, 2.0, 0.01};
  const LUMCompactFunctionImp previous{0.0, 1.0, 0.0, 2.0, 0.01};
  Bytes bytes;
};

TEST_P(DamagedCompactStreams, EveryTruncationFails) {
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    LUMMathStream reader(bytes.data(), size);
    LUMCompactFunctionImp read;
    read.UnStreamCompact(Previous(), reader);
    EXPECT_FALSE(read.IsValid()) << size;
    EXPECT_TRUE(reader.HasFailed()) << size;
  }
}

TEST_P(DamagedCompactStreams, EveryBitFlipReadsSafely) {
  int valid = 0;
  for (std::size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
    Bytes damaged = bytes;
    damaged[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    LUMMathStream reader(damaged.data(), damaged.size());
    LUMCompactFunctionImp read;
    read.UnStreamCompact(Previous(), reader);
    valid += read.IsValid();
    SCOPED_TRACE(bit);
    ExpectConsistentIfValid(read);
  }
  // Many flips only change a coefficient or a double and still give a function.
  EXPECT_GT(valid, 0);
  LUMKEPnullResetReports();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPrevious, DamagedCompactStreams, ::testing::Bool());

}  // namespace
