/*
 * Reads NumPy arrays from bytes in memory into doubles. ParseNpy takes the text header apart,
 * checks the shape and element width against the bytes present, then widens the elements. ParseNpz
 * walks a zip archive's central directory, inflates an entry where needed and hands its bytes to
 * ParseNpy. Sizes found in the data are checked before they are used to allocate or read, and
 * damage is reported as DataError under the name the caller gave.
 */
#include "NumpyArrays.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "UsageError.h"

namespace {

// Joins up to four bytes, lowest first, whatever the host's byte order: 0x34 0x12 gives 0x1234.
std::uint32_t Little(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | p[k];
  return value;
}

// The text between the quotes after key in a .npy header dictionary, or after `key:` for the shape.
std::string HeaderField(const std::string& header, const std::string& key, char open, char close) {
  const std::size_t at = header.find("'" + key + "'");
  if (at == std::string::npos) return {};
  const std::size_t begin = header.find(open, header.find(':', at) + 1);
  const std::size_t end = header.find(close, begin + 1);
  if (begin == std::string::npos || end == std::string::npos) return {};
  return header.substr(begin + 1, end - begin - 1);
}

template <class T>
void Widen(const unsigned char* data, std::size_t count, bool swap, std::vector<double>& out) {
  // Elements are copied out byte by byte because the data after the header need not be aligned for
  // T. 64-bit integers beyond 2^53 are rounded to the nearest double.
  out.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, data + k * sizeof(T), sizeof(T));
    if (swap) std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    out[k] = static_cast<double>(value);
  }
}

std::vector<unsigned char> Inflate(const unsigned char* data, std::size_t size, std::size_t expected,
                                   const std::string& what) {
  std::vector<unsigned char> out(expected);
  z_stream stream{};
  // Negative window bits ask zlib for a raw deflate stream, which is what zip entries hold,
  // without zlib's own header and checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw DataError(what + ": cannot start inflating");
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  // The stream must end exactly at the size the directory gave. A longer one runs out of room
  // before its end, a shorter one leaves total_out too small. The state is freed before the throw.
  const bool whole = status == Z_STREAM_END && stream.total_out == expected;
  inflateEnd(&stream);
  if (!whole) throw DataError(what + ": its compressed data is damaged");
  return out;
}

}  // namespace

NumpyArray ParseNpy(const unsigned char* data, std::size_t size, const std::string& what) {
  static const unsigned char magic[] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
  if (size < 10 || std::memcmp(data, magic, sizeof magic) != 0) throw DataError(what + " is not a NumPy array (.npy)");
  const int major = data[6];
  // Version 1 of the format gives the header's length in 2 bytes, later ones in 4, so the header
  // text starts at byte 10 or 12.
  const std::size_t lengthBytes = major == 1 ? 2 : 4;
  if (size < 8 + lengthBytes) throw DataError(what + ": the NumPy header is cut short");
  const std::size_t headerLength = Little(data + 8, static_cast<int>(lengthBytes));
  const std::size_t start = 8 + lengthBytes + headerLength;
  if (start > size) throw DataError(what + ": the NumPy header is cut short");
  const std::string header(reinterpret_cast<const char*>(data + 8 + lengthBytes), headerLength);
  const std::string descr = HeaderField(header, "descr", '\'', '\'');
  const bool fortran = header.find("'fortran_order': True") != std::string::npos;
  NumpyArray array;
  const std::string shape = HeaderField(header, "shape", '(', ')');
  // Each extent a whole number, their product (the element count) bounded by the data's size.
  std::size_t count = 1;
  // Splits the shape at commas and skips blank items: "5," gives 5 and then an empty item, so one
  // extent. An empty shape leaves the count at 1, a single number.
  for (std::size_t at = 0; at <= shape.size();) {
    const std::size_t comma = std::min(shape.find(',', at), shape.size());
    const std::size_t first = shape.find_first_not_of(' ', at);
    const std::size_t last = shape.find_last_not_of(' ', comma == 0 ? 0 : comma - 1);
    if (first < comma && last != std::string::npos && last >= first) {
      const std::string item = shape.substr(first, last - first + 1);
      // At most 18 digits always fit std::stoull, which therefore cannot throw for its range.
      if (item.size() > 18 || item.find_first_not_of("0123456789") != std::string::npos)
        throw DataError(what + ": the NumPy shape (" + shape + ") is not a list of whole numbers");
      array.shape.push_back(std::stoull(item));
      // Dividing avoids an overflow of the product. An element takes at least one byte, so in 1000
      // bytes the shape (100, 20) is refused at 20, since 100 > 1000 / 20. The test for 0 guards
      // the division; an empty array is allowed.
      if (array.shape.back() != 0 && count > size / array.shape.back())
        throw DataError(what + ": the array data is cut short");
      count *= array.shape.back();
    }
    at = comma + 1;
  }
  if (descr.size() < 3) throw DataError(what + ": the NumPy header has no element type");
  const char order = descr[0], kind = descr[1];
  const int width = std::atoi(descr.c_str() + 2);
  const bool swap = order == '>';
  // The width is tested first because it divides. start is at most size by the check above, so the
  // subtraction cannot wrap.
  if (width <= 0 || width > 8 || count > (size - start) / static_cast<std::size_t>(width))
    throw DataError(what + ": the array data is cut short or of an element type this tool does not read");
  const unsigned char* p = data + start;
  if (kind == 'f' && width == 8)
    Widen<double>(p, count, swap, array.values);
  else if (kind == 'f' && width == 4)
    Widen<float>(p, count, swap, array.values);
  else if (kind == 'i' && width == 1)
    Widen<std::int8_t>(p, count, swap, array.values);
  else if (kind == 'i' && width == 2)
    Widen<std::int16_t>(p, count, swap, array.values);
  else if (kind == 'i' && width == 4)
    Widen<std::int32_t>(p, count, swap, array.values);
  else if (kind == 'i' && width == 8)
    Widen<std::int64_t>(p, count, swap, array.values);
  else if (kind == 'u' && width == 1)
    Widen<std::uint8_t>(p, count, swap, array.values);
  else if (kind == 'u' && width == 2)
    Widen<std::uint16_t>(p, count, swap, array.values);
  else if (kind == 'u' && width == 4)
    Widen<std::uint32_t>(p, count, swap, array.values);
  else if (kind == 'u' && width == 8)
    Widen<std::uint64_t>(p, count, swap, array.values);
  else
    throw DataError(what + ": NumPy element type " + descr + " is not a number this tool reads");
  if (fortran && array.shape.size() == 2) {
    const std::size_t rows = array.shape[0], columns = array.shape[1];
    std::vector<double> c(count);
    // Column order to row order: with 2 rows and 3 columns, the element at row 0, column 1 moves
    // from index 1 * 2 + 0 = 2 to 0 * 3 + 1 = 1.
    for (std::size_t j = 0; j < rows; ++j)
      for (std::size_t i = 0; i < columns; ++i) c[j * columns + i] = array.values[i * rows + j];
    array.values.swap(c);
  }
  return array;
}

