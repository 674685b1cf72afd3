// Node records of the compact mathematics-stream format: one node's coefficients, coded against up to
// two reference corners, and the U, V and UV records that carry a refinement node with its subtree.
#include <cstdint>
#include <cstdio>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactStreamSupport.h"
#include "LUMError.h"
#include "LUMMathStream.h"
#include "SlotTable.h"

namespace {

// Lines reported with the out-of-memory error of each child allocation; callers of the platform
// match them, so they stay fixed whatever the layout of this file.
constexpr int uWestLine = 2976;
constexpr int uEastLine = 2988;
constexpr int vSouthLine = 3155;
constexpr int vNorthLine = 3167;
constexpr int uvWestLine = 3600;
constexpr int uvEastLine = 3611;
constexpr int uvSouthLine = 3622;
constexpr int uvNorthLine = 3633;
constexpr int uvSouthWestLine = 3644;
constexpr int uvSouthEastLine = 3655;
constexpr int uvNorthWestLine = 3666;
constexpr int uvNorthEastLine = 3677;

// Each coefficient has a two-bit field in the mask holding its count plus 2, so 0xAA, four fields
// of binary 10, says that all four counts are 0.
constexpr unsigned char allZeroMask = 0xAA;
// Binary 10 10 10 11: the lowest field is 3, a count of 1 for the value term (k = 0), and the
// other three fields are counts of 0.
constexpr unsigned char valueOneQuantumMask = 0xAB;
constexpr std::uint32_t signBit = 0x80000000u;

// Coefficient k = 0 ... 3 is _Coefficients[k >> 1][k & 1]: value, x-slope, y-slope, twist.
int RowOf(int k) { return k >> 1; }
int ColumnOf(int k) { return k & 1; }
// Field k sits at bits 2k and 2k + 1. A field of 0 means that the mask does not settle the
// coefficient; 1, 2 and 3 stand for counts of -1, 0 and 1. For 0xAB, k = 0 gives 3 and k = 1 gives
// 2.
unsigned int MaskBitsOf(unsigned char valueMask, int k) { return valueMask >> (2 * k) & 3u; }

// A code and sign as a signed count in 32-bit two's complement; unsigned, so that differences wrap
// instead of overflowing.
std::uint32_t SignedCount(int code, int sign) {
  const std::uint32_t magnitude = static_cast<std::uint32_t>(code);
  // A code of 5 with its sign set becomes 0xFFFFFFFB. A code of 0 gives 0 whatever its sign.
  return sign != 0 ? 0u - magnitude : magnitude;
}

// A null array counts as no flags set, so callers without a reference corner need no dummy table.
bool IsSame(const unsigned char (*same)[2], int r, int c) { return same != nullptr && same[r][c] != 0; }

// The signed count that a magnitude and sign flag stand for, added to or taken from previous (0
// without a previous corner). False for pairs that no writer produces: a code of 2^31 or more, a
// difference above 2^31 in magnitude or of +2^31, a sign flag on a magnitude of 0, and a result of
// -2^31, which is no signed count.
bool DecodeCount(unsigned long magnitude, short sign, bool againstPrevious, std::uint32_t previous,
                 std::uint32_t& count) {
  // The range is tested on the unsigned long, before the cast to 32 bits below could drop high
  // bits. A magnitude of exactly 2^31 passes only as a negative difference, the one form in which
  // the writer's wrapped subtraction can produce it.
  if (magnitude > signBit || (magnitude == signBit && (!againstPrevious || sign == 0))) return false;
  if (magnitude == 0 && sign != 0) return false;
  const std::uint32_t step = static_cast<std::uint32_t>(magnitude);
  // The arithmetic is modulo 2^32 and so undoes the writer's subtraction even where that wrapped.
  // With a count of 2^31 - 1 after a previous -1, the difference 2^31 is written as magnitude 2^31
  // with sign 1, and 0xFFFFFFFF - 0x80000000 gives 0x7FFFFFFF again.
  count = sign != 0 ? previous - step : previous + step;
  return count != signBit;
}

// The label of a coded coefficient; empty unless the stream's comment flag is set.
const char* CoefficientLabel(char (&text)[40], const LUMMathStream& stream, int r, int c, bool againstPrevious) {
  // The text lives in the caller's buffer, which must outlast the stream call that uses the label.
  // The longest label takes 23 characters and its terminator, within the 40 available.
  text[0] = '\0';
  if (stream._CommentFlag == 0) return text;
  if (againstPrevious) {
    std::snprintf(text, sizeof text, "Val_%i%i - PreviousVal_%i%i", r, c, r, c);
  } else {
    std::snprintf(text, sizeof text, "Val_%i%i", r, c);
  }
  return text;
}

// Creates the child of a present slot, hangs it and reads its record one level further down.
template <class Root, class Child>
int ReadChild(Root& root, int (Root::*read)(Child*, LUMMathStream&, int), Child*& slot, int line, LUMMathStream& stream,
              int depth) {
  // The slot gets the child before its record is read, so a record that fails part way leaves the
  // child reachable from its parent.
  slot = NewCompactNode<Child>(__FILE__, line);
  return (root.*read)(slot, stream, depth + 1);
}

unsigned char PresenceBit(const void* child, unsigned char bit) { return child != nullptr ? bit : 0; }

// Where a node's record marks a child present: in its first byte (0) or its second (1), by a bit; and
// the source line that a failed allocation of the child reports. In slot order.
struct ChildMark {
  int byte;
  unsigned char bit;
  int line;
};
// Left undefined on purpose for the general case: a node kind without a table of its own does not
// compile.
template <class Node>
struct ChildMarks;
template <>
struct ChildMarks<LUMCompactFunctionImpNodeU> {
  // The index that the slot walk hands out selects the entry, so the entries must stay in the
  // order in which the walk visits the children.
  static constexpr ChildMark of[] = {{0, 0x80, uWestLine}, {0, 0x40, uEastLine}};
};
template <>
struct ChildMarks<LUMCompactFunctionImpNodeV> {
  static constexpr ChildMark of[] = {{0, 0x80, vSouthLine}, {0, 0x40, vNorthLine}};
};
template <>
struct ChildMarks<LUMCompactFunctionImpNodeUV> {
  // The first four entries go to the second byte, the last four to the first. Those four use only
  // bits 0x78 of the first byte, which leaves 0x80 free to announce the second byte and the low
  // three bits for the short form.
  static constexpr ChildMark of[] = {{1, 0x80, uvWestLine},      {1, 0x40, uvEastLine},      {1, 0x20, uvSouthLine},
                                     {1, 0x10, uvNorthLine},     {0, 0x40, uvSouthWestLine}, {0, 0x20, uvSouthEastLine},
                                     {0, 0x10, uvNorthWestLine}, {0, 0x08, uvNorthEastLine}};
};

// The marks of node's present children, byte by byte.
template <class Node>
void MarkChildren(const Node& node, unsigned char (&bytes)[2]) {
  // Bits are only added, so the caller must pass both bytes as zero.
  lum_slots::ForEachChildAt(node, [&](const auto* child, std::size_t i) {
    const ChildMark& mark = ChildMarks<Node>::of[i];
    bytes[mark.byte] |= PresenceBit(child, mark.bit);
  });
}

// Reads, in slot order, the children that bytes mark present, by read(slot, line) for the slot's
// kind, until a read fails; its result, or 0.
template <class Node, class Read>
int ReadMarkedChildren(Node& node, const unsigned char (&bytes)[2], const Read& read) {
  int result = 0;
  lum_slots::ForEachChildAt(node, [&](auto*& child, std::size_t i) {
    const ChildMark& mark = ChildMarks<Node>::of[i];
    // Once a read has failed the walk still visits the remaining slots, but nothing more is read
    // or allocated. The first failure is therefore the one returned.
    if (result == 0 && (bytes[mark.byte] & mark.bit) != 0) result = read(child, mark.line);
  });
  return result;
}

// Records are read and written on compact streams only; any other is reported. True when refused.
bool RefusedAsNotCompact(const LUMMathStream& stream) {
  if (stream.IsCompact()) return false;
  LUMKEPnull(nullptr, 0);
  return true;
}

}  // namespace

