// The platform's text output stream and list of doubles.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "LUMKEPOutput.h"
#include "LUMRawColldouble.h"

namespace {

struct IntCase {
  int value;
  const char* text;
};

TEST(LUMKEPOutput, WritesIntsInDecimal) {
  // INT_MIN has no positive counterpart in int, so a writer that negates first and then emits
  // digits would overflow on the last case.
  const IntCase cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const IntCase& c : cases) {
    LUMKEPOutput out;
    out << c.value;
    EXPECT_EQ(out.Text(), c.text);
  }
}

struct DoubleCase {
  double value;
  const char* text;
};

TEST(LUMKEPOutput, WritesDoublesInShortestForm) {
  const double inf = std::numeric_limits<double>::infinity();
  // The expected text is the fewest digits that still read back to the same double: 5e-324 needs
  // one digit, 1.0 / 3.0 needs sixteen. Large whole numbers such as 123456789012 stay without an
  // exponent, while 1e21 gets one, and exponents have at least two digits, as in 1e-07.
  const DoubleCase cases[] = {{0.0, "0"},
                              {-0.0, "-0"},
                              {1.0, "1"},
                              {100.0, "100"},
                              {-1.25, "-1.25"},
                              {0.1, "0.1"},
                              {1.0 / 3.0, "0.3333333333333333"},
                              {123456789012.0, "123456789012"},
                              {1e21, "1e+21"},
                              {1e-7, "1e-07"},
                              {5e-324, "5e-324"},
                              {DBL_MAX, "1.7976931348623157e+308"},
                              {inf, "inf"},
                              {-inf, "-inf"},
                              {std::numeric_limits<double>::quiet_NaN(), "nan"}};
  for (const DoubleCase& c : cases) {
    LUMKEPOutput out;
    out << c.value;
    // Comparing text rather than numbers lets the -0.0 and NaN rows work, since -0.0 == 0.0 and
    // NaN equals nothing. The precision of 17 affects the failure message only.
    EXPECT_EQ(out.Text(), c.text) << "for " << std::setprecision(17) << c.value;
  }
}

TEST(LUMKEPOutput, DoublesReadBackToTheSameBits) {
  // The list mixes subnormal, very large and awkward decimal values. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, so the literal is already rounded to 9007199254740992 before it is
  // written.
  const double values[] = {0.1,  2.0 / 3.0,          3.141592653589793, DBL_MIN, DBL_TRUE_MIN,
                           1e23, 9007199254740993.0, -7.3e-200,         4.35,    DBL_EPSILON};
  for (double value : values) {
    LUMKEPOutput out;
    out << value;
    const double back = std::strtod(out.Text().c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << out.Text();
  }
}

TEST(LUMKEPOutput, ChainsIntoAStreamIgnoringItsFormatFlags) {
  std::ostringstream stream;
  // If these flags were honoured, 1 would come out as +1 and 0.125 would be cut to two decimals.
  stream << std::fixed << std::setprecision(2) << std::showpos;
  LUMKEPOutput out(stream);
  // A null text pointer must add nothing: the expected string has the newline directly after
  // 0.125.
  const char* noText = nullptr;
  out << "a" << 1 << " " << 0.125 << noText << "\n";
  EXPECT_EQ(stream.str(), "a1 0.125\n");
  // With a stream attached the text goes there alone, and the object's own buffer stays empty.
  EXPECT_EQ(out.Text(), "");
}

LUMRawColldouble ListOf(const std::vector<double>& values) {
  LUMRawColldouble list(0);
  for (double value : values) list.Append(value);
  return list;
}

// Positions run from 1 to Size() inclusive; starting at 0 would throw. The const reference means
// this reads through the const operator[].
std::vector<double> ElementsOf(const LUMRawColldouble& list) {
  std::vector<double> values;
  for (int position = 1; position <= list.Size(); ++position) values.push_back(list[position]);
  return values;
}

TEST(LUMRawColldouble, CountsPositionsFromOne) {
  // A negative constructor argument still gives an empty list, so the argument is not an element
  // count.
  LUMRawColldouble list(-5);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_THROW(list[1], std::out_of_range);
  // Append returns 0 both times, so the result is a status and not the new position.
  EXPECT_EQ(list.Append(2.5), 0);
  EXPECT_EQ(list.Append(-1.0), 0);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1], 2.5);
  EXPECT_EQ(list[2], -1.0);
  list[2] = 4.0;
  EXPECT_EQ(ElementsOf(list), (std::vector<double>{2.5, 4.0}));
  // With two elements, 0 and 3 are the nearest positions outside. INT_MIN is there because
  // subtracting 1 from it to get an index would overflow.
  for (int outside : {0, -1, 3, INT_MIN, INT_MAX}) {
    EXPECT_THROW(list[outside], std::out_of_range) << outside;
    const LUMRawColldouble& constList = list;
    EXPECT_THROW(constList[outside], std::out_of_range) << outside;
  }
}