std::vector<std::pair<std::string, NumpyArray>> ParseNpz(const std::vector<unsigned char>& file,
                                                         const std::string& what) {
  // The end of the central directory, searched from the end past any archive comment.
  std::size_t end = std::string::npos;
  // The end record is at least 22 bytes long, so the search starts there. A smaller file fails the
  // loop's condition at once, and the break at 0 keeps the unsigned k from wrapping.
  for (std::size_t k = file.size() >= 22 ? file.size() - 22 : 0; k + 22 <= file.size(); --k) {
    if (Little(&file[k], 4) == 0x06054b50) {
      end = k;
      break;
    }
    if (k == 0) break;
  }
  if (end == std::string::npos) throw DataError(what + " is not a NumPy archive (.npz): no zip directory");
  const std::size_t entries = Little(&file[end + 10], 2);
  std::size_t at = Little(&file[end + 16], 4);
  std::vector<std::pair<std::string, NumpyArray>> arrays;
  for (std::size_t e = 0; e < entries; ++e) {
    if (at + 46 > file.size() || Little(&file[at], 4) != 0x02014b50)
      throw DataError(what + ": its zip directory is damaged");
    const unsigned method = Little(&file[at + 10], 2);
    const std::size_t packed = Little(&file[at + 20], 4), unpacked = Little(&file[at + 24], 4);
    const std::size_t nameLength = Little(&file[at + 28], 2);
    const std::size_t extra = Little(&file[at + 30], 2), comment = Little(&file[at + 32], 2);
    const std::size_t local = Little(&file[at + 42], 4);
    // The name is clipped to the bytes left in the file, so a damaged length cannot read past the
    // end; the next entry's check then sees the position it leads to.
    std::string name(reinterpret_cast<const char*>(&file[at + 46]), std::min(nameLength, file.size() - at - 46));
    at += 46 + nameLength + extra + comment;
    if (local + 30 > file.size() || Little(&file[local], 4) != 0x04034b50)
      throw DataError(what + ": its zip entries are damaged");
    // The local header has its own name and extra lengths, and its extra field may differ from the
    // directory's, so the data's start is computed from these. The sizes come from the directory,
    // since a local header may leave them zero.
    const std::size_t data = local + 30 + Little(&file[local + 26], 2) + Little(&file[local + 28], 2);
    if (data > file.size() || file.size() - data < packed) throw DataError(what + ": entry " + name + " is cut short");
    // The label for messages is made before ".npy" is cut from the name.
    const std::string entry = what + " entry " + name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".npy") == 0) name.resize(name.size() - 4);
    if (method == 0) {
      arrays.emplace_back(name, ParseNpy(&file[data], packed, entry));
    } else if (method == 8) {
      // Deflate expands at most 1032 to 1: a larger size given is damage, not an array.
      if (unpacked / 1032 > packed + 1) throw DataError(entry + ": its sizes are damaged");
      const std::vector<unsigned char> inflated = Inflate(&file[data], packed, unpacked, entry);
      arrays.emplace_back(name, ParseNpy(inflated.data(), inflated.size(), entry));
    } else {
      throw DataError(entry + ": zip compression method " + std::to_string(method) + " is not one this tool reads");
    }
  }
  return arrays;
}
