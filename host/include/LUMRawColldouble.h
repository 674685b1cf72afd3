#pragma once

#include <vector>

#include "LUMHostExport.h"

// A list of doubles with value semantics. Positions are counted from 1 and lengths are ints.
class LUM_HOST_EXPORT LUMRawColldouble {
 public:
  // Values of RemoveAll's memory-handling argument.
  static constexpr int KeepMemory = 0;     // keep the storage for later appends
  static constexpr int ReleaseMemory = 1;  // give the storage back

  // An empty list with room reserved for `capacity` elements (none when it is 0 or negative).
  explicit LUMRawColldouble(int capacity);

  // Adds the value at the end. Returns 0, or 1 without adding when the list already holds as many
  // elements as an int can count.
  int Append(double value);

  // The element at `position`, 1 to Size(); any other position throws std::out_of_range.
  double& operator[](int position);
  const double& operator[](int position) const;

  // Removes `count` elements starting at `position` and returns 0. A range that does not lie
  // within 1 to Size() is refused: the list is left as it was and the result is 1. A count of 0
  // removes nothing and is accepted for positions 1 to Size() + 1.
  int RemovePosition(int position, unsigned int count);

  // Empties the list; `memoryHandling` is KeepMemory or ReleaseMemory (any other value releases).
  void RemoveAll(int memoryHandling);

  // The number of elements.
  int Size() const;

 private:
  std::vector<double> _Elements;
};
