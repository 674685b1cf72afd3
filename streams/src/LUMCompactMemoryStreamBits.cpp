/*
 * Keeps a function's stream in memory as two separate sequences, doubles and bits, each with its
 * own read position. How the two were interleaved is not recorded, so a reader must ask for each
 * kind in the order it was put. Bits are packed from the highest bit of each byte down.
 */
#include "LUMCompactMemoryStreamBits.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Index 10 lies in byte 1 at shift 5, which is mask 0x20 in MaskOf.
bool BitAt(const unsigned char* bytes, std::size_t index) { return ((bytes[index / 8] >> (7 - index % 8)) & 1) != 0; }

unsigned char MaskOf(std::size_t index) { return static_cast<unsigned char>(0x80u >> (index % 8)); }

bool IsBadRequest(short count, const void* buffer, int first) {
  return count < 0 || first < 0 || (count > 0 && buffer == nullptr);
}

}  // namespace

LUMCompactMemoryStreamBits::LUMCompactMemoryStreamBits(std::vector<double> doubles, std::vector<unsigned char> bytes,
                                                       std::size_t bitCount)
    : _Doubles(std::move(doubles)), _Bytes(std::move(bytes)) {
  bitCount = std::min(bitCount, _Bytes.size() * 8);
  _BitCount = bitCount;
  _Bytes.resize((bitCount + 7) / 8);
  // PutBits only ORs ones into a partly filled last byte, so stale bits must go. For 11 bits the
  // mask is 0xE0.
  if (bitCount % 8 != 0) _Bytes.back() &= static_cast<unsigned char>(0xFFu << (8 - bitCount % 8));
}

// Takes all count bits or none, and leaves the buffer's other bits alone.
int LUMCompactMemoryStreamBits::GetBits(short count, unsigned char* buffer, int first) {
  if (IsBadRequest(count, buffer, first)) return kBadRequest;
  if (static_cast<std::size_t>(count) > RemainingBits()) return kEndOfData;
  for (int i = 0; i < count; ++i) {
    const std::size_t index = static_cast<std::size_t>(first) + i;
    if (BitAt(_Bytes.data(), _NextBit++)) {
      buffer[index / 8] |= MaskOf(index);
    } else {
      buffer[index / 8] &= static_cast<unsigned char>(~MaskOf(index));
    }
  }
  return 0;
}

int LUMCompactMemoryStreamBits::GetDouble(double& value) {
  if (RemainingDoubles() == 0) return kEndOfData;
  value = _Doubles[_NextDouble++];
  return 0;
}

int LUMCompactMemoryStreamBits::PutBits(short count, const unsigned char* buffer, int first) {
  if (IsBadRequest(count, buffer, first)) return kBadRequest;
  // Grow before putting anything, so that a failure leaves the stream as it was.
  const std::size_t neededBytes = (_BitCount + count + 7) / 8;
  if (neededBytes > _Bytes.capacity()) {
    try {
      // At least doubling keeps many small puts from copying the bytes each time; the push_back
      // calls below then need no allocation.
      _Bytes.reserve(std::max(neededBytes, 2 * _Bytes.capacity()));
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (_BitCount % 8 == 0) _Bytes.push_back(0);
    if (BitAt(buffer, static_cast<std::size_t>(first) + i)) _Bytes.back() |= MaskOf(_BitCount);
    ++_BitCount;
  }
  return 0;
}

int LUMCompactMemoryStreamBits::PutDouble(const double& value) {
  try {
    _Doubles.push_back(value);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}
