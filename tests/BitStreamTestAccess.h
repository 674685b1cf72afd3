#pragma once

#include "LUMCompactFunctionImp.h"

// Reaches the private quantisation and node-record operations of a root.
class LUMCompactFunctionImpTestAccess {
 public:
  struct Quantised {
    unsigned char length;
    unsigned int code;
    unsigned char sign;
  };

  static Quantised Compress(const LUMCompactFunctionImp& root, double value) {
    Quantised result{};
    result.length = root.Compress(value, result.code, result.sign);
    return result;
  }
  static double UnCompress(const LUMCompactFunctionImp& root, unsigned char sign, unsigned int code) {
    return root.UnCompress(sign, code);
  }
};