// Turns each coefficient into a code and sign through Compress and gathers the small ones in
// valueMask. Counts of -1, 0 and 1 get a nonzero field there; any larger one keeps field 0 and has
// to be written out. On refusal the arrays and the mask may be partly filled.
int LUMCompactFunctionImp::GetStreamValues(const LUMCompactFunctionImpNode* node, int (*codes)[2], int (*signs)[2],
                                           unsigned char& valueMask) const {
  valueMask = 0;
  if (node == nullptr || codes == nullptr || signs == nullptr) {
    LUMKEPnull(nullptr, 0);
    return kCompactRecordRefused;
  }
  for (int k = 0; k < 4; ++k) {
    const int r = RowOf(k);
    const int c = ColumnOf(k);
    unsigned int code = 0;
    unsigned char sign = 0;
    if (Compress(node->_Coefficients[r][c], code, sign) > kLargestStreamBitLength) {
      LUMKEPnull(nullptr, 0);  // not finite, or 2^31 quanta or more: no signed count
      return kCompactRecordRefused;
    }
    codes[r][c] = static_cast<int>(code);
    signs[r][c] = sign;
    // The sum wraps as intended: code 1 with its sign set is 0xFFFFFFFF, plus 2 gives 1, and for k
    // = 2 the shift by 4 makes that 0x10.
    if (code < 2) valueMask |= static_cast<unsigned char>((SignedCount(codes[r][c], sign) + 2u) << (2 * k));
  }
  return 0;
}

