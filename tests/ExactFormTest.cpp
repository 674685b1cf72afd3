// The facade's exact form (copies between processes) read back bit for bit and refused as the
// stored formats' readers refuse; and the refusals that keep bad values out of every function and
// file: coefficients that are not finite, formats outside cf::Format, paths with a NUL character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ApproxTestSupport.h"
#include "BitStreamTrees.h"
#include "CompactFileIO.h"
#include "LUMCompactBitFile.h"
#include "StoredFunctionCodec.h"
#include "TempPath.h"
#include "cf/Function.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Root = LUMCompactFunctionImp;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The tag, version and policy bytes, then the five doubles of the domain: the first presence byte.
constexpr std::size_t firstPresence = 6 + 5 * 8;

// Comparing bit patterns instead of using == tells 0.0 from -0.0 and lets a NaN match a NaN with
// the same bits, which the checks beyond the rectangle need. memcpy reads the pattern without
// breaking the aliasing rules.
std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The host lives until approximate returns. A failed fit throws from value(), so a case below
// holds a fitted function or the test stops.
cf::Function Approximated(const SampledFunction& f, const cf::Rect& rect, double tolerance) {
  const SampledHostFunction host(f);
  return cf::approximate(host, rect, tolerance).value();
}

// A chain of West, then South nodes, levels deep in all.
std::unique_ptr<Root> WestChain(int levels, double lastValue = 1.0) {
  // levels counts the top node too: WestChain(65) runs the loop 64 times, and WestChain(1) would
  // leave the top node alone.
  auto root = std::make_unique<Root>(0.0, 1.0, 0.0, 1.0, 1e-3);
  auto top = std::make_unique<LUMCompactFunctionImpNodeV>();
  LUMCompactFunctionImpNodeV* last = top.get();
  for (int level = 2; level <= levels; ++level) last = last->_South = new LUMCompactFunctionImpNodeV();
  // The value goes into the deepest node alone, so a check on coefficients has to walk the whole
  // chain to meet it.
  last->_Coefficients[0][0] = lastValue;
  root->SetWest(std::move(top));
  // The bounds are refreshed last, when the chain is complete and its coefficient is set.
  root->RefreshIntervalBounds();
  return root;
}

Bytes ExactBytesOf(std::unique_ptr<Root> root) { return cf::adopt(std::move(root)).value().to_exact_bytes().value(); }

// Every output at points inside, on and beyond the rectangle, and the box estimate, bit for bit.
void ExpectSameEvaluation(const cf::Function& a, const cf::Function& b, const std::string& name) {
  const cf::Rect r = a.rect();
  // The steps are sixteenths of the side: 0 and 16 fall on the borders, -2 and 18 an eighth of the
  // side beyond them. On [-1, 1] x therefore runs from -1.25 to 1.25.
  for (int i = -2; i <= 18; ++i) {
    for (int j = -2; j <= 18; ++j) {
      const double x = r.xmin + (r.xmax - r.xmin) * i / 16.0, y = r.ymin + (r.ymax - r.ymin) * j / 16.0;
      const cf::Jet ja = a.jet(x, y), jb = b.jet(x, y);
      // The loop reads the jet as ten doubles in a row from value on, so it depends on value being
      // the first of ten adjacent double members.
      const double* pa = &ja.value;
      const double* pb = &jb.value;
      for (int k = 0; k < 10; ++k)
        ASSERT_EQ(BitsOf(pa[k]), BitsOf(pb[k])) << name << " output " << k << " at " << x << ", " << y;
    }
  }
  // Two ends stand in for the whole estimate here: the lower end of dxx and the upper end of dyy.
  const cf::BoxEstimate ea = a.box_estimate(r), eb = b.box_estimate(r);
  EXPECT_EQ(BitsOf(ea.dxx.lower), BitsOf(eb.dxx.lower)) << name;
  EXPECT_EQ(BitsOf(ea.dyy.upper), BitsOf(eb.dyy.upper)) << name;
}

