/*
 * Writes a root with its trees to a bit stream and reads it back. The stream holds the domain
 * bounds and the quantum, then each root slot as a presence bit followed by the node's record,
 * where a node's coefficients come before its children. No node kind is stored: the slot being
 * read decides it, so writer and reader must visit the slots in the same order. The first nonzero
 * result ends the work and is passed up unchanged.
 */
#include <initializer_list>
#include <new>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactStreamBits.h"
#include "SlotTable.h"

namespace {

// The last argument of PutBits and GetBits is the bit offset within the buffer, counted from the
// top bit. Offset 0 therefore goes with 0x80 here, and offset 7 with the lowest bit of a byte in
// GetPresence.
int PutPresence(LUMCompactStreamBits& stream, bool present) {
  const unsigned char bit = present ? 0x80 : 0x00;
  return stream.PutBits(1, &bit, 0);
}

int GetPresence(LUMCompactStreamBits& stream, bool& present) {
  unsigned char bit = 0;
  const int result = stream.GetBits(1, &bit, 7);
  present = bit != 0;
  return result;
}

// A presence bit for the slot and, when it holds a node, the node's record.
template <class Node, class RecordWriter>
int PutSlot(LUMCompactStreamBits& stream, const Node* node, RecordWriter writeRecord) {
  // An empty slot costs this single 0 bit.
  const int result = PutPresence(stream, node != nullptr);
  if (result != 0 || node == nullptr) return result;
  return writeRecord(node);
}

// Reads the presence bit of an empty slot and, when it is 1, hangs a new node of the slot's kind in
// the slot before reading its record into it.
template <class Node, class RecordReader>
int GetSlot(LUMCompactStreamBits& stream, Node*& slot, RecordReader readRecord) {
  bool present = false;
  const int result = GetPresence(stream, present);
  if (result != 0 || !present) return result;
  // The node hangs in the tree before its record is read, so a record that fails halfway is still
  // owned by the tree and is freed with it.
  slot = new (std::nothrow) Node();
  if (slot == nullptr) return LUMCompactFunctionImp::kStreamNoMemory;
  return readRecord(slot);
}

// Fixes the byte order whatever the machine's own: code 13 becomes the bytes 0, 0, 0, 13, with its
// low bits at the end of the image.
void BigEndianImage(unsigned int code, unsigned char image[4]) {
  for (int i = 0; i < 4; ++i) image[i] = static_cast<unsigned char>(code >> (24 - 8 * i));
}

unsigned int FromBigEndianImage(const unsigned char image[4]) {
  unsigned int code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | image[i];
  return code;
}

}  // namespace

int LUMCompactFunctionImp::Stream(LUMCompactStreamBits& stream) const {
  // Checked before the first bit is put, so a root refused here leaves the stream untouched.
  const int storable = CheckStorable();
  if (storable != kStreamSuccess) return storable;
  // The bounds and the quantum lead because the reader checks them before it builds any node.
  for (const double* field : {&_XMin, &_XMax, &_YMin, &_YMax, &_Quantum}) {
    const int result = stream.PutDouble(*field);
    if (result != 0) return result;
  }
  // The overload is picked by the slot's node type. Corner nodes have a record but no children, so
  // they take no depth; the other kinds start at depth 0.
  const lum_slots::Overloaded writeRecord{
      [&](const LUMCompactFunctionImpNode* node) { return StreamNode(node, stream); },
      [&](const LUMCompactFunctionImpNodeV* node) { return StreamNodeV(node, stream, 0); },
      [&](const LUMCompactFunctionImpNodeU* node) { return StreamNodeU(node, stream, 0); },
      [&](const LUMCompactFunctionImpNodeUV* node) { return StreamNodeUV(node, stream, 0); }};
  return lum_slots::UntilFailureInRoot(*this, [&](const auto* node) { return PutSlot(stream, node, writeRecord); });
}

