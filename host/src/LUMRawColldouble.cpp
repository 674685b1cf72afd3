/*
 * Keeps doubles in a vector addressed from 1, reporting a refused append or removal by returning 1
 * and a bad index by throwing.
 */
#include "LUMRawColldouble.h"

#include <climits>
#include <stdexcept>
#include <string>

LUMRawColldouble::LUMRawColldouble(int capacity) {
  if (capacity > 0) _Elements.reserve(static_cast<std::size_t>(capacity));
}

int LUMRawColldouble::Append(double value) {
  // Size returns an int, so the count must not pass INT_MAX.
  if (_Elements.size() >= static_cast<std::size_t>(INT_MAX)) return 1;
  _Elements.push_back(value);
  return 0;
}

double& LUMRawColldouble::operator[](int position) {
  const LUMRawColldouble& self = *this;
  return const_cast<double&>(self[position]);
}

const double& LUMRawColldouble::operator[](int position) const {
  if (position < 1 || position > Size()) {
    throw std::out_of_range("LUMRawColldouble: position " + std::to_string(position) + " outside 1.." +
                            std::to_string(Size()));
  }
  return _Elements[static_cast<std::size_t>(position - 1)];
}

int LUMRawColldouble::RemovePosition(int position, unsigned int count) {
  // In long long, so that no position and count can overflow the test.
  const long long last = static_cast<long long>(position) - 1 + count;
  // With 5 elements, position 4 and count 2 give last 5 and pass; count 3 gives 6 and is refused
  // with nothing removed.
  if (position < 1 || last > Size()) return 1;
  const auto first = _Elements.begin() + (position - 1);
  _Elements.erase(first, first + count);
  return 0;
}

void LUMRawColldouble::RemoveAll(int memoryHandling) {
  if (memoryHandling == KeepMemory) {
    _Elements.clear();
  } else {
    // clear keeps the capacity; swapping with an empty temporary hands the buffer over to be
    // freed.
    std::vector<double>().swap(_Elements);
  }
}

int LUMRawColldouble::Size() const { return static_cast<int>(_Elements.size()); }
