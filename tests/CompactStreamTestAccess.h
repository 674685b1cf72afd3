/*
 * Forwards static calls to the compact-record writers and readers of LUMCompactFunctionImp and to
 * the step that turns a node's coefficients into codes and signs, so that a test can put a single
 * record through a LUMMathStream without a whole function around it. The caller supplies the root,
 * the node and the stream. Each int result comes back unchanged, and a reader's can be compared
 * with the constants at the top of the class.
 */
#pragma once

#include "LUMCompactFunctionImp.h"
#include "LUMMathStream.h"

// Reaches the private compact-record operations.
class LUMCompactFunctionImpTestAccess {
 public:
  using Codes = int[2][2];
  using Flags = unsigned char[2][2];
  // The result of a record reader that met a failed stream or data no writer produces.
  static constexpr int kBadData = LUMCompactFunctionImp::kCompactRecordBadData;
  // The result of a record reader that meets a tree deeper than the limit.
  static constexpr int kTooDeep = LUMCompactFunctionImp::kCompactRecordTooDeep;
  // The result of a record reader that meets a code Compress never gives.
  static constexpr int kOverlongCode = LUMCompactFunctionImp::kCompactRecordOverlongCode;

  // Pass the root that holds the node. CompactTreeComparison does so for both of its trees, takes
  // 0 as success, and compares the codes and signs but not the mask.
  static int GetStreamValues(const LUMCompactFunctionImp& root, const LUMCompactFunctionImpNode* node, Codes& codes,
                             Codes& signs, unsigned char& mask) {
    return root.GetStreamValues(node, codes, signs, mask);
  }
  static int StreamNode(const LUMCompactFunctionImp& root, const LUMCompactFunctionImpNode* node, LUMMathStream& stream,
                        const Codes* codesA = nullptr, const Codes* signsA = nullptr, const Flags* sameA = nullptr) {
    // Each optional argument points to a whole 2x2 array, so it is tested before the dereference;
    // a null one is handed on as a null row pointer.
    return root.StreamNodeCompact(node, nullptr, nullptr, nullptr, codesA != nullptr ? *codesA : nullptr,
                                  signsA != nullptr ? *signsA : nullptr, sameA != nullptr ? *sameA : nullptr, nullptr,
                                  nullptr, nullptr, stream);
  }
  static int UnStreamNode(LUMCompactFunctionImp& root, LUMCompactFunctionImpNode* node, LUMMathStream& stream,
                          Codes* codes, Codes* signs, const Codes* codesA = nullptr, const Codes* signsA = nullptr,
                          const Flags* sameA = nullptr, const Flags* sameB = nullptr) {
    // codes and signs are not const, so the callee can write to them. sameB can be given here,
    // whereas StreamNode passes null in all three places after sameA.
    return root.UnStreamNodeCompact(node, codes != nullptr ? *codes : nullptr, signs != nullptr ? *signs : nullptr,
                                    nullptr, codesA != nullptr ? *codesA : nullptr,
                                    signsA != nullptr ? *signsA : nullptr, sameA != nullptr ? *sameA : nullptr, nullptr,
                                    nullptr, sameB != nullptr ? *sameB : nullptr, stream);
  }
  static int StreamU(const LUMCompactFunctionImp& root, const LUMCompactFunctionImpNodeU* node, LUMMathStream& stream) {
    return root.StreamNodeUCompact(node, stream, 0);
  }
  static int UnStreamU(LUMCompactFunctionImp& root, LUMCompactFunctionImpNodeU* node, LUMMathStream& stream) {
    // Reads into a node the caller has already made, with the same closing 0 that StreamU passes,
    // so both sides of a round trip start alike.
    return root.UnStreamNodeUCompact(node, stream, 0);
  }
  static int StreamV(const LUMCompactFunctionImp& root, const LUMCompactFunctionImpNodeV* node, LUMMathStream& stream) {
    return root.StreamNodeVCompact(node, stream, 0);
  }
  static int UnStreamV(LUMCompactFunctionImp& root, LUMCompactFunctionImpNodeV* node, LUMMathStream& stream) {
    return root.UnStreamNodeVCompact(node, stream, 0);
  }
  static int StreamUV(const LUMCompactFunctionImp& root, const LUMCompactFunctionImpNodeUV* node,
                      LUMMathStream& stream) {
    return root.StreamNodeUVCompact(node, stream, 0);
  }
  static int UnStreamUV(LUMCompactFunctionImp& root, LUMCompactFunctionImpNodeUV* node, LUMMathStream& stream) {
    return root.UnStreamNodeUVCompact(node, stream, 0);
  }
};
