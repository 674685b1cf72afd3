/*
 * Gives tests static forwarders to the private members of LUMCompactFunctionImp. Compress packs
 * the length, code and sign of a coefficient into one Quantised, and Stored passes code and sign
 * on to UnCompress, giving the value a written coefficient comes back as. The two stream helpers
 * choose a record by number, and the same number selects the matching record for writing and for
 * reading.
 */
#pragma once

#include "LUMCompactFunctionImp.h"

class LUMCompactStreamBits;

// Reaches the private quantisation and node-record operations.
class LUMCompactFunctionImpTestAccess {
 public:
  struct Quantised {
    unsigned char length;
    unsigned int code;
    unsigned char sign;
  };

  static Quantised Compress(const LUMCompactFunctionImp& root, double value) {
    // Value-initialised, so every field starts at zero before Compress fills in code and sign
    // through its reference parameters.
    Quantised result{};
    result.length = root.Compress(value, result.code, result.sign);
    return result;
  }
  static double UnCompress(const LUMCompactFunctionImp& root, unsigned char sign, unsigned int code) {
    return root.UnCompress(sign, code);
  }
  // The coefficient as the bit stream stores it.
  static double Stored(const LUMCompactFunctionImp& root, double value) {
    const Quantised q = Compress(root, value);
    return UnCompress(root, q.sign, q.code);
  }

  // The eight node records, each given no node.
  static int StreamNodeWithoutNode(const LUMCompactFunctionImp& root, LUMCompactStreamBits& stream, int kind) {
    switch (kind) {
      case 0:
        return root.StreamNode(nullptr, stream);
      case 1:
        return root.StreamNodeU(nullptr, stream, 0);
      case 2:
        return root.StreamNodeV(nullptr, stream, 0);
      // Kind 3 lands here, and so does every number other than 0, 1 and 2.
      default:
        return root.StreamNodeUV(nullptr, stream, 0);
    }
  }
  static int UnStreamNodeWithoutNode(LUMCompactFunctionImp& root, LUMCompactStreamBits& stream, int kind) {
    switch (kind) {
      case 0:
        return root.UnStreamNode(nullptr, stream);
      case 1:
        return root.UnStreamNodeU(nullptr, stream, 0);
      case 2:
        return root.UnStreamNodeV(nullptr, stream, 0);
      default:
        return root.UnStreamNodeUV(nullptr, stream, 0);
    }
  }
};
