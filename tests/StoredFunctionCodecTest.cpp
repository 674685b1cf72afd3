/*
 * These tests encode a root into a stored image, decode it again, and feed damaged images to the
 * decoder. A generated root goes through encode_function in the bits or the compact format, and
 * the bytes are compared with those the streams give directly, or decoded and encoded once more.
 * The refusal cases each derive one bad image from the two good ones by cutting, overwriting or
 * appending bytes, so that one parameterised body can check the error code, stream result, detail
 * text and message. Both directions are also held to leaving the caller's output as it was when
 * they refuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BitStreamTrees.h"
#include "LUMCompactBitFile.h"
#include "LUMCompactFunctionImp.h"
#include "LUMCompactMemoryStreamBits.h"
#include "LUMMathStream.h"
#include "StoredFunctionCodec.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Root = LUMCompactFunctionImp;
using cf::errc;
using cf::Format;

std::unique_ptr<Root> RichRoot() { return bitstream_trees::RandomTreeBuilder(5, 0.01, 3, 0.4).Root(); }

// Uses EXPECT rather than ASSERT because a fatal assertion can't return from a function that
// yields a value. After a failure the caller still gets an image, and its own comparisons go on
// with that.
cf::StoredImage Encoded(const Root& root, Format format) {
  cf::StoredImage image;
  const cf::CodecResult status = cf::encode_function(root, format, image);
  EXPECT_TRUE(status.ok()) << status.message();
  return image;
}

// The codec's images are the very bytes of the streams written directly, and its data sizes are
// what those streams hold without their file framing.
TEST(StoredFunctionCodec, EncodesTheBytesOfEachStream) {
  const std::unique_ptr<Root> root = RichRoot();

  LUMCompactMemoryStreamBits bits;
  ASSERT_EQ(root->Stream(bits), Root::kStreamSuccess);
  const cf::StoredImage bitImage = Encoded(*root, Format::bits);
  EXPECT_EQ(bitImage.bytes, LUMCompactEncodeBitContainer(bits));
  // Each double counts 64 bits and the bit part counts exactly, without padding to a whole byte: 5
  // doubles and 20 bits would give 340.
  EXPECT_EQ(bitImage.data_bits, bits.Doubles().size() * 64 + bits.BitCount());

  LUMMathStream compact;
  ASSERT_EQ(root->StreamCompactResult(nullptr, compact), Root::kStreamSuccess);
  const cf::StoredImage compactImage = Encoded(*root, Format::compact);
  EXPECT_EQ(compactImage.bytes, compact.FileImage());
  EXPECT_EQ(compactImage.data_bits, (compactImage.bytes.size() - LUMMathStream::kFileHeaderSize) * 8);
}

TEST(StoredFunctionCodec, DecodesEitherFormatByItsTag) {
  const std::unique_ptr<Root> root = RichRoot();
  for (const Format format : {Format::bits, Format::compact}) {
    const Bytes image = Encoded(*root, format).bytes;
    // Starts as the other format, so a call that reports success without setting it fails the next
    // comparison.
    Format found = format == Format::bits ? Format::compact : Format::bits;
    EXPECT_TRUE(cf::stored_format_of(image.data(), image.size(), found).ok());
    EXPECT_EQ(found, format);

    std::unique_ptr<Root> read;
    const cf::CodecResult status = cf::decode_function(image.data(), image.size(), read);
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->IsValid(), 1);
    // Encoding the decoded root again compares the whole function at once: a value or node changed
    // in reading shows as differing bytes.
    EXPECT_EQ(Encoded(*read, format).bytes, image);
  }
}

struct BadImage {
  const char* name;
  std::function<Bytes(const Bytes& bits, const Bytes& compact)> make;
  errc code;
  // Stays 0 for images of unknown format; the other cases expect the specific result of the
  // container or stream.
  int result;
  std::string detail;  // where and why: the whole detail, or its start when it ends in "..."
};

// Takes a copy, so the good image stays intact. The size must not exceed the present one, since
// resize would then append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The index is not checked, so it must lie inside the image.
Bytes WithByte(Bytes bytes, std::size_t at, unsigned char value) {
  bytes[at] = value;
  return bytes;
}

Bytes WithTrailingByte(Bytes bytes) {
  bytes.push_back(0);
  return bytes;
}

class StoredFunctionCodecRefusal : public testing::TestWithParam<BadImage> {};

// Each refusal has the code callers act on, the stream's own result and a detail saying where, and
// the line people read is the code's text with that detail; the root given is left as it was.
TEST_P(StoredFunctionCodecRefusal, SaysWhyAndKeepsTheRoot) {
  const std::unique_ptr<Root> root = RichRoot();
  const Bytes compact = Encoded(*root, Format::compact).bytes;
  const Bytes image = GetParam().make(Encoded(*root, Format::bits).bytes, compact);

  // The raw pointer serves only to compare addresses at the end; the unique_ptr owns the root.
  Root* const kept = new Root();
  std::unique_ptr<Root> read(kept);
  const cf::CodecResult status = cf::decode_function(image.data(), image.size(), read);
  EXPECT_EQ(status.error, GetParam().code);
  EXPECT_EQ(status.result, GetParam().result);
  const std::string& expected = GetParam().detail;
  // The length test comes first so that size() - 3 can't wrap round for the empty details. For
  // "bit file, at bit ..." the first 17 characters are compared, which leaves out positions that
  // depend on the generated tree.
  if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(status.detail.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
  } else {
    EXPECT_EQ(status.detail, expected);
  }
  // Built from the detail actually returned, so the whole message is checked even where the case
  // gives only the start of it.
  EXPECT_EQ(status.message(), cf::failure_message(GetParam().code, status.detail));
  EXPECT_EQ(read.get(), kept);
}

// The bit image with its bit count cut to count, the bytes past them dropped and the padding cleared.
Bytes WithBitCount(Bytes bits, std::size_t count) {
  // The bits begin at byte 64, after a 24-byte header and five 8-byte doubles. A count of 20 needs
  // (20 + 7) / 8 = 3 bytes, so the image becomes 67 bytes long. The count must not exceed the
  // original one, or resize would add zero bits.
  const std::size_t doubles = 24 + 8 * 5;
  bits.resize(doubles + (count + 7) / 8);
  // The count is stored in bytes 16 to 23, highest byte first: for 20, byte 23 holds 20 and the
  // seven before it hold 0.
  for (int k = 0; k < 8; ++k) bits[16 + k] = static_cast<unsigned char>(count >> (8 * (7 - k)));
  // For 20 bits the remainder is 4, and 0xFF00 >> 4 has the low byte 0xF0, which keeps the upper
  // four bits. A remainder of 0 must be skipped, because the mask would then be 0x00 and wipe
  // eight valid bits.
  if (count % 8 != 0) bits.back() &= static_cast<unsigned char>(0xFF00u >> (count % 8));
  return bits;
}

INSTANTIATE_TEST_SUITE_P(
    Codec, StoredFunctionCodecRefusal,
    testing::Values(
        BadImage{"NoBytes", [](const Bytes&, const Bytes&) { return Bytes(); }, errc::unknown_format, 0, ""},
        BadImage{"OtherBytes", [](const Bytes&, const Bytes&) { return Bytes{'P', 'N', 'G', 0, 1, 2, 3, 4, 5}; },
                 errc::unknown_format, 0, ""},
        BadImage{"BitHeaderOnly", [](const Bytes& bits, const Bytes&) { return Cut(bits, 24); }, errc::bad_container,
                 kCompactBitFileBadContainer, "bit file"},
        BadImage{"BitVersion2", [](const Bytes& bits, const Bytes&) { return WithByte(bits, 7, 2); },
                 errc::unsupported_version, kCompactBitFileUnsupportedVersion, "bit file"},
        BadImage{"BitsOfAFlatRectangle",
                 // The first double, XMin, becomes the second, XMax.
                 [](const Bytes& bits, const Bytes&) {
                   Bytes flat = bits;
                   // Header and length stay consistent, so it is the zero width that gets refused,
                   // at bit 0.
                   std::copy(bits.begin() + 32, bits.begin() + 40, flat.begin() + 24);
                   return flat;
                 },
                 errc::bad_domain, Root::kStreamBadDomain, "bit file, at bit 0 of ..."},
        BadImage{"BitsCutShort", [](const Bytes& bits, const Bytes&) { return WithBitCount(bits, 20); },
                 errc::truncated, LUMCompactMemoryStreamBits::kEndOfData, "bit file, at bit 10 of 20 after 5 doubles"},
        BadImage{"BitsGoingOn",
                 [](const Bytes& bits, const Bytes&) {
                   Bytes longer = WithTrailingByte(bits);
                   // Byte 23 is the lowest byte of the bit count, so the added byte is declared as
                   // eight more data bits and remains for the reader after the tree ends. Nothing
                   // carries into byte 22, so the case needs a low byte below 248.
                   longer[23] = static_cast<unsigned char>(longer[23] + 8);
                   return longer;
                 },
                 errc::trailing_data, kCompactBitFileTrailingData, "bit file, at bit ..."},
        BadImage{"CompactTagOnly", [](const Bytes&, const Bytes& compact) { return Cut(compact, 8); }, errc::truncated,
                 Root::kStreamFailed, "compact file header"},
        BadImage{"CompactVersion2", [](const Bytes&, const Bytes& compact) { return WithByte(compact, 8, 2); },
                 errc::unsupported_version, Root::kStreamFailed, "compact file header"},
        BadImage{"CompactPlainMode", [](const Bytes&, const Bytes& compact) { return WithByte(compact, 9, 0); },
                 errc::unsupported_version, Root::kStreamNotCompact, "compact file, at item byte ..."},
        BadImage{"CompactCutShort", [](const Bytes&, const Bytes& compact) { return Cut(compact, compact.size() - 3); },
                 errc::truncated, Root::kStreamFailed, "compact file, at item byte ..."},
        BadImage{"CompactWithATrailingByte",
                 [](const Bytes&, const Bytes& compact) { return WithTrailingByte(compact); }, errc::trailing_data,
                 kCompactBitFileTrailingData, "compact file, at item byte ..."},
        BadImage{"CompactNeedingAPreviousFunction",
                 // Corner-mask bit 3: the x bounds come from a previous function.
                 [](const Bytes&, const Bytes& compact) { return WithByte(compact, 10, compact[10] | 0x08); },
                 errc::needs_previous, Root::kStreamNeedsPrevious, "compact file, at item byte 4"}),
    [](const testing::TestParamInfo<BadImage>& info) { return info.param.name; });

TEST(StoredFunctionCodec, DataOfNoAddressIsOfNoFormat) {
  std::unique_ptr<Root> read;
  // The size is not zero, so the null address alone has to cause the refusal.
  EXPECT_EQ(cf::decode_function(nullptr, 16, read).error, errc::unknown_format);
  Format format = Format::compact;
  EXPECT_EQ(cf::stored_format_of(nullptr, 16, format).error, errc::unknown_format);
  EXPECT_EQ(format, Format::compact);
}

// A coefficient of 10^15 quanta has no stored form in either format; the image given is kept.
TEST(StoredFunctionCodec, RefusesAnUnstorableFunctionInEitherFormat) {
  Root root(0.0, 1.0, 0.0, 1.0, 0.001);
  // The domain and quantum are usable, so only the coefficient stands in the way: 1e12 / 0.001 is
  // 1e15 quanta, far beyond 2^31, about 2.1e9.
  const double huge[2][2] = {{1e12, 0.0}, {0.0, 0.0}};
  root.SetSouthWest(new LUMCompactFunctionImpNode(huge));
  root.RefreshIntervalBounds();
  for (const Format format : {Format::bits, Format::compact}) {
    // Filled with recognisable contents beforehand, so an encoder that cleared or partly wrote its
    // output before refusing would be noticed.
    cf::StoredImage image{{1, 2, 3}, 7};
    const cf::CodecResult status = cf::encode_function(root, format, image);
    EXPECT_EQ(status.error, errc::unstorable);
    EXPECT_EQ(status.result, Root::kStreamUnquantisableCoefficient);
    EXPECT_EQ(status.message(),
              cf::failure_message(errc::unstorable, LUMCompactBitFileMessage(Root::kStreamUnquantisableCoefficient)));
    EXPECT_EQ(image.bytes, Bytes({1, 2, 3}));
    EXPECT_EQ(image.data_bits, 7u);
  }
}

}  // namespace
