// One failure, one code and one line: damaged stored data gives the same cf::errc and the same text
// through the codec, the facade and the tool (the Python module is compared with the tool in
// python/tests/test_failures.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CompactfnRun.h"
#include "LUMCompactFunctionImp.h"
#include "StoredFunctionCodec.h"
#include "cf/Function.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// One row of the table at the end. make is a plain function pointer, so a lambda given for it must
// capture nothing.
struct Damage {
  // Becomes both the test's name and part of its folder's name, so it must be unique and made of
  // letters and digits.
  const char* name;
  // Turns a sound bit file and a sound compact file of one function into the data under test.
  Bytes (*make)(const Bytes& bits, const Bytes& compact);
  cf::errc code;
};

// size must not exceed bytes.size(), as the end iterator would then point past the data.
Bytes Cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }
// Takes its own copy, so the sound bytes stay usable. The mask toggles bits instead of setting
// them, and at() throws when the file is shorter than the test assumes.
Bytes Flipped(Bytes bytes, std::size_t at, unsigned char mask) {
  bytes.at(at) ^= mask;
  return bytes;
}
Bytes Longer(Bytes bytes) {
  bytes.push_back(0);
  return bytes;
}
// The bit file cut to its first 20 bits, the padding after them cleared: the tree runs out of bits.
Bytes BitsRunningOut(const Bytes& bits) {
  constexpr std::size_t count = 20;
  // 24 bytes of header, 40 bytes after it, then the bits rounded up to whole bytes: (20 + 7) / 8 =
  // 3, so 67 bytes in all.
  Bytes shorter = Cut(bits, 24 + 8 * 5 + (count + 7) / 8);
  // Bytes 16 to 23 take the new bit count, highest byte first: 20 leaves 0 in bytes 16 to 22 and
  // 20 in byte 23. Without this the count would still announce the longer stream.
  for (int k = 0; k < 8; ++k) shorter[16 + k] = static_cast<unsigned char>(count >> (8 * (7 - k)));
  // 20 % 8 = 4, and 0xFF00 >> 4 is 0x0FF0, whose low byte 0xF0 keeps the upper four bits. The
  // count must not be a multiple of 8: the mask would then be 0 and clear a full byte of data.
  shorter.back() &= static_cast<unsigned char>(0xFF00u >> (count % 8));
  return shorter;
}

Bytes Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class FailureMessages : public testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    // The process number keeps parallel runs of the same case apart.
    _Directory = fs::path(testing::TempDir()) /
                 ("failure_messages_" + std::string(GetParam().name) + "_" + std::to_string(getpid()));
    // A leftover from an earlier process with the same number would otherwise mix with this run.
    fs::remove_all(_Directory);
    fs::create_directories(_Directory);
  }
  void TearDown() override { fs::remove_all(_Directory); }

  std::string Path(const std::string& name) const { return (_Directory / name).string(); }

  fs::path _Directory;
};

TEST_P(FailureMessages, AreTheSameThroughTheCodecTheFacadeAndTheTool) {
  const std::string bits = Path("f.cfb"), compact = Path("f.lmc"), damaged = Path("damaged");
  ASSERT_EQ(RunCompactfn({"approx", "--tol", "0.01", "-o", bits}).status, 0);
  ASSERT_EQ(RunCompactfn({"convert", bits, compact, "--to", "compact"}).status, 0);
  const Bytes data = GetParam().make(Read(bits), Read(compact));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // load and the tool open it.
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());

  std::unique_ptr<LUMCompactFunctionImp> root;
  // The codec's answer is checked against the table first and then serves as the yardstick for the
  // facade and the tool.
  const cf::CodecResult decoded = cf::decode_function(data.data(), data.size(), root);
  EXPECT_EQ(decoded.error, GetParam().code);
  EXPECT_EQ(decoded.message(), cf::failure_message(decoded.error, decoded.detail));

  const cf::Result<cf::Function> fromBytes = cf::from_bytes(data);
  const cf::Result<cf::Function> loaded = cf::load(damaged);
  for (const cf::Result<cf::Function>* facade : {&fromBytes, &loaded}) {
    EXPECT_EQ(facade->error(), decoded.error);
    EXPECT_EQ(facade->message(), decoded.message());
  }

  for (const char* command : {"info", "eval"}) {
    std::vector<std::string> arguments = {command, damaged};
    if (arguments[0] == "eval") arguments = {"eval", "--in", damaged, "0", "0"};
    const CompactfnOutcome run = RunCompactfn(arguments);
    EXPECT_EQ(run.err, "compactfn: " + damaged + ": " + decoded.message() + "\n") << command;
  }
}

// The first two rows ignore both sound files; the others damage one of them.
INSTANTIATE_TEST_SUITE_P(
    Stored, FailureMessages,
    testing::Values(
        Damage{"Empty", [](const Bytes&, const Bytes&) { return Bytes(); }, cf::errc::unknown_format},
        Damage{"Text",
               [](const Bytes&, const Bytes&) {
                 return Bytes{'x', ' ', 'y', '\n'};
               },
               cf::errc::unknown_format},
        Damage{"BitHeaderOnly", [](const Bytes& bits, const Bytes&) { return Cut(bits, 24); }, cf::errc::bad_container},
        Damage{"BitVersion3", [](const Bytes& bits, const Bytes&) { return Flipped(bits, 7, 0x02); },
               cf::errc::unsupported_version},
        Damage{"BitFlatRectangle", [](const Bytes& bits, const Bytes&) { return Flipped(bits, 24, 0x80); },
               cf::errc::bad_domain},
        Damage{"BitsRunningOut", [](const Bytes& bits, const Bytes&) { return BitsRunningOut(bits); },
               cf::errc::truncated},
        Damage{"CompactTagOnly", [](const Bytes&, const Bytes& compact) { return Cut(compact, 8); },
               cf::errc::truncated},
        Damage{"CompactPlainMode", [](const Bytes&, const Bytes& compact) { return Flipped(compact, 9, 0x01); },
               cf::errc::unsupported_version},
        Damage{"CompactCutShort", [](const Bytes&, const Bytes& compact) { return Cut(compact, compact.size() - 3); },
               cf::errc::truncated},
        Damage{"CompactGoingOn", [](const Bytes&, const Bytes& compact) { return Longer(compact); },
               cf::errc::trailing_data},
        Damage{"CompactNeedingAPreviousFunction",
               [](const Bytes&, const Bytes& compact) { return Flipped(compact, 10, 0x08); },
               cf::errc::needs_previous}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

}  // namespace