int LUMCompactFunctionImp::UnStream(LUMCompactStreamBits& stream) {
  // Frees the old trees and also leaves the slots null, which GetSlot relies on, as it overwrites
  // the pointer without deleting anything.
  ResetAll();
  _Valid = 0;
  for (double* field : {&_XMin, &_XMax, &_YMin, &_YMax, &_Quantum}) {
    const int result = stream.GetDouble(*field);
    if (result != 0) return result;
  }
  InitDomaine();
  // InitDomaine marks the root valid as soon as the domain and quantum are usable, but there are
  // no trees yet. The answer is kept aside and the mark cleared, so that a read failing later
  // leaves a root that does not evaluate. Equal bounds, with a width of 0, end in
  // kStreamBadDomain.
  const bool usable = _Valid != 0;
  _Valid = 0;
  if (!usable) return kStreamBadDomain;

  const lum_slots::Overloaded readRecord{
      [&](LUMCompactFunctionImpNode* node) { return UnStreamNode(node, stream); },
      [&](LUMCompactFunctionImpNodeV* node) { return UnStreamNodeV(node, stream, 0); },
      [&](LUMCompactFunctionImpNodeU* node) { return UnStreamNodeU(node, stream, 0); },
      [&](LUMCompactFunctionImpNodeUV* node) { return UnStreamNodeUV(node, stream, 0); }};
  const int result =
      lum_slots::UntilFailureInRoot(*this, [&](auto*& slot) { return GetSlot(stream, slot, readRecord); });
  if (result != 0) return result;

  _Valid = 1;
  // The second derivative ranges depend on the trees, so they are set up only once every slot has
  // been read.
  InitIntervalSecondDerivative();
  return kStreamSuccess;
}

int LUMCompactFunctionImp::StreamNode(const LUMCompactFunctionImpNode* node, LUMCompactStreamBits& stream) const {
  if (node == nullptr) return kStreamNoNodeToWrite;
  // The four coefficients are walked as one run, in the order UnStreamNode fills them.
  const double* coefficients = &node->_Coefficients[0][0];
  for (int k = 0; k < 4; ++k) {
    unsigned int code = 0;
    unsigned char sign = 0;
    const unsigned char length = Compress(coefficients[k], code, sign);
    // The length has a field of only five bits, so a longer code could not be written.
    if (length > kLargestStreamBitLength) return kStreamUnquantisableCoefficient;
    int result = PutPresence(stream, length != 0);
    if (result != 0) return result;
    // A coefficient with length 0 takes one bit in all and is read back as 0.0.
    if (length == 0) continue;
    result = stream.PutBits(5, &length, 3);
    if (result == 0) result = stream.PutBits(1, &sign, 7);
    if (result != 0) return result;
    // The top bit of a code is 1 by definition of its length, so it is left out. Code 13, binary
    // 1101, has length 4: its low bits 101 are taken at offset 33 - 4 = 29, and the coefficient
    // takes 1 + 5 + 1 + 3 = 10 bits. Code 1 has nothing left to write.
    if (length > 1) {
      unsigned char image[4];
      BigEndianImage(code, image);
      result = stream.PutBits(static_cast<short>(length - 1), image, 33 - length);
      if (result != 0) return result;
    }
  }
  return kStreamSuccess;
}

int LUMCompactFunctionImp::UnStreamNode(LUMCompactFunctionImpNode* node, LUMCompactStreamBits& stream) {
  if (node == nullptr) return kStreamNoNodeToRead;
  double* coefficients = &node->_Coefficients[0][0];
  for (int k = 0; k < 4; ++k) {
    // Set first, because an absent coefficient skips the rest of the loop.
    coefficients[k] = 0.0;
    bool present = false;
    int result = GetPresence(stream, present);
    if (result != 0) return result;
    if (!present) continue;
    unsigned char length = 0;
    unsigned char sign = 0;
    result = stream.GetBits(5, &length, 3);
    if (result != 0) return result;
    // The writer marks a zero coefficient by its presence bit, never by this length, and the shift
    // by length - 1 below needs at least 1.
    if (length == 0) return kStreamEmptyLength;
    result = stream.GetBits(1, &sign, 7);
    if (result != 0) return result;
    unsigned char image[4] = {0, 0, 0, 0};
    if (length > 1) {
      result = stream.GetBits(static_cast<short>(length - 1), image, 33 - length);
      if (result != 0) return result;
    }
    // Puts back the top bit that was left out: for length 4 and stored bits 101, 5 | 8 gives 13.
    // Five bits hold at most 31, so the shift is at most 30.
    const unsigned int code = FromBigEndianImage(image) | (1u << (length - 1));
    if (!IsCompressedCode(code)) return kStreamOverlongCode;
    coefficients[k] = UnCompress(sign, code);
  }
  return kStreamSuccess;
}

// Writes the node's coefficients, then its child slots, each child's whole subtree before the next
// slot. Depths from 0 to kLargestTreeLevels - 1 are accepted.
int LUMCompactFunctionImp::StreamNodeU(const LUMCompactFunctionImpNodeU* node, LUMCompactStreamBits& stream,
                                       int depth) const {
  if (node == nullptr) return kStreamNoNodeToWrite;
  if (depth >= kLargestTreeLevels) return kStreamTreeTooDeep;
  auto writeU = [&](const LUMCompactFunctionImpNodeU* child) { return StreamNodeU(child, stream, depth + 1); };
  const int result = StreamNode(node, stream);
  if (result != 0) return result;
  return lum_slots::UntilFailure(*node, [&](const auto* child) { return PutSlot(stream, child, writeU); });
}

