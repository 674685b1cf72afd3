// Layout of a whole function in the compact mathematics-stream format: four mask bytes, the doubles
// the masks leave open, the four corners coded against each other, then the edge and centre trees.
#include <type_traits>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactStreamSupport.h"
#include "LUMError.h"
#include "LUMMathStream.h"
#include "SlotTable.h"

namespace {

// Corners in slot order; each is coded against the one written before it (its previous corner A)
// and flags equal terms of the one two before (its other corner B).
constexpr int cornerCount = 4;
enum Role { previousCorner = 0, otherCorner = 1 };
int ReferenceOf(int corner, Role role) { return corner - 1 - role; }

// Where the layout marks each root slot present, in slot order: in the corner mask "SW_SE_NW_NE_XY"
// (cornerMask) or the edge mask "WENSC_Q" (edgeMask), by a bit; and the line reported with the
// out-of-memory error of the slot's allocation, which callers of the platform match, so that it stays
// fixed whatever the layout of this file.
enum MaskByte { inCornerMask = 0, inEdgeMask = 1 };
struct SlotMark {
  MaskByte mask;
  unsigned char bit;
  int line;
};
constexpr SlotMark slotMarks[] = {{inCornerMask, 0x80, 2279}, {inCornerMask, 0x40, 2289}, {inCornerMask, 0x20, 2299},
                                  {inCornerMask, 0x10, 2309}, {inEdgeMask, 0x80, 2319},   {inEdgeMask, 0x40, 2329},
                                  {inEdgeMask, 0x20, 2339},   {inEdgeMask, 0x10, 2349},   {inEdgeMask, 0x08, 2359}};

template <class Slot>
constexpr bool isCorner = std::is_same_v<lum_slots::SlotNode<Slot>, LUMCompactFunctionImpNode>;
// The other bits of the corner mask.
constexpr unsigned char xFromPrevious = 0x08;
constexpr unsigned char yFromPrevious = 0x04;
constexpr unsigned char xMinIsZero = 0x02;
constexpr unsigned char yMinIsZero = 0x01;
// The other bits of the edge mask.
constexpr unsigned char quantumFromPrevious = 0x04;
constexpr unsigned char quantumIsStandard = 0x02;
constexpr unsigned char edgeMaskUnused = 0x01;
// The standard quantum, bit for bit the double nearest 0.025.
constexpr double standardQuantum = 0.025;

// A same flag: a bit of one of the bytes "NODE_NW_SE" (0) and "NODE_NE_SE" (1), set when the given
// term of a corner has the code and sign of the same term of its reference in the given role.
struct SameFlag {
  int corner;
  Role role;
  int r;
  int c;
  int byte;
  unsigned char bit;
};
constexpr SameFlag sameFlags[] = {
    {1, previousCorner, 0, 1, 0, 0x80}, {1, previousCorner, 1, 0, 0, 0x40}, {2, otherCorner, 0, 1, 0, 0x20},
    {2, otherCorner, 1, 0, 0, 0x10},    {2, otherCorner, 1, 1, 0, 0x08},    {2, previousCorner, 0, 1, 0, 0x04},
    {2, previousCorner, 1, 0, 0, 0x02}, {2, previousCorner, 1, 1, 0, 0x01}, {1, previousCorner, 1, 1, 1, 0x80},
    {3, otherCorner, 0, 1, 1, 0x20},    {3, otherCorner, 1, 0, 1, 0x10},    {3, otherCorner, 1, 1, 1, 0x08},
    {3, previousCorner, 0, 1, 1, 0x04}, {3, previousCorner, 1, 0, 1, 0x02}, {3, previousCorner, 1, 1, 1, 0x01},
};
constexpr unsigned char sameFlagsUnused = 0x40;  // of "NODE_NE_SE"

// Codes and signs of the four corners (zeros for an absent one) and their same flags, for one call.
struct CornerCoding {
  int codes[cornerCount][2][2] = {};
  int signs[cornerCount][2][2] = {};
  unsigned char same[cornerCount][2][2][2] = {};  // corner, role, r, c

