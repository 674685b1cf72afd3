/*
 * Writes function trees to a temporary file and checks what comes back: the same tree, a listing
 * of its bytes, or an error text that names the cause. The fixture fills a root before a test and
 * removes the file after it. Damaged files are made by taking the bytes of a good file, changing
 * them and writing them over it, so the tests first need a successful Write.
 */
#include <gtest/gtest.h>

#include "TempPath.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "CompactStreamTrees.h"
#include "LUMCompactFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

class CompactFile : public ::testing::Test {
 protected:
  void SetUp() override { CompactTreeBuilder(11, 0.01).FillRoot(root, 4); }
  void TearDown() override { std::remove(path.c_str()); }

  Bytes Contents() const {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // The temporary stream truncates the old file and closes at the end of the statement, so a read
  // that follows sees exactly these bytes.
  void Overwrite(const Bytes& bytes) const {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Reads a file that is expected to be refused and returns the error text. The checks are EXPECT
  // and not ASSERT, because ASSERT returns without a value and would not compile here. If a
  // function does come back, the test goes on, so it is deleted; deleting null does nothing.
  std::string ReadError(const LUMCompactFunctionImp* previous = nullptr) const {
    std::string error;
    LUMCompactFunctionImp* read = LUMCompactFile::Read(path.c_str(), previous, error);
    EXPECT_EQ(read, nullptr);
    delete read;
    EXPECT_FALSE(error.empty());
    return error;
  }

  std::string path = TempPathForCurrentTest(".lmc");
  LUMCompactFunctionImp root{0.0, 4.0, -1.0, 1.0, 0.01};
};

TEST_F(CompactFile, RoundTripsATaggedFile) {
  std::string error;
  ASSERT_TRUE(LUMCompactFile::Write(root, nullptr, path.c_str(), error)) << error;
  const Bytes contents = Contents();
  EXPECT_TRUE(LUMMathStream::HasFileTag(contents.data(), contents.size()));
  LUMCompactFunctionImp* read = LUMCompactFile::Read(path.c_str(), nullptr, error);
  ASSERT_NE(read, nullptr) << error;
  CompactTreeComparison(root, *read).ExpectSameTrees();
  read->Release();
}

TEST_F(CompactFile, NamesAMissingPreviousFunction) {
  const LUMCompactFunctionImp previous(0.0, 4.0, -1.0, 1.0, 0.01);
  std::string error;
  ASSERT_TRUE(LUMCompactFile::Write(root, &previous, path.c_str(), error)) << error;
  // The previous function has the root's rectangle and quantum, so the file only refers to them
  // and cannot be understood without it.
  EXPECT_NE(ReadError().find("previous function"), std::string::npos);
  LUMCompactFunctionImp* read = LUMCompactFile::Read(path.c_str(), &previous, error);
  ASSERT_NE(read, nullptr) << error;
  read->Release();
}

TEST_F(CompactFile, ReportsDamagedFiles) {
  std::string error;
  ASSERT_TRUE(LUMCompactFile::Write(root, nullptr, path.c_str(), error)) << error;
  const Bytes contents = Contents();
  // Without its last byte the final item of the tree is incomplete, so the reader runs out of
  // data.
  Overwrite(Bytes(contents.begin(), contents.end() - 1));
  EXPECT_NE(ReadError().find("past the end"), std::string::npos);
  Bytes longer = contents;
  // The function itself still reads completely here; only the check for leftover bytes can notice
  // the extra zero.
  longer.push_back(0);
  Overwrite(longer);
  EXPECT_NE(ReadError().find("data goes on after the end of the function"), std::string::npos);
  // Dropping the first byte shifts the file tag, so it no longer matches.
  Overwrite(Bytes(contents.begin() + 1, contents.end()));
  EXPECT_NE(ReadError().find("LUMMSTRM"), std::string::npos);
  std::remove(path.c_str());
  EXPECT_NE(ReadError().find("cannot read " + path + ": No such file"), std::string::npos);
}

TEST_F(CompactFile, RefusesFunctionsItCannotStore) {
  std::string error;
  const LUMCompactFunctionImp invalid;
  EXPECT_FALSE(LUMCompactFile::Write(invalid, nullptr, path.c_str(), error));
  EXPECT_NE(error.find("rectangle or quantum is not usable"), std::string::npos);

  const double coefficients[2][2] = {{std::numeric_limits<double>::infinity(), 0.0}, {0.0, 0.0}};
  root.SetNorthEast(new LUMCompactFunctionImpNode(coefficients));
  EXPECT_FALSE(LUMCompactFile::Write(root, nullptr, path.c_str(), error));
  EXPECT_NE(error.find("not finite"), std::string::npos);
  // Neither refused write may leave a file at the path, nor a temporary one beside it.
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_EQ(LeftoverTemporaryFiles(path), 0);

  // This root is storable, so the failure can only come from the path, and the text carries the
  // system's own reason.
  const LUMCompactFunctionImp empty(0.0, 1.0, 0.0, 1.0, 0.5);
  EXPECT_FALSE(LUMCompactFile::Write(empty, nullptr, "/nonexistent-directory/file.lmc", error));
  EXPECT_EQ(error, "cannot write /nonexistent-directory/file.lmc: No such file or directory");
}

TEST_F(CompactFile, ListsTheFileUnderTheWritersComments) {
  LUMCompactFunctionImp small(0.0, 2.0, 0.0, 1.0, 0.025);
  // 0.1 is four quanta of 0.025, which the listing shows as "signed +4".
  const double corner[2][2] = {{0.1, 0.0}, {0.0, 0.0}};
  small.SetSouthWest(new LUMCompactFunctionImpNode(corner));
  small.SetSouth(new LUMCompactFunctionImpNodeU());
  std::string error;
  ASSERT_TRUE(LUMCompactFile::Write(small, nullptr, path.c_str(), error)) << error;
  std::string listing;
  ASSERT_TRUE(LUMCompactFile::List(path.c_str(), nullptr, listing, error)) << error;
  // Offsets count from the first mask byte and not from the start of the file, so the file tag is
  // left out. Four masks and two doubles put the first node at offset 20. The zero lower bounds
  // and the standard quantum take no bytes of their own.
  EXPECT_EQ(listing,
            "       [LUMCompactFunctionImp]\n"
            "000000   SW_SE_NW_NE_XY byte 0x83 10000011\n"
            "000001   WENSC_Q byte 0x22 00100010\n"
            "000002   NODE_NW_SE byte 0x00 00000000\n"
            "000003   NODE_NE_SE byte 0x00 00000000\n"
            "000004   _XMax double 2\n"
            "000012   _YMax double 1\n"
            "         [Nodes]\n"
            "000020     Mask_Vals byte 0xa8 10101000\n"
            "000021     Val_00 signed +4\n"
            "         [NodesU]\n"
            "000022     WE byte 0x00 00000000\n"
            "           [Nodes]\n"
            "000023       Mask_Vals byte 0xaa 10101010\n");
}

TEST_F(CompactFile, DoesNotListAFileInAnotherForm) {
  std::string error;
  ASSERT_TRUE(LUMCompactFile::Write(LUMCompactFunctionImp(0.0, 2.0, 0.0, 1.0, 0.025), nullptr, path.c_str(), error));
  Bytes contents = Contents();
  // The same function with _XMin written out as the double 0 instead of costing the corner-mask bit:
  // it reads the same, but this library writes it otherwise.
  Bytes spelled(contents.begin(), contents.begin() + 10);
  // The first ten bytes, which stand before the masks, are kept. The first mask drops from 0x03 to
  // 0x01, which clears the bit for a zero _XMin, and the eight zero bytes of the double follow the
  // masks because _XMin is the first bound in the stream.
  spelled.insert(spelled.end(), {0x01, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
  // The four old mask bytes at offsets 10 to 13 are skipped, and the remaining doubles follow
  // unchanged.
  spelled.insert(spelled.end(), contents.begin() + 14, contents.end());
  Overwrite(spelled);
  LUMCompactFunctionImp* read = LUMCompactFile::Read(path.c_str(), nullptr, error);
  ASSERT_NE(read, nullptr) << error;
  read->Release();
  std::string listing;
  EXPECT_FALSE(LUMCompactFile::List(path.c_str(), nullptr, listing, error));
  EXPECT_NE(error.find("not in the form"), std::string::npos);
}

}  // namespace
