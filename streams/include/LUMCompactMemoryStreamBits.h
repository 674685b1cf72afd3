#pragma once

#include <cstddef>
#include <vector>

#include "LUMCompactStreamBits.h"

// A bit stream held in memory: doubles in one sequence, bits packed densely in another (eight to a
// byte, the first bit at the most significant end of its byte, unused low bits of the last byte 0).
// Reading takes doubles and bits from the front, each sequence with its own read position.
class LUMCompactMemoryStreamBits final : public LUMCompactStreamBits {
 public:
  // Failure codes, distinct from the compact function's own results.
  // A read asked for more doubles or bits than are left.
  static constexpr int kEndOfData = 201;
  // A negative count or bit index, or no buffer for a non-empty request.
  static constexpr int kBadRequest = 202;
  // The stream could not grow.
  static constexpr int kOutOfMemory = 203;

  LUMCompactMemoryStreamBits() = default;
  // A stream to read from: the doubles, and bitCount bits packed into bytes as described above. A
  // bitCount beyond what the bytes hold is cut to it; bytes past the last bit and padding bits are
  // dropped.
  LUMCompactMemoryStreamBits(std::vector<double> doubles, std::vector<unsigned char> bytes, std::size_t bitCount);

  int GetBits(short count, unsigned char* buffer, int first) override;
  int GetDouble(double& value) override;
  int PutBits(short count, const unsigned char* buffer, int first) override;
  int PutDouble(const double& value) override;

  const std::vector<double>& Doubles() const { return _Doubles; }
  const std::vector<unsigned char>& Bytes() const { return _Bytes; }
  std::size_t BitCount() const { return _BitCount; }
  std::size_t RemainingDoubles() const { return _Doubles.size() - _NextDouble; }
  std::size_t RemainingBits() const { return _BitCount - _NextBit; }

 private:
  std::vector<double> _Doubles;
  std::vector<unsigned char> _Bytes;
  std::size_t _BitCount = 0;
  std::size_t _NextDouble = 0;
  std::size_t _NextBit = 0;
};