  const int (*Codes(int corner, Role role) const)[2] {
    const int reference = ReferenceOf(corner, role);
    return reference >= 0 ? codes[reference] : nullptr;
  }
  const int (*Signs(int corner, Role role) const)[2] {
    const int reference = ReferenceOf(corner, role);
    return reference >= 0 ? signs[reference] : nullptr;
  }
  const unsigned char (*Same(int corner, Role role) const)[2] {
    return ReferenceOf(corner, role) >= 0 ? same[corner][role] : nullptr;
  }
};

// One of the five doubles: from the previous function, else the fixed value when there is one, else
// read. The previous function wanted and missing is reported.
int ObtainDouble(double& field, bool fromPrevious, const double* previousValue, bool fixed, double fixedValue,
                 const char* label, LUMMathStream& stream) {
  if (fromPrevious) {
    if (previousValue == nullptr) {
      LUMKEPnull(nullptr, 0);
      return LUMCompactFunctionImp::kStreamNeedsPrevious;
    }
    field = *previousValue;
  } else if (fixed) {
    field = fixedValue;
  } else {
    stream.ReadDouble(field, label);
  }
  return stream.HasFailed() ? LUMCompactFunctionImp::kStreamFailed : LUMCompactFunctionImp::kStreamSuccess;
}

}  // namespace

// The outcome of a compact read or write from the first failed record's result and the stream.
int LUMCompactFunctionImp::CompactOutcome(int recordResult, const LUMMathStream& stream) {
  if (stream.HasFailed()) return kStreamFailed;
  if (recordResult == 0) return kStreamSuccess;
  if (!stream.IsCompact()) return kStreamNotCompact;
  if (recordResult == kCompactRecordTooDeep) return kStreamTreeTooDeep;
  if (recordResult == kCompactRecordOverlongCode) return kStreamOverlongCode;
  return kStreamCorruptRecord;
}

void LUMCompactFunctionImp::StreamCompact(const LUMCompactFunctionImp* previous, LUMMathStream& stream) const {
  StreamCompactResult(previous, stream);
}

void LUMCompactFunctionImp::UnStreamCompact(const LUMCompactFunctionImp* previous, LUMMathStream& stream) {
  UnStreamCompactResult(previous, stream);
}