int LUMCompactFunctionImp::UnStreamNodeU(LUMCompactFunctionImpNodeU* node, LUMCompactStreamBits& stream, int depth) {
  if (node == nullptr) return kStreamNoNodeToRead;
  // While reading, the stream's presence bits decide how deep the recursion goes; this limit keeps
  // it bounded.
  if (depth >= kLargestTreeLevels) return kStreamTreeTooDeep;
  auto readU = [&](LUMCompactFunctionImpNodeU* child) { return UnStreamNodeU(child, stream, depth + 1); };
  const int result = UnStreamNode(node, stream);
  if (result != 0) return result;
  return lum_slots::UntilFailure(*node, [&](auto*& child) { return GetSlot(stream, child, readU); });
}

int LUMCompactFunctionImp::StreamNodeV(const LUMCompactFunctionImpNodeV* node, LUMCompactStreamBits& stream,
                                       int depth) const {
  if (node == nullptr) return kStreamNoNodeToWrite;
  if (depth >= kLargestTreeLevels) return kStreamTreeTooDeep;
  // Children of a NodeV are again NodeV, so one writer serves all its slots.
  auto writeV = [&](const LUMCompactFunctionImpNodeV* child) { return StreamNodeV(child, stream, depth + 1); };
  const int result = StreamNode(node, stream);
  if (result != 0) return result;
  return lum_slots::UntilFailure(*node, [&](const auto* child) { return PutSlot(stream, child, writeV); });
}

int LUMCompactFunctionImp::UnStreamNodeV(LUMCompactFunctionImpNodeV* node, LUMCompactStreamBits& stream, int depth) {
  if (node == nullptr) return kStreamNoNodeToRead;
  if (depth >= kLargestTreeLevels) return kStreamTreeTooDeep;
  auto readV = [&](LUMCompactFunctionImpNodeV* child) { return UnStreamNodeV(child, stream, depth + 1); };
  const int result = UnStreamNode(node, stream);
  if (result != 0) return result;
  return lum_slots::UntilFailure(*node, [&](auto*& child) { return GetSlot(stream, child, readV); });
}

int LUMCompactFunctionImp::StreamNodeUV(const LUMCompactFunctionImpNodeUV* node, LUMCompactStreamBits& stream,
                                        int depth) const {
  if (node == nullptr) return kStreamNoNodeToWrite;
  if (depth >= kLargestTreeLevels) return kStreamTreeTooDeep;
  // The depth passes on to whichever kind comes next: a child of any kind below depth 3 gets depth
  // 4. The limit thus covers the whole path from the root slot, not a run of one kind.
  const lum_slots::Overloaded writeChild{
      [&](const LUMCompactFunctionImpNodeU* child) { return StreamNodeU(child, stream, depth + 1); },
      [&](const LUMCompactFunctionImpNodeV* child) { return StreamNodeV(child, stream, depth + 1); },
      [&](const LUMCompactFunctionImpNodeUV* child) { return StreamNodeUV(child, stream, depth + 1); }};
  const int result = StreamNode(node, stream);
  if (result != 0) return result;
  return lum_slots::UntilFailure(*node, [&](const auto* child) { return PutSlot(stream, child, writeChild); });
}

int LUMCompactFunctionImp::UnStreamNodeUV(LUMCompactFunctionImpNodeUV* node, LUMCompactStreamBits& stream, int depth) {
  if (node == nullptr) return kStreamNoNodeToRead;
  if (depth >= kLargestTreeLevels) return kStreamTreeTooDeep;
  // Each child slot's type selects both the node GetSlot creates and the reader called here,
  // matching writeChild in StreamNodeUV.
  const lum_slots::Overloaded readChild{
      [&](LUMCompactFunctionImpNodeU* child) { return UnStreamNodeU(child, stream, depth + 1); },
      [&](LUMCompactFunctionImpNodeV* child) { return UnStreamNodeV(child, stream, depth + 1); },
      [&](LUMCompactFunctionImpNodeUV* child) { return UnStreamNodeUV(child, stream, depth + 1); }};
  const int result = UnStreamNode(node, stream);
  if (result != 0) return result;
  // A failure in any subtree skips the remaining slots and travels up to UnStream, which returns
  // with the root still marked invalid.
  return lum_slots::UntilFailure(*node, [&](auto*& child) { return GetSlot(stream, child, readChild); });
}