// A result of 0 means the range was accepted, 1 that it was refused; a refused call must leave the
// list as it was.
struct RemoveCase {
  int position;
  unsigned int count;
  int result;
  std::vector<double> left;
};

TEST(LUMRawColldouble, RemovesRangesWithinTheListAndRefusesOthers) {
  const std::vector<double> all{1, 2, 3, 4, 5};
  // From 1 to 5, {2, 2} drops the elements 2 and 3 and leaves {1, 4, 5}. An empty range is
  // accepted up to one past the end, so {6, 0} succeeds and {7, 0} does not. {4, 3} would reach
  // position 6 and is refused whole, not shortened. With UINT_MAX, position plus count wraps to 0
  // in 32 bits, so a plain check of the sum would let it through.
  const RemoveCase cases[] = {
      {2, 2, 0, {1, 4, 5}},  {5, 1, 0, {1, 2, 3, 4}}, {1, 5, 0, {}},       {6, 0, 0, all}, {1, 0, 0, all},
      {0, 1, 1, all},        {-3, 4, 1, all},         {4, 3, 1, all},      {6, 1, 1, all}, {7, 0, 1, all},
      {1, UINT_MAX, 1, all}, {INT_MAX, 1, 1, all},    {INT_MIN, 2, 1, all}};
  for (const RemoveCase& c : cases) {
    LUMRawColldouble list = ListOf(all);
    EXPECT_EQ(list.RemovePosition(c.position, c.count), c.result) << c.position << ", " << c.count;
    EXPECT_EQ(ElementsOf(list), c.left) << c.position << ", " << c.count;
  }
}

TEST(LUMRawColldouble, RemoveAllEmptiesWithEitherMemoryHandling) {
  for (int handling : {LUMRawColldouble::KeepMemory, LUMRawColldouble::ReleaseMemory}) {
    LUMRawColldouble list = ListOf({1, 2, 3});
    list.RemoveAll(handling);
    EXPECT_EQ(list.Size(), 0);
    // Appending afterwards shows that the list stays usable even when its memory was released.
    list.Append(9.0);
    EXPECT_EQ(ElementsOf(list), (std::vector<double>{9.0}));
  }
}

TEST(LUMRawColldouble, CopiesAreIndependent) {
  LUMRawColldouble original = ListOf({1, 2});
  LUMRawColldouble copy(original);
  LUMRawColldouble assigned(0);
  assigned = original;
  // The write in place would show through shared storage, and the append changes the length;
  // neither may reach the two copies.
  original[1] = 7.0;
  original.Append(3.0);
  EXPECT_EQ(ElementsOf(copy), (std::vector<double>{1, 2}));
  EXPECT_EQ(ElementsOf(assigned), (std::vector<double>{1, 2}));
  EXPECT_EQ(ElementsOf(original), (std::vector<double>{7, 2, 3}));
}

}  // namespace