// Writes the mask byte, then a magnitude and sign for each coefficient that neither a same flag
// nor the mask settles, in the order of k. UnStreamNodeCompact must skip by the same tests, since
// nothing in the record says which coefficients follow. With codes of corner A at hand the
// difference from A is written, otherwise the count itself.
int LUMCompactFunctionImp::StreamNodeCompact(const LUMCompactFunctionImpNode* node, const int (*codes)[2],
                                             const int (*signs)[2], const unsigned char* valueMask,
                                             const int (*codesA)[2], const int (*signsA)[2],
                                             const unsigned char (*sameA)[2], const int (*)[2] /*codesB*/,
                                             const int (*)[2] /*signsB*/, const unsigned char (*sameB)[2],
                                             LUMMathStream& stream) const {
  // The other corner B only settles coefficients through its same flags; its codes are not needed.
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  LUMCompactComment comment(stream, "Nodes");
  if (node == nullptr) return kCompactRecordNoNodeToWrite;
  int ownCodes[2][2];
  int ownSigns[2][2];
  unsigned char ownMask = 0;
  // The three are taken together or not at all: if one is missing, codes, signs and mask are all
  // derived afresh from the node, so they cannot disagree.
  if (codes == nullptr || signs == nullptr || valueMask == nullptr) {
    const int result = GetStreamValues(node, ownCodes, ownSigns, ownMask);
    if (result != 0) return result;
    codes = ownCodes;
    signs = ownSigns;
    valueMask = &ownMask;
  }
  // The mask also carries the fields of coefficients that a same flag settles. The reader tests
  // the flags first and does not look at those fields.
  stream.WriteUChar(*valueMask, "Mask_Vals");
  const bool againstA = codesA != nullptr && signsA != nullptr;
  for (int k = 0; k < 4; ++k) {
    const int r = RowOf(k);
    const int c = ColumnOf(k);
    if (IsSame(sameA, r, c) || IsSame(sameB, r, c) || MaskBitsOf(*valueMask, k) != 0) continue;
    std::uint32_t count = SignedCount(codes[r][c], signs[r][c]);
    // A count of 5 against a previous 7 gives 0xFFFFFFFE; the top bit marks it negative, and it is
    // written as magnitude 2 with sign 1.
    if (againstA) count -= SignedCount(codesA[r][c], signsA[r][c]);
    const bool negative = (count & signBit) != 0;
    char label[40];
    stream.WriteULongWithSign(negative ? 0u - count : count, negative ? 1 : 0, nullptr, 1, nullptr,
                              CoefficientLabel(label, stream, r, c, againstA));
  }
  return stream.HasFailed() ? kCompactRecordBadData : 0;
}