TEST(ExactForm, ReadsBackBitForBit) {
  struct Case {
    const char* name;
    cf::Function f;
  } cases[] = {
      {"sin(3x)cos(2y) fresh from approximate", Approximated(sinCos, {-1.0, 1.0, 0.0, 1.0}, 2e-3)},
      {"exp(-20 r^2) fresh from approximate, extrapolating",
       Approximated(peak, {-1.0, 1.0, -1.0, 1.0}, 1e-3).with_outside(cf::Outside::extrapolate)},
      {"a random tree of every node kind",
       cf::adopt(bitstream_trees::RandomTreeBuilder(7, 1e-3, 4, 0.6).Root()).value()},
      {"a tree 65 levels deep", cf::adopt(WestChain(65)).value()},
      {"no nodes at all", cf::adopt([] {
                            // The lambda is called on the spot because the bounds must be
                            // refreshed before adopt takes the root over.
                            auto root = std::make_unique<Root>(0.0, 1.0, 0.0, 1.0, 1e-3);
                            root->RefreshIntervalBounds();
                            return root;
                          }())
                              .value()},
  };
  for (const Case& c : cases) {
    // Writing the copy again must give the same bytes. The node count, policy, quantum and bit
    // format are compared as well, so a field lost by both writer and reader would still show.
    const Bytes exact = c.f.to_exact_bytes().value();
    const cf::Result<cf::Function> copy = cf::from_exact_bytes(exact.data(), exact.size());
    ASSERT_TRUE(copy) << c.name << ": " << copy.error().message();
    EXPECT_EQ(copy->to_exact_bytes().value(), exact) << c.name;
    EXPECT_EQ(copy->node_count(), c.f.node_count()) << c.name;
    EXPECT_EQ(copy->outside(), c.f.outside()) << c.name;
    EXPECT_EQ(BitsOf(copy->quantum()), BitsOf(c.f.quantum())) << c.name;
    EXPECT_EQ(copy->to_bytes(cf::Format::bits).value(), c.f.to_bytes(cf::Format::bits).value()) << c.name;
    ExpectSameEvaluation(c.f, *copy, c.name);
  }
}

// The example of docs/formats.md, byte for byte.
TEST(ExactForm, TheDocumentedExample) {
  auto root = std::make_unique<Root>(0.0, 2.0, 0.0, 1.0, 0.025);
  const double c[2][2] = {{0.025, 0.0}, {0.0, 0.0}};
  // The corner holds 0.025 as its first coefficient and zeros in the other three, so just one
  // coefficient has bytes other than 0.
  root->SetSouthWest(std::make_unique<LUMCompactFunctionImpNode>(c));
  root->RefreshIntervalBounds();
  const Bytes exact = ExactBytesOf(std::move(root));
  Bytes expected = {'C', 'F', 'E', 'X', 1, 0};
  for (std::uint64_t bits : {BitsOf(0.0), BitsOf(2.0), BitsOf(0.0), BitsOf(1.0), BitsOf(0.025)}) {
    // Doubles are stored with the most significant byte first: 2.0 is 0x4000000000000000, so its
    // first byte is 0x40 and seven zeros follow.
    for (int k = 56; k >= 0; k -= 8) expected.push_back(static_cast<unsigned char>(bits >> k));
  }
  expected.push_back(1);
  for (unsigned char byte : {0x3F, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}) expected.push_back(byte);
  // The first 24 zero bytes are the corner's three other coefficients, and nine more zero bytes
  // close the form: 46 + 1 + 32 + 9 = 88.
  expected.insert(expected.end(), 3 * 8 + 8 + 1, 0);
  EXPECT_EQ(exact.size(), 88u);
  EXPECT_EQ(exact, expected);
}

std::error_code ReadError(const Bytes& bytes) { return cf::from_exact_bytes(bytes.data(), bytes.size()).error(); }

// The image is taken by value, so the caller's bytes stay intact for the next case. at() throws on
// an offset beyond the end instead of writing there.
Bytes WithByte(Bytes bytes, std::size_t at, unsigned char value) {
  bytes.at(at) = value;
  return bytes;
}

