#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "LUMCompactFunctionImp.h"
#include "SlotTable.h"

namespace {

// Fields of an IEEE 754 double: the biased exponent, and the implicit leading 1 followed by the 20
// most significant fraction bits (those of the upper 32-bit word).
constexpr int exponentMask = 0x7FF;
constexpr std::uint32_t implicitLeadingOne = 0x100000u;
constexpr std::uint32_t upperFractionMask = 0xFFFFFu;
// 1023 (the bias) + 20: the exponent at which the 21-bit mantissa is the integer part itself.
constexpr int integerMantissaExponent = 1043;
// Number of leading binary digits a code keeps.
constexpr int keptDigits = 21;

std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The 21-bit mantissa placed so that its units are quanta: shifted right for small exponents, left
// (within 32 bits) for large ones, 0 when nothing of it would remain.
unsigned int CodeFromMantissa(std::uint32_t mantissa, int shift) {
  if (shift >= 0) return shift < 32 ? mantissa >> shift : 0u;
  return shift > -32 ? mantissa << -shift : 0u;
}

}  // namespace

unsigned char LUMCompactFunctionImp::Compress(const double& value, unsigned int& code, unsigned char& sign) const {
  double quotient = value / _Quantum;
  sign = 0;
  if (quotient < 0.0) {
    quotient = -quotient;
    sign = 1;
  }
  if (quotient < 1.0) {
    code = 0;
    sign = 0;
    return 0;
  }
  const std::uint64_t bits = BitsOf(quotient);
  const int exponent = static_cast<int>(bits >> 52) & exponentMask;
  if (exponent == exponentMask) {
    code = 0;
    return kUnquantisableBitLength;
  }
  const std::uint32_t mantissa = implicitLeadingOne | (static_cast<std::uint32_t>(bits >> 32) & upperFractionMask);
  code = CodeFromMantissa(mantissa, integerMantissaExponent - exponent);
  int length = exponent - 1022;
  // The division may round a whole number of quanta just below itself; the next code (one unit in the
  // last digit kept) is taken when it still does not exceed the coefficient, so that truncation never
  // loses a quantum that the coefficient holds.
  if (length <= kLargestStreamBitLength) {
    const std::uint64_t unit = std::uint64_t{1} << (length > keptDigits ? length - keptDigits : 0);
    const std::uint64_t nextCode = code + unit;
    if (UnCompress(0, static_cast<unsigned int>(nextCode)) <= std::fabs(value)) {
      code = static_cast<unsigned int>(nextCode);
      if ((nextCode >> length) != 0) ++length;
    }
  }
  return static_cast<unsigned char>(length < kUnquantisableBitLength ? length : kUnquantisableBitLength);
}

double LUMCompactFunctionImp::UnCompress(const unsigned char& sign, const unsigned int& code) const {
  double result = static_cast<double>(static_cast<std::uint64_t>(code)) * _Quantum;
  if (sign != 0) result = -result;
  return result;
}

bool LUMCompactFunctionImp::IsCompressedCode(unsigned int code) {
  if (code == 0) return true;
  while ((code & 1u) == 0) code >>= 1;
  return code < (1u << keptDigits);
}

int LUMCompactFunctionImp::CheckStorable() const {
  if (!_Valid) {
    LUMCompactFunctionImp domain(_XMin, _XMax, _YMin, _YMax, _Quantum);
    return domain._Valid ? kStreamIncompleteFunction : kStreamBadDomain;
  }
  // Walks every tree in the order of the stream formats, to the first coefficient without a quantised
  // form or the first node too deep; a hand-built tree of any depth is looked at only to the limit.
  const auto own = [this](const LUMCompactFunctionImpNode* node, int level) {
    if (level > kLargestTreeLevels) return kStreamTreeTooDeep;
    for (const double coefficient :
         {node->_Coefficients[0][0], node->_Coefficients[0][1], node->_Coefficients[1][0], node->_Coefficients[1][1]}) {
      unsigned int code = 0;
      unsigned char sign = 0;
      if (Compress(coefficient, code, sign) > kLargestStreamBitLength) return kStreamUnquantisableCoefficient;
    }
    return kStreamSuccess;
  };
  const auto tree = [&own](const auto& self, const auto* node, int level) -> int {
    if (node == nullptr) return kStreamSuccess;
    const int result = own(node, level);
    if (result != kStreamSuccess) return result;
    return lum_slots::UntilFailure(*node, [&](const auto* child) { return self(self, child, level + 1); });
  };
  return lum_slots::UntilFailureInRoot(*this, [&](const auto* node) { return tree(tree, node, 1); });
}