// Rebuilds the four counts in the order in which StreamNodeCompact settled them: same flag, then
// mask field, then a coded number. A valueMask from the caller replaces the mask byte, which is
// then not read; the UV short forms rely on this. The codes and signs handed back serve as
// references for corners read later.
int LUMCompactFunctionImp::UnStreamNodeCompact(LUMCompactFunctionImpNode* node, int (*codes)[2], int (*signs)[2],
                                               const unsigned char* valueMask, const int (*codesA)[2],
                                               const int (*signsA)[2], const unsigned char (*sameA)[2],
                                               const int (*codesB)[2], const int (*signsB)[2],
                                               const unsigned char (*sameB)[2], LUMMathStream& stream) {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  if (node == nullptr) return kCompactRecordNoNodeToRead;
  unsigned char mask = 0;
  if (valueMask != nullptr) {
    mask = *valueMask;
  } else {
    stream.ReadUChar(mask, "Mask_Vals");
    if (stream.HasFailed()) return kCompactRecordBadData;
  }
  // All four are cleared first, so that a record refused half way leaves the coefficients it did
  // not reach at 0.
  for (int k = 0; k < 4; ++k) node->_Coefficients[RowOf(k)][ColumnOf(k)] = 0.0;
  const bool againstA = codesA != nullptr && signsA != nullptr;
  for (int k = 0; k < 4; ++k) {
    const int r = RowOf(k);
    const int c = ColumnOf(k);
    std::uint32_t count = 0;
    if (IsSame(sameA, r, c) || IsSame(sameB, r, c)) {
      // Corner A wins when both flags are set. The chosen corner's codes must be there, because
      // the record holds no number to fall back on.
      const bool fromA = IsSame(sameA, r, c);
      const int(*referenceCodes)[2] = fromA ? codesA : codesB;
      const int(*referenceSigns)[2] = fromA ? signsA : signsB;
      if (referenceCodes == nullptr || referenceSigns == nullptr) {
        LUMKEPnull(nullptr, 0);
        return kCompactRecordRefused;
      }
      count = SignedCount(referenceCodes[r][c], referenceSigns[r][c]);
    } else if (MaskBitsOf(mask, k) != 0) {
      // Undoes the offset of 2: a field of 1 becomes 0xFFFFFFFF, which is -1, and 3 becomes 1.
      count = MaskBitsOf(mask, k) - 2u;
    } else {
      unsigned long magnitude = 0;
      short sign = 0;
      char label[40];
      stream.ReadULongWithSign(magnitude, sign, nullptr, 1, nullptr, CoefficientLabel(label, stream, r, c, againstA));
      if (stream.HasFailed()) return kCompactRecordBadData;
      const std::uint32_t previous = againstA ? SignedCount(codesA[r][c], signsA[r][c]) : 0u;
      if (!DecodeCount(magnitude, sign, againstA, previous, count)) return kCompactRecordBadData;
    }
    // The count is split again into sign and magnitude; a count of 0 comes out with sign 0, even
    // when the reference it was copied from had another.
    const unsigned char negative = (count & signBit) != 0 ? 1 : 0;
    const unsigned int code = negative != 0 ? 0u - count : count;
    // Tested for copied and mask-settled counts as well as for read ones, and before UnCompress is
    // given the code. It has its own result, so that the caller can tell it from a corrupt record.
    if (!IsCompressedCode(code)) return kCompactRecordOverlongCode;
    node->_Coefficients[r][c] = UnCompress(negative, code);
    if (codes != nullptr) codes[r][c] = static_cast<int>(code);
    if (signs != nullptr) signs[r][c] = negative;
  }
  return 0;
}

// Writes the node before its children: a byte marking which are present, the coefficients, then
// each child's whole record by recursion. A node with only its second child thus starts with 0x40.
// The coefficients are coded without reference corners, so a subtree can be read without any other
// node.
int LUMCompactFunctionImp::StreamNodeUCompact(const LUMCompactFunctionImpNodeU* node, LUMMathStream& stream,
                                              int depth) const {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  LUMCompactComment comment(stream, "NodesU");
  if (node == nullptr) return kCompactRecordNoNodeToWrite;
  // Levels count from 0, so the deepest node that can be written is at kLargestTreeLevels - 1, the
  // same limit that the reader enforces.
  if (depth >= kLargestTreeLevels) {
    LUMKEPnull(nullptr, 0);
    return kCompactRecordRefused;
  }
  unsigned char marks[2] = {0, 0};
  MarkChildren(*node, marks);
  // Both marks of this node kind are in byte 0, so marks[1] stays 0 and is not written.
  stream.WriteUChar(marks[0], "WE");
  const int result =
      StreamNodeCompact(node, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, stream);
  if (result != 0) return result;
  // An absent child yields 0, which lets the walk go on to the next slot; a nonzero result ends
  // it.
  return lum_slots::UntilFailure(*node, [&](const LUMCompactFunctionImpNodeU* child) {
    return child == nullptr ? 0 : StreamNodeUCompact(child, stream, depth + 1);
  });
}

