#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <random>

#include "BitStreamTestAccess.h"

namespace {

using Access = LUMCompactFunctionImpTestAccess;

LUMCompactFunctionImp RootWithQuantum(double quantum) { return LUMCompactFunctionImp(0.0, 1.0, 0.0, 1.0, quantum); }

struct QuantisationCase {
  double quantum;
  double value;
  int length;
  unsigned int code;
  int sign;
  double readBack;
};
void PrintTo(const QuantisationCase& c, std::ostream* out) {
  *out << std::setprecision(12) << c.value << " in quanta of " << c.quantum;
}

class QuantisationExamples : public ::testing::TestWithParam<QuantisationCase> {};

TEST_P(QuantisationExamples, GivesLengthCodeSignAndReadsBack) {
  const QuantisationCase& c = GetParam();
  const LUMCompactFunctionImp root = RootWithQuantum(c.quantum);
  const Access::Quantised q = Access::Compress(root, c.value);
  EXPECT_EQ(q.length, c.length);
  EXPECT_EQ(q.code, c.code);
  EXPECT_EQ(q.sign, c.sign);
  EXPECT_DOUBLE_EQ(Access::UnCompress(root, q.sign, q.code), c.readBack);
}

constexpr double twoTo22 = 4194304.0;
constexpr double twoTo31 = 2147483648.0;

INSTANTIATE_TEST_SUITE_P(
    TruncatesTowardsZero, QuantisationExamples,
    ::testing::Values(QuantisationCase{0.25, 3.3, 4, 13, 0, 3.25}, QuantisationCase{0.25, -1.0, 3, 4, 1, -1.0},
                      QuantisationCase{0.25, 0.25, 1, 1, 0, 0.25}, QuantisationCase{0.25, 0.24999, 0, 0, 0, 0.0},
                      QuantisationCase{0.25, -0.2, 0, 0, 0, 0.0}, QuantisationCase{0.25, 0.0, 0, 0, 0, 0.0},
                      QuantisationCase{0.25, -0.0, 0, 0, 0, 0.0}, QuantisationCase{0.001, 0.0123, 4, 12, 0, 0.012},
                      QuantisationCase{0.001, 1.0, 10, 1000, 0, 1.0},
                      // 1.7 / 0.1 rounds to 17 exactly, so 17 quanta are kept although 17 * 0.1 is the
                      // double just above 1.7: the rounded quotient is what is truncated.
                      QuantisationCase{0.1, 1.7, 5, 17, 0, 17 * 0.1},
                      // Above 21 binary digits the code keeps the leading 21 and zeros below them.
                      QuantisationCase{1.0, twoTo22 + 3.0, 23, 4194304u, 0, twoTo22},
                      QuantisationCase{1.0, twoTo31 - 1.0, 31, 2147482624u, 0, twoTo31 - 1024.0},
                      QuantisationCase{1.0, -(twoTo31 - 1.0), 31, 2147482624u, 1, -(twoTo31 - 1024.0)}));

struct OutOfRangeCase {
  double value;
  int length;
  unsigned int code;
};
void PrintTo(const OutOfRangeCase& c, std::ostream* out) { *out << std::setprecision(12) << c.value << " quanta"; }

class QuantisationOutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

// Magnitudes the bit format cannot hold say so by a length above 31 instead of wrapping round.
TEST_P(QuantisationOutOfRange, GivesLengthBeyondTheStreamField) {
  const LUMCompactFunctionImp root = RootWithQuantum(1.0);
  const Access::Quantised q = Access::Compress(root, GetParam().value);
  EXPECT_GT(q.length, LUMCompactFunctionImp::kLargestStreamBitLength);
  EXPECT_EQ(q.length, GetParam().length);
  EXPECT_EQ(q.code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, QuantisationOutOfRange,
    ::testing::Values(
        OutOfRangeCase{twoTo31, 32, 2147483648u}, OutOfRangeCase{-twoTo31, 32, 2147483648u},
        OutOfRangeCase{1e300, LUMCompactFunctionImp::kUnquantisableBitLength, 0u},
        OutOfRangeCase{std::numeric_limits<double>::infinity(), LUMCompactFunctionImp::kUnquantisableBitLength, 0u},
        OutOfRangeCase{-std::numeric_limits<double>::infinity(), LUMCompactFunctionImp::kUnquantisableBitLength, 0u},
        OutOfRangeCase{std::numeric_limits<double>::quiet_NaN(), LUMCompactFunctionImp::kUnquantisableBitLength, 0u}));

int BitLength(unsigned int code) {
  int length = 0;
  for (; code != 0; code >>= 1) ++length;
  return length;
}

// A stored coefficient quantised again keeps its code, its length and its sign, whatever the quantum:
// a function read and written again must not lose a quantum.
TEST(Quantisation, StoredCoefficientsQuantiseToTheirOwnCode) {
  std::mt19937 random(7);
  std::uniform_int_distribution<unsigned int> leadingDigits(1u << 20, (1u << 21) - 1);
  for (const double quantum : {0.1, 0.001, 0.25, 1.0 / 3.0, 3.7, 1e-7, 12345.678}) {
    const LUMCompactFunctionImp root = RootWithQuantum(quantum);
    auto expectSameCode = [&](unsigned int code) {
      for (const unsigned char sign : {0, 1}) {
        const Access::Quantised q = Access::Compress(root, Access::UnCompress(root, sign, code));
        ASSERT_EQ(q.code, code) << "quantum " << quantum << " sign " << int(sign);
        ASSERT_EQ(q.length, BitLength(code));
        ASSERT_EQ(q.sign, sign);
      }
    };
    for (unsigned int code = 1; code < 200000; ++code) expectSameCode(code);
    for (int length = 22; length <= 31; ++length) {
      for (int i = 0; i < 2000; ++i) expectSameCode(leadingDigits(random) << (length - 21));
      expectSameCode(((1u << 21) - 1) << (length - 21));
    }
  }
}

// Away from whole numbers of quanta (where the rounded quotient decides, as for 1.7 in quanta of 0.1
// above), the stored magnitude never exceeds the coefficient and falls short of it by less than one
// unit of the last digit kept.
TEST(Quantisation, StoredMagnitudeIsTheLargestNotAboveTheCoefficient) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> exponent(-3.0, 31.0);
  std::uniform_real_distribution<double> quantumExponent(-8.0, 3.0);
  for (int i = 0; i < 200000; ++i) {
    const double quantum = std::pow(10.0, quantumExponent(random));
    const double quanta = std::pow(2.0, exponent(random));
    const double value = (i % 2 == 0 ? 1.0 : -1.0) * quanta * quantum;
    const LUMCompactFunctionImp root = RootWithQuantum(quantum);
    const Access::Quantised q = Access::Compress(root, value);
    const double stored = Access::UnCompress(root, q.sign, q.code);
    ASSERT_LE(std::fabs(stored), std::fabs(value));
    if (q.length == 0) {
      ASSERT_LT(std::fabs(value), quantum * (1.0 + 1e-12));
      continue;
    }
    ASSERT_EQ(q.sign, value < 0.0 ? 1 : 0);
    const int unitDigits = q.length > 21 ? q.length - 21 : 0;
    const double unit = std::ldexp(quantum, unitDigits);
    ASSERT_GT(std::fabs(stored) + unit * (1.0 + 1e-12), std::fabs(value)) << value << " / " << quantum;
  }
}

}  // namespace