int LUMCompactFunctionImp::StreamCompactResult(const LUMCompactFunctionImp* previous, LUMMathStream& stream) const {
  const int storable = CheckStorable();
  if (storable != kStreamSuccess) {
    LUMKEPnull(nullptr, 0);
    return storable;
  }
  LUMCompactComment comment(stream, "LUMCompactFunctionImp");
  // The corners in slot order, and which slots hold a node.
  const LUMCompactFunctionImpNode* corners[cornerCount] = {};
  unsigned char presence[2] = {0, 0};
  lum_slots::ForEachRootSlotAt(*this, [&](const auto* const& node, std::size_t i) {
    if (node != nullptr) presence[slotMarks[i].mask] |= slotMarks[i].bit;
    if constexpr (isCorner<decltype(node)>) corners[i] = node;
  });
  unsigned char cornerMask = presence[inCornerMask];
  // Bounds and quanta compare as numbers, as the format says: a bound of -0.0 is one of 0.
  if (previous != nullptr && _XMin == previous->_XMin && _XMax == previous->_XMax) cornerMask |= xFromPrevious;
  if (previous != nullptr && _YMin == previous->_YMin && _YMax == previous->_YMax) cornerMask |= yFromPrevious;
  if (_XMin == 0.0) cornerMask |= xMinIsZero;
  if (_YMin == 0.0) cornerMask |= yMinIsZero;

  unsigned char edgeMask = presence[inEdgeMask];
  if (previous != nullptr && _Quantum == previous->_Quantum) edgeMask |= quantumFromPrevious;
  // Bit for bit the double nearest 0.025; a quantum is never 0, so == tells it.
  if (_Quantum == standardQuantum) edgeMask |= quantumIsStandard;

  CornerCoding coding;
  for (int k = 0; k < cornerCount; ++k) {
    unsigned char valueMask = 0;
    const int result =
        corners[k] != nullptr ? GetStreamValues(corners[k], coding.codes[k], coding.signs[k], valueMask) : 0;
    if (result != 0) return CompactOutcome(result, stream);
  }
  unsigned char sameMasks[2] = {0, 0};
  for (const SameFlag& flag : sameFlags) {
    const int reference = ReferenceOf(flag.corner, flag.role);
    if (corners[flag.corner] != nullptr && corners[reference] != nullptr &&
        coding.codes[flag.corner][flag.r][flag.c] == coding.codes[reference][flag.r][flag.c] &&
        coding.signs[flag.corner][flag.r][flag.c] == coding.signs[reference][flag.r][flag.c]) {
      sameMasks[flag.byte] |= flag.bit;
      coding.same[flag.corner][flag.role][flag.r][flag.c] = 1;
    }
  }

  stream.WriteUChar(cornerMask, "SW_SE_NW_NE_XY");
  stream.WriteUChar(edgeMask, "WENSC_Q");
  stream.WriteUChar(sameMasks[0], "NODE_NW_SE");
  stream.WriteUChar(sameMasks[1], "NODE_NE_SE");
  if ((cornerMask & (xFromPrevious | xMinIsZero)) == 0) stream.WriteDouble(_XMin, "_XMin");
  if ((cornerMask & xFromPrevious) == 0) stream.WriteDouble(_XMax, "_XMax");
  if ((cornerMask & (yFromPrevious | yMinIsZero)) == 0) stream.WriteDouble(_YMin, "_YMin");
  if ((cornerMask & yFromPrevious) == 0) stream.WriteDouble(_YMax, "_YMax");
  if ((edgeMask & (quantumFromPrevious | quantumIsStandard)) == 0) stream.WriteDouble(_Quantum, "_Quantum");

  int result = 0;
  for (int k = 0; k < cornerCount && result == 0; ++k) {
    if (corners[k] != nullptr)
      result = StreamNodeCompact(corners[k], nullptr, nullptr, nullptr, coding.Codes(k, previousCorner),
                                 coding.Signs(k, previousCorner), coding.Same(k, previousCorner),
                                 coding.Codes(k, otherCorner), coding.Signs(k, otherCorner),
                                 coding.Same(k, otherCorner), stream);
  }
  // Then the edge and centre trees in slot order.
  const lum_slots::Overloaded writeTree{
      [](const LUMCompactFunctionImpNode*) { return 0; },  // a corner, written above
      [&](const LUMCompactFunctionImpNodeU* node) { return StreamNodeUCompact(node, stream, 0); },
      [&](const LUMCompactFunctionImpNodeV* node) { return StreamNodeVCompact(node, stream, 0); },
      [&](const LUMCompactFunctionImpNodeUV* node) { return StreamNodeUVCompact(node, stream, 0); }};
  if (result == 0) {
    result =
        lum_slots::UntilFailureInRoot(*this, [&](const auto* node) { return node == nullptr ? 0 : writeTree(node); });
  }
  return CompactOutcome(result, stream);
}