// Reads what StreamNodeUCompact writes, in the same order. The child bits are held back until the
// node's own coefficients are in, because the child records follow them in the stream.
int LUMCompactFunctionImp::UnStreamNodeUCompact(LUMCompactFunctionImpNodeU* node, LUMMathStream& stream, int depth) {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  unsigned char children = 0;
  stream.ReadUChar(children, "WE");
  if (stream.HasFailed()) return kCompactRecordBadData;
  if (node == nullptr) return kCompactRecordNoNodeToRead;
  // Only the top two bits mark children; any of the other six set means that the record is
  // corrupt.
  if ((children & 0x3F) != 0) return kCompactRecordBadData;
  // Tested for the children's level before any of them is allocated, so the stream cannot drive
  // the recursion beyond the limit.
  if (children != 0 && depth + 1 >= kLargestTreeLevels) return kCompactRecordTooDeep;
  const int result = UnStreamNodeCompact(node, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, stream);
  if (result != 0) return result;
  return ReadMarkedChildren(*node, {children, 0}, [&](LUMCompactFunctionImpNodeU*& child, int line) {
    return ReadChild(*this, &LUMCompactFunctionImp::UnStreamNodeUCompact, child, line, stream, depth);
  });
}

// Has the same shape as the U record, with the marks taken from the V table and the recursion
// staying among V nodes.
int LUMCompactFunctionImp::StreamNodeVCompact(const LUMCompactFunctionImpNodeV* node, LUMMathStream& stream,
                                              int depth) const {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  LUMCompactComment comment(stream, "NodesV");
  if (node == nullptr) return kCompactRecordNoNodeToWrite;
  if (depth >= kLargestTreeLevels) {
    LUMKEPnull(nullptr, 0);
    return kCompactRecordRefused;
  }
  unsigned char marks[2] = {0, 0};
  MarkChildren(*node, marks);
  stream.WriteUChar(marks[0], "SN");
  const int result =
      StreamNodeCompact(node, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, stream);
  if (result != 0) return result;
  return lum_slots::UntilFailure(*node, [&](const LUMCompactFunctionImpNodeV* child) {
    return child == nullptr ? 0 : StreamNodeVCompact(child, stream, depth + 1);
  });
}

// Mirrors StreamNodeVCompact, with the same checks on unused bits and depth as the U reader.
int LUMCompactFunctionImp::UnStreamNodeVCompact(LUMCompactFunctionImpNodeV* node, LUMMathStream& stream, int depth) {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  unsigned char children = 0;
  stream.ReadUChar(children, "SN");
  if (stream.HasFailed()) return kCompactRecordBadData;
  if (node == nullptr) return kCompactRecordNoNodeToRead;
  if ((children & 0x3F) != 0) return kCompactRecordBadData;
  if (children != 0 && depth + 1 >= kLargestTreeLevels) return kCompactRecordTooDeep;
  const int result = UnStreamNodeCompact(node, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, stream);
  if (result != 0) return result;
  return ReadMarkedChildren(*node, {children, 0}, [&](LUMCompactFunctionImpNodeV*& child, int line) {
    return ReadChild(*this, &LUMCompactFunctionImp::UnStreamNodeVCompact, child, line, stream, depth);
  });
}

