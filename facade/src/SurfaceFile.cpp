// The surface file: a tag, the tolerance and check, then the three coordinates as bit files, each
// after its length (docs/formats.md).
#include <cstdint>
#include <cstring>

#include "CompactFileIO.h"
#include "StoredForms.h"
#include "cf/Surface.h"

namespace cf {
namespace {

constexpr unsigned char surfaceTag[4] = {'C', 'F', 'S', 'F'};
constexpr unsigned char bitFileTag[4] = {'C', 'F', 'B', 'S'};
constexpr std::uint32_t surfaceVersion = 1;
// Tag, version, then tolerance, max_distance, u and v as doubles.
constexpr std::size_t headerBytes = 8 + 4 * 8;
// A surface file holds three bit files, each at most the size a function file may have.
constexpr std::size_t largestSurfaceFileBytes = headerBytes + 3 * (8 + largest_stored_file_bytes);

// Writes the low bytes of value, most significant first: 0x0102 in 4 bytes becomes 00 00 01 02.
// Higher bytes that do not fit are dropped.
void PutUnsigned(std::vector<unsigned char>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Stores the bit pattern itself, so a double reads back exactly, including the sign of zero.
void PutDouble(std::vector<unsigned char>& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutUnsigned(out, bits, 8);
}

// Reads big-endian fields from the front of the data, refusing to run past its end.
class Reader {
 public:
  // Keeps only a pointer into the data, which must outlive the reader.
  Reader(const unsigned char* data, std::size_t size) : data_(data), left_(size) {}

  // On a shortage nothing is consumed and value is left untouched. At most 8 bytes fit; with more,
  // the leading ones would be shifted out.
  bool Unsigned(int bytes, std::uint64_t& value) {
    if (left_ < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | data_[i];
    Skip(static_cast<std::size_t>(bytes));
    return true;
  }
  bool Double(double& value) {
    std::uint64_t bits;
    if (!Unsigned(8, bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
  }
  // The next size bytes, or null when fewer are left.
  const unsigned char* Take(std::size_t size) {
    if (left_ < size) return nullptr;
    const unsigned char* taken = data_;
    Skip(size);
    return taken;
  }
  std::size_t Left() const { return left_; }

 private:
  // Unchecked: callers compare with left_ first, because the unsigned subtraction would otherwise
  // wrap to a huge remainder.
  void Skip(std::size_t size) {
    data_ += size;
    left_ -= size;
  }

  const unsigned char* data_;
  std::size_t left_;
};

Result<Function> ReadCoordinate(Reader& in) {
  std::uint64_t length;
  if (!in.Unsigned(8, length)) return errc::truncated;
  // Compared at 64 bits before the cast to size_t, so an oversized length cannot be narrowed into
  // a plausible one. It also ensures that Take does not return null below.
  if (length > in.Left()) return errc::truncated;
  const unsigned char* part = in.Take(static_cast<std::size_t>(length));
  // The length test comes first to keep memcmp inside the part. Only the bit format is accepted,
  // as that is what to_bytes writes.
  if (length < sizeof bitFileTag || std::memcmp(part, bitFileTag, sizeof bitFileTag) != 0) return errc::bad_surface;
  return from_bytes(part, static_cast<std::size_t>(length));
}

}  // namespace

Result<std::vector<unsigned char>> Surface::to_bytes() const {
  std::vector<unsigned char> out(surfaceTag, surfaceTag + sizeof surfaceTag);
  PutUnsigned(out, surfaceVersion, 4);
  // within_tolerance is not stored, since the reader derives it from the first two values. The
  // order must match surface_from_bytes.
  for (const double value : {tolerance_, check_.max_distance, check_.u, check_.v}) PutDouble(out, value);
  for (const Function& f : coordinates_) {
    const Result<std::vector<unsigned char>> part = f.to_bytes(Format::bits);
    if (!part) return part.error();
    PutUnsigned(out, part->size(), 8);
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

// The whole image is built first, so a failed encoding returns before anything is written.
Result<void> Surface::save(const std::string& path) const {
  const Result<std::vector<unsigned char>> bytes = to_bytes();
  if (!bytes) return {bytes.error(), bytes.detail()};
  const std::error_code failure = write_file_atomically(path, bytes->data(), bytes->size());
  if (failure) return failure;
  return {};
}

Result<Surface> surface_from_bytes(const unsigned char* data, std::size_t size) {
  if (size < sizeof surfaceTag || std::memcmp(data, surfaceTag, sizeof surfaceTag) != 0) return errc::not_a_surface;
  Reader in(data + sizeof surfaceTag, size - sizeof surfaceTag);
  std::uint64_t version;
  if (!in.Unsigned(4, version)) return errc::truncated;
  if (version != surfaceVersion) return errc::unsupported_version;
  double tolerance;
  SurfaceCheck check{};
  // Short-circuiting reads the fields strictly in file order and stops at the first one missing.
  if (!in.Double(tolerance) || !in.Double(check.max_distance) || !in.Double(check.u) || !in.Double(check.v)) {
    return errc::truncated;
  }
  // A NaN in either value makes this false; make_surface then refuses it as not finite.
  check.within_tolerance = check.max_distance <= tolerance;
  Result<Function> x = ReadCoordinate(in);
  if (!x) return x.error();
  Result<Function> y = ReadCoordinate(in);
  if (!y) return y.error();
  Result<Function> z = ReadCoordinate(in);
  if (!z) return z.error();
  // The three coordinates must use up the input exactly, so extra bytes are an error rather than
  // ignored.
  if (in.Left() != 0) return errc::trailing_data;
  // Each part decoded on its own, so agreement between them, such as equal rectangles, is checked
  // here.
  return make_surface({*x, *y, *z}, tolerance, check);
}

Result<Surface> load_surface(const std::string& path) {
  std::vector<unsigned char> bytes;
  // The limit passed is the 40-byte header plus three parts of the largest size, each with its
  // 8-byte length.
  const std::error_code failure = read_file(path, largestSurfaceFileBytes, bytes);
  if (failure) return failure;
  return surface_from_bytes(bytes.data(), bytes.size());
}

}  // namespace cf
