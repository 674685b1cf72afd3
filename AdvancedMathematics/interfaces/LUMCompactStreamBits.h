#pragma once

#include "LUMCompactFunctionExport.h"

// The bit stream a caller supplies to LUMCompactFunctionImp::Stream and UnStream: a first-in first-out
// sequence of doubles and bits. Bits in a buffer are numbered from 0 at the most significant bit of
// its first byte. Every operation returns 0 on success and a non-zero failure code otherwise, which
// the compact function hands back to its caller unchanged.
class LUM_COMPACT_EXPORT LUMCompactStreamBits {
 public:
  // Takes the next count bits and stores them into bits first ... first + count - 1 of buffer; the
  // other bits of buffer keep their values.
  virtual int GetBits(short count, unsigned char* buffer, int first) = 0;
  // Takes the next double.
  virtual int GetDouble(double& value) = 0;
  // Appends bits first ... first + count - 1 of buffer.
  virtual int PutBits(short count, const unsigned char* buffer, int first) = 0;
  // Appends one double.
  virtual int PutDouble(const double& value) = 0;

 protected:
  LUMCompactStreamBits() = default;
  LUMCompactStreamBits(const LUMCompactStreamBits&) = default;
  LUMCompactStreamBits& operator=(const LUMCompactStreamBits&) = default;
  // Not virtual, so that the four operations above are the only entries of the interface; streams
  // are destroyed through their own class.
  ~LUMCompactStreamBits() = default;
};
