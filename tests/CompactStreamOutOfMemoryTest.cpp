// Node allocations of the compact reader that fail: the platform's out-of-memory error carries the
// node's size, the source file and the line of the slot. The nothrow operator new is replaced here so
// that its n-th call fails.
#include <gtest/gtest.h>

#include "FailingNothrowNew.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "LUMError.h"
#include "LUMMathStream.h"
#include "StoredFunctionCodec.h"
#include "TreeSlots.h"

namespace {

using namespace failing_nothrow_new;

struct Allocation {
  std::size_t size;
  int line;
  const char* file;
};

constexpr const char* layoutFile = "LUMCompactFunctionImpCompactStream.cpp";
constexpr const char* recordsFile = "LUMCompactFunctionImpCompactRecords.cpp";

// Every slot of the root and every child slot of each node kind holds a node.
void FillEverySlot(LUMCompactFunctionImp& root) {
  using CornerSetter = void (LUMCompactFunctionImp::*)(LUMCompactFunctionImpNode*);
  const CornerSetter cornerSetters[] = {&LUMCompactFunctionImp::SetSouthWest, &LUMCompactFunctionImp::SetSouthEast,
                                        &LUMCompactFunctionImp::SetNorthWest, &LUMCompactFunctionImp::SetNorthEast};
  for (CornerSetter setter : cornerSetters) (root.*setter)(new LUMCompactFunctionImpNode());
  auto* west = new LUMCompactFunctionImpNodeV();
  west->_South = new LUMCompactFunctionImpNodeV();
  west->_North = new LUMCompactFunctionImpNodeV();
  root.SetWest(west);
  root.SetEast(new LUMCompactFunctionImpNodeV());
  auto* south = new LUMCompactFunctionImpNodeU();
  south->_West = new LUMCompactFunctionImpNodeU();
  south->_East = new LUMCompactFunctionImpNodeU();
  root.SetSouth(south);
  root.SetNorth(new LUMCompactFunctionImpNodeU());
  auto* center = new LUMCompactFunctionImpNodeUV();
  center->_West = new LUMCompactFunctionImpNodeU();
  center->_East = new LUMCompactFunctionImpNodeU();
  center->_South = new LUMCompactFunctionImpNodeV();
  center->_North = new LUMCompactFunctionImpNodeV();
  center->_SouthWest = new LUMCompactFunctionImpNodeUV();
  center->_SouthEast = new LUMCompactFunctionImpNodeUV();
  center->_NorthWest = new LUMCompactFunctionImpNodeUV();
  center->_NorthEast = new LUMCompactFunctionImpNodeUV();
  root.SetCenter(center);
}

TEST(CompactStreamOutOfMemory, RaisesTheErrorWithTheLineOfEachSlot) {
  const std::size_t base = sizeof(LUMCompactFunctionImpNode);
  const std::size_t u = sizeof(LUMCompactFunctionImpNodeU);
  const std::size_t v = sizeof(LUMCompactFunctionImpNodeV);
  const std::size_t uv = sizeof(LUMCompactFunctionImpNodeUV);
  // In the order the reader allocates them.
  const std::vector<Allocation> allocations = {
      {base, 2279, layoutFile}, {base, 2289, layoutFile}, {base, 2299, layoutFile}, {base, 2309, layoutFile},
      {v, 2319, layoutFile},    {v, 3155, recordsFile},   {v, 3167, recordsFile},   {v, 2329, layoutFile},
      {u, 2339, layoutFile},    {u, 2976, recordsFile},   {u, 2988, recordsFile},   {u, 2349, layoutFile},
      {uv, 2359, layoutFile},   {u, 3600, recordsFile},   {u, 3611, recordsFile},   {v, 3622, recordsFile},
      {v, 3633, recordsFile},   {uv, 3644, recordsFile},  {uv, 3655, recordsFile},  {uv, 3666, recordsFile},
      {uv, 3677, recordsFile},
  };
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.5);
  FillEverySlot(root);
  LUMMathStream writer;
  root.StreamCompact(nullptr, writer);

  for (std::size_t n = 0; n < allocations.size(); ++n) {
    LUMMathStream reader(writer.Bytes().data(), writer.Bytes().size());
    LUMCompactFunctionImp read;
    failingAllocation = static_cast<int>(n) + 1;
    try {
      read.UnStreamCompact(nullptr, reader);
      ADD_FAILURE() << "allocation " << n << " did not raise";
    } catch (const LUMException& error) {
      EXPECT_EQ(error.Size(), allocations[n].size) << n;
      EXPECT_EQ(error.Line(), allocations[n].line) << n;
      const std::string& file = error.File();
      EXPECT_EQ(file.substr(file.size() - std::string(allocations[n].file).size()), allocations[n].file) << n;
    }
    failingAllocation = 0;
    EXPECT_FALSE(read.IsValid());
    // The nodes allocated before the failing one stay hung in their slots.
    EXPECT_EQ(CountAllNodes(read), static_cast<int>(n)) << n;
  }
  // With no failure the same bytes read completely.
  LUMMathStream reader(writer.Bytes().data(), writer.Bytes().size());
  LUMCompactFunctionImp read;
  read.UnStreamCompact(nullptr, reader);
  EXPECT_TRUE(read.IsValid());
}

// Through the codec, a node that cannot be allocated is a lack of memory, not damaged data, and the
// root passed in stays as it was.
TEST(CompactStreamOutOfMemory, TheCodecReportsALackOfMemory) {
  LUMCompactFunctionImp root(0.0, 1.0, 0.0, 1.0, 0.5);
  FillEverySlot(root);
  cf::StoredImage image;
  ASSERT_TRUE(cf::encode_function(root, cf::Format::compact, image).ok());
  for (int n : {1, 7, 21}) {
    std::unique_ptr<LUMCompactFunctionImp> read;
    failingAllocation = n;
    const cf::CodecResult status = cf::decode_function(image.bytes.data(), image.bytes.size(), read);
    failingAllocation = 0;
    EXPECT_EQ(status.error, cf::errc::out_of_memory) << n;
    // A lack of memory says nothing about the data: no position.
    EXPECT_EQ(status.message(), "out of memory") << n;
    EXPECT_EQ(read, nullptr);
  }
}

}  // namespace