// Writes the value in the byte order of the exact form: k = 0 shifts by 56 and stores the highest
// byte first. The offset must be that of the double's first byte.
Bytes WithDouble(Bytes bytes, std::size_t at, double value) {
  const std::uint64_t bits = BitsOf(value);
  for (int k = 0; k < 8; ++k) bytes.at(at + k) = static_cast<unsigned char>(bits >> (56 - 8 * k));
  return bytes;
}

TEST(ExactForm, RefusesWhatTheStoredFormatsRefuse) {
  const Bytes exact = ExactBytesOf(bitstream_trees::RandomTreeBuilder(3, 1e-3, 3, 0.7).Root());
  // The coefficient cases below patch the doubles right after this presence byte. Without a corner
  // there, those offsets would hit other data and the expected codes would not follow.
  ASSERT_EQ(exact.at(firstPresence), 1) << "the random tree has a SouthWest corner";
  // The domain doubles start at byte 6 in the order xmin, xmax, ymin, ymax, quantum. Offset 6 + 8
  // is thus xmax, and setting it to 0.0 makes it equal xmin; 6 + 32 is the quantum.
  const Bytes bare = ExactBytesOf(std::make_unique<Root>(0.0, 1.0, 0.0, 1.0, 1e-3));
  struct Case {
    const char* name;
    Bytes bytes;
    cf::errc expected;
  } cases[] = {
      {"nothing", {}, cf::errc::not_exact_form},
      {"a bit file", cf::adopt(WestChain(2)).value().to_bytes(cf::Format::bits).value(), cf::errc::not_exact_form},
      {"another version", WithByte(exact, 4, 2), cf::errc::unsupported_version},
      {"an unknown outside policy", WithByte(exact, 5, 2), cf::errc::corrupt_data},
      {"a presence byte of 2", WithByte(exact, firstPresence, 2), cf::errc::corrupt_data},
      {"a NaN coefficient", WithDouble(exact, firstPresence + 1, nan), cf::errc::corrupt_data},
      {"an infinite twist", WithDouble(exact, firstPresence + 1 + 24, -infinity), cf::errc::corrupt_data},
      {"a width of 0", WithDouble(bare, 6 + 8, 0.0), cf::errc::bad_domain},
      {"a quantum of 0", WithDouble(bare, 6 + 32, 0.0), cf::errc::bad_domain},
      {"a NaN bound", WithDouble(bare, 6, nan), cf::errc::bad_domain},
      {"a byte more",
       [&] {
         // The extra byte goes onto a copy, because the prefix loop below still needs the
         // unchanged image.
         Bytes b = exact;
         b.push_back(0);
         return b;
       }(),
       cf::errc::trailing_data},
      {"66 levels", ExactBytesOf(WestChain(66)), cf::errc::tree_too_deep},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes), c.expected) << c.name;
  // The prefixes start at 4 bytes, where the tag is whole. An image with no bytes counts as
  // another format instead, as the first case shows.
  for (std::size_t size = 4; size < exact.size(); ++size) {
    EXPECT_EQ(ReadError(Bytes(exact.begin(), exact.begin() + size)), cf::errc::truncated) << size << " bytes";
  }
}

// ---- values that no function or file takes ----

std::unique_ptr<Root> WithCorner(double value) {
  auto root = std::make_unique<Root>(0.0, 1.0, 0.0, 1.0, 1e-3);
  // The value sits in the second row behind a plain 1.0, so checking the first coefficient alone
  // would miss it.
  const double c[2][2] = {{1.0, 0.0}, {value, 0.0}};
  root->SetNorthEast(std::make_unique<LUMCompactFunctionImpNode>(c));
  root->RefreshIntervalBounds();
  return root;
}