int LUMCompactFunctionImp::UnStreamCompactResult(const LUMCompactFunctionImp* previous, LUMMathStream& stream) {
  ResetAll();
  _Valid = 0;
  unsigned char cornerMask = 0;
  unsigned char edgeMask = 0;
  unsigned char sameMasks[2] = {0, 0};
  stream.ReadUChar(cornerMask, "SW_SE_NW_NE_XY");
  stream.ReadUChar(edgeMask, "WENSC_Q");
  stream.ReadUChar(sameMasks[0], "NODE_NW_SE");
  stream.ReadUChar(sameMasks[1], "NODE_NE_SE");
  if (stream.HasFailed()) return kStreamFailed;
  if ((edgeMask & edgeMaskUnused) != 0 || (sameMasks[1] & sameFlagsUnused) != 0) return kStreamCorruptRecord;

  const bool xShared = (cornerMask & xFromPrevious) != 0;
  const bool yShared = (cornerMask & yFromPrevious) != 0;
  int result = ObtainDouble(_XMin, xShared, previous != nullptr ? &previous->_XMin : nullptr,
                            (cornerMask & xMinIsZero) != 0, 0.0, "_XMin", stream);
  if (result == 0)
    result =
        ObtainDouble(_XMax, xShared, previous != nullptr ? &previous->_XMax : nullptr, false, 0.0, "_XMax", stream);
  if (result == 0)
    result = ObtainDouble(_YMin, yShared, previous != nullptr ? &previous->_YMin : nullptr,
                          (cornerMask & yMinIsZero) != 0, 0.0, "_YMin", stream);
  if (result == 0)
    result =
        ObtainDouble(_YMax, yShared, previous != nullptr ? &previous->_YMax : nullptr, false, 0.0, "_YMax", stream);
  if (result == 0)
    result = ObtainDouble(_Quantum, (edgeMask & quantumFromPrevious) != 0,
                          previous != nullptr ? &previous->_Quantum : nullptr, (edgeMask & quantumIsStandard) != 0,
                          standardQuantum, "_Quantum", stream);
  if (result != 0) return result;
  InitDomaine();
  const bool usable = _Valid != 0;
  _Valid = 0;
  if (!usable) return kStreamBadDomain;

  CornerCoding coding;
  for (const SameFlag& flag : sameFlags) {
    if ((sameMasks[flag.byte] & flag.bit) != 0) coding.same[flag.corner][flag.role][flag.r][flag.c] = 1;
  }
  LUMCompactFunctionImpNode** corners[cornerCount] = {};
  lum_slots::ForEachRootSlotAt(*this, [&](auto*& slot, std::size_t i) {
    if constexpr (isCorner<decltype(slot)>) corners[i] = &slot;
  });
  for (int k = 0; k < cornerCount && result == 0; ++k) {
    if ((cornerMask & slotMarks[k].bit) == 0) continue;
    *corners[k] = NewCompactNode<LUMCompactFunctionImpNode>(__FILE__, slotMarks[k].line);
    result = UnStreamNodeCompact(*corners[k], coding.codes[k], coding.signs[k], nullptr,
                                 coding.Codes(k, previousCorner), coding.Signs(k, previousCorner),
                                 coding.Same(k, previousCorner), coding.Codes(k, otherCorner),
                                 coding.Signs(k, otherCorner), coding.Same(k, otherCorner), stream);
  }
  // Then the edge and centre trees in slot order.
  const lum_slots::Overloaded readTree{
      [](LUMCompactFunctionImpNode*&, int) { return 0; },  // a corner, read above
      [&](LUMCompactFunctionImpNodeU*& slot, int line) {
        return UnStreamNodeUCompact(slot = NewCompactNode<LUMCompactFunctionImpNodeU>(__FILE__, line), stream, 0);
      },
      [&](LUMCompactFunctionImpNodeV*& slot, int line) {
        return UnStreamNodeVCompact(slot = NewCompactNode<LUMCompactFunctionImpNodeV>(__FILE__, line), stream, 0);
      },
      [&](LUMCompactFunctionImpNodeUV*& slot, int line) {
        return UnStreamNodeUVCompact(slot = NewCompactNode<LUMCompactFunctionImpNodeUV>(__FILE__, line), stream, 0);
      }};
  const unsigned char presence[2] = {cornerMask, edgeMask};
  lum_slots::ForEachRootSlotAt(*this, [&](auto*& slot, std::size_t i) {
    const SlotMark& mark = slotMarks[i];
    if (result == 0 && (presence[mark.mask] & mark.bit) != 0) result = readTree(slot, mark.line);
  });
  result = CompactOutcome(result, stream);
  if (result != kStreamSuccess) return result;
  _Valid = 1;
  InitIntervalSecondDerivative();
  return kStreamSuccess;
}