// Packs child marks and, where possible, the coefficients into the first byte. A node without
// children whose counts are all 0 takes the single byte 0x01. Otherwise an optional second byte,
// the coefficient record and the children's records follow, each child in the format of its own
// kind.
int LUMCompactFunctionImp::StreamNodeUVCompact(const LUMCompactFunctionImpNodeUV* node, LUMMathStream& stream,
                                               int depth) const {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  LUMCompactComment comment(stream, "NodesUV");
  if (node == nullptr) return kCompactRecordNoNodeToWrite;
  if (depth >= kLargestTreeLevels) {
    LUMKEPnull(nullptr, 0);
    return kCompactRecordRefused;
  }
  int codes[2][2];
  int signs[2][2];
  unsigned char valueMask = 0;
  // The codes are needed before the first byte can be written, since the value mask decides the
  // short form. A coefficient that cannot be coded is thus refused before any byte of this node
  // goes out.
  int result = GetStreamValues(node, codes, signs, valueMask);
  if (result != 0) return result;
  const unsigned char shortForm = valueMask == allZeroMask ? 1 : valueMask == valueOneQuantumMask ? 2 : 0;
  unsigned char marks[2] = {0, 0};
  MarkChildren(*node, marks);
  const unsigned char quadrants = marks[0];
  const unsigned char halves = marks[1];
  // The three parts occupy separate bits. With children in the first and last slots and no short
  // form, the first byte is 0x80 | 0x08 = 0x88 and the second is 0x80.
  stream.WriteUChar((halves != 0 ? 0x80 : 0) | quadrants | shortForm, "WESN_SW_SE_NW_NE_Mask_Vals");
  if (halves != 0) stream.WriteUChar(halves, "WESN_2");
  // A short form already says everything about the coefficients, so even their mask byte is left
  // out. Otherwise the codes worked out above are passed on and not computed again.
  if (shortForm == 0) {
    result =
        StreamNodeCompact(node, codes, signs, &valueMask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, stream);
  }
  const int below = depth + 1;
  // The child's static type picks the record, so a U or V child starts a tree that holds only its
  // own kind, while a UV child can branch into all three.
  const lum_slots::Overloaded writeChild{
      [&](const LUMCompactFunctionImpNodeU* child) { return StreamNodeUCompact(child, stream, below); },
      [&](const LUMCompactFunctionImpNodeV* child) { return StreamNodeVCompact(child, stream, below); },
      [&](const LUMCompactFunctionImpNodeUV* child) { return StreamNodeUVCompact(child, stream, below); }};
  if (result == 0) {
    result =
        lum_slots::UntilFailure(*node, [&](const auto* child) { return child == nullptr ? 0 : writeChild(child); });
  }
  // Needed for a short-form node without children: no other call here would have checked the
  // stream after its bytes were written.
  if (result == 0 && stream.HasFailed()) result = kCompactRecordBadData;
  return result;
}

// Unpacks the first byte, reads the second only if bit 0x80 announces it, and checks both before
// touching the node or allocating children.
int LUMCompactFunctionImp::UnStreamNodeUVCompact(LUMCompactFunctionImpNodeUV* node, LUMMathStream& stream, int depth) {
  if (RefusedAsNotCompact(stream)) return kCompactRecordRefused;
  unsigned char first = 0;
  unsigned char halves = 0;
  stream.ReadUChar(first, "WESN_SW_SE_NW_NE_Mask_Vals");
  if ((first & 0x80) != 0) stream.ReadUChar(halves, "WESN_2");
  if (stream.HasFailed()) return kCompactRecordBadData;
  // 0 means that a coefficient record follows, 1 and 2 select a mask below, and 3 to 7 are
  // refused.
  const unsigned char shortForm = first & 0x07;
  if (shortForm > 2) {
    LUMKEPnull(nullptr, 0);
    return kCompactRecordRefused;
  }
  if (node == nullptr) return kCompactRecordNoNodeToRead;
  // The second byte is written exactly when a half is present, and holds nothing else.
  if ((halves & 0x0F) != 0 || ((first & 0x80) != 0 && halves == 0)) return kCompactRecordBadData;
  // 0xF8 joins the bit that announces the halves with the four quadrant bits, so it is nonzero
  // exactly when some child is marked.
  if ((first & 0xF8) != 0 && depth + 1 >= kLargestTreeLevels) return kCompactRecordTooDeep;
  // Indexed by the short form. Entry 0 is only a filler: without a short form a null pointer is
  // passed, which makes UnStreamNodeCompact read the mask from the stream. Both real masks have
  // four nonzero fields, so with them it reads nothing.
  const unsigned char shortMasks[] = {0, allZeroMask, valueOneQuantumMask};
  const int result = UnStreamNodeCompact(node, nullptr, nullptr, shortForm != 0 ? &shortMasks[shortForm] : nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, stream);
  if (result != 0) return result;
  // The slots are taken by reference, so that ReadChild can store the new node in its parent.
  const lum_slots::Overloaded readChild{
      [&](LUMCompactFunctionImpNodeU*& child, int line) {
        return ReadChild(*this, &LUMCompactFunctionImp::UnStreamNodeUCompact, child, line, stream, depth);
      },
      [&](LUMCompactFunctionImpNodeV*& child, int line) {
        return ReadChild(*this, &LUMCompactFunctionImp::UnStreamNodeVCompact, child, line, stream, depth);
      },
      [&](LUMCompactFunctionImpNodeUV*& child, int line) {
        return ReadChild(*this, &LUMCompactFunctionImp::UnStreamNodeUVCompact, child, line, stream, depth);
      }};
  // The order {first, halves} must match the byte index in ChildMark. The short form and bit 0x80
  // of the first byte belong to no mark there, so they need not be masked out.
  return ReadMarkedChildren(*node, {first, halves}, readChild);
}