TEST(Refusals, CoefficientsThatAreNotFiniteAreNotAdopted) {
  // Adoption asks for finite coefficients, not small ones: 1e300 passes, and so does a negative
  // zero deep in a chain.
  EXPECT_TRUE(cf::adopt(WithCorner(1e300)));
  EXPECT_TRUE(cf::adopt(WestChain(30, -0.0)));
  for (double bad : {nan, infinity, -infinity}) {
    EXPECT_EQ(cf::adopt(WithCorner(bad)).error(), cf::errc::invalid_function) << bad;
    EXPECT_EQ(cf::adopt(WestChain(30, bad)).error(), cf::errc::invalid_function) << bad << " 30 levels down";
  }
}

TEST(Refusals, FormatsOutsideTheEnumerationWriteNothing) {
  const cf::Function f = cf::adopt(WestChain(3)).value();
  const std::string path = TempPathForCurrentTest(".cfb");
  // The same refusal is expected from to_bytes, save and encode_function. The last also has to
  // name the number in its message and leave the image empty.
  for (int value : {2, 7, -1}) {
    const auto format = static_cast<cf::Format>(value);
    EXPECT_EQ(f.to_bytes(format).error(), cf::errc::no_such_format) << value;
    EXPECT_EQ(f.save(path, format).error(), cf::errc::no_such_format) << value;
    cf::StoredImage image;
    const cf::CodecResult result = cf::encode_function(f.root(), format, image);
    EXPECT_EQ(result.error, cf::errc::no_such_format) << value;
    EXPECT_NE(result.message().find("format " + std::to_string(value)), std::string::npos) << result.message();
    EXPECT_TRUE(image.bytes.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The system would read such a path up to the NUL and so name another file: "d/f.cfb" for
// "d/f.cfb\0.x". Every file function refuses it and touches neither.
TEST(Refusals, PathsWithANulCharacterReachNoFile) {
  const cf::Function f = cf::adopt(WestChain(3)).value();
  const std::string before = TempPathForCurrentTest(".cfb");
  // The NUL is added as a counted string, since a literal "\0.x" appended as a C string would end
  // at once and add nothing.
  const std::string path = before + std::string(1, '\0') + ".x";
  ASSERT_TRUE(f.save(before, cf::Format::bits));
  const auto written = std::filesystem::last_write_time(before);
  // This tree has five levels while the saved one has three, so a write that got through to the
  // file would change its content as well as its time.
  const Bytes other = cf::adopt(WestChain(5)).value().to_bytes(cf::Format::bits).value();
  Bytes read;
  std::error_code ioError;
  const std::vector<std::pair<const char*, std::function<std::error_code()>>> calls = {
      {"save bits", [&] { return f.save(path, cf::Format::bits).error(); }},
      {"save compact", [&] { return f.save(path, cf::Format::compact).error(); }},
      {"load", [&] { return cf::load(path).error(); }},
      {"write_file_atomically", [&] { return cf::write_file_atomically(path, other.data(), other.size()); }},
      {"read_file", [&] { return cf::read_file(path, 1 << 20, read); }},
      {"LUMCompactWriteBitFile",
       [&] {
         // This function returns a general I/O status and gives the reason through ioError, so the
         // row checks the status here and hands the reason to the common loop.
         EXPECT_EQ(LUMCompactWriteBitFile(f.root(), path, &ioError), kCompactBitFileIoError);
         return ioError;
       }},
      {"LUMCompactReadBitFile",
       [&] {
         Root root;
         EXPECT_EQ(LUMCompactReadBitFile(path, root, &ioError), kCompactBitFileIoError);
         return ioError;
       }},
  };
  for (const auto& [name, call] : calls) {
    const std::error_code error = call();
    EXPECT_EQ(error, cf::errc::nul_in_path) << name << ": " << error.message();
  }
  // The neighbouring file must keep both its time and its content, and read_file must not have put
  // anything into its buffer.
  EXPECT_EQ(std::filesystem::last_write_time(before), written);
  EXPECT_EQ(cf::load(before).value().to_bytes(cf::Format::bits).value(), f.to_bytes(cf::Format::bits).value());
  EXPECT_TRUE(read.empty());
  std::filesystem::remove(before);
}

}  // namespace
