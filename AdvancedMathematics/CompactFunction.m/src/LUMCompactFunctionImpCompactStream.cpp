// Layout of a whole function in the compact mathematics-stream format: four mask bytes, the doubles
// the masks leave open, the four corners coded against each other, then the edge and centre trees.
#include <cstring>

#include "LUMCompactFunctionImp.h"
#include "LUMCompactStreamSupport.h"
#include "LUMError.h"
#include "LUMMathStream.h"

namespace {

// Lines reported with the out-of-memory error of each root-slot allocation; callers of the platform
// match them, so they stay fixed whatever the layout of this file.
constexpr int cornerLines[] = {2279, 2289, 2299, 2309};
constexpr int westLine = 2319;
constexpr int eastLine = 2329;
constexpr int southLine = 2339;
constexpr int northLine = 2349;
constexpr int centerLine = 2359;

// Corners in slot order; each is coded against the one written before it (its previous corner A)
// and flags equal terms of the one two before (its other corner B).
constexpr int cornerCount = 4;
enum Role { previousCorner = 0, otherCorner = 1 };
int ReferenceOf(int corner, Role role) { return corner - 1 - role; }

// Corner mask "SW_SE_NW_NE_XY".
constexpr unsigned char cornerPresent[cornerCount] = {0x80, 0x40, 0x20, 0x10};
constexpr unsigned char xFromPrevious = 0x08;
constexpr unsigned char yFromPrevious = 0x04;
constexpr unsigned char xMinIsZero = 0x02;
constexpr unsigned char yMinIsZero = 0x01;
// Edge mask "WENSC_Q".
constexpr unsigned char westPresent = 0x80;
constexpr unsigned char eastPresent = 0x40;
constexpr unsigned char southPresent = 0x20;
constexpr unsigned char northPresent = 0x10;
constexpr unsigned char centerPresent = 0x08;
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

// Equality of doubles for the masks is bit for bit, so that what is read back is what was written
// (-0.0 is not taken for 0.0).
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One of the five doubles: from the previous function, else the fixed value when there is one, else
// read. False when the previous function is wanted and missing (reported) or the read fails.
bool ObtainDouble(double& field, bool fromPrevious, const double* previousValue, bool fixed, double fixedValue,
                  const char* label, LUMMathStream& stream) {
  if (fromPrevious) {
    if (previousValue == nullptr) {
      LUMKEPnull(nullptr, 0);
      return false;
    }
    field = *previousValue;
  } else if (fixed) {
    field = fixedValue;
  } else {
    stream.ReadDouble(field, label);
  }
  return !stream.HasFailed();
}

}  // namespace

void LUMCompactFunctionImp::StreamCompact(const LUMCompactFunctionImp* previous, LUMMathStream& stream) const {
  LUMCompactComment comment(stream, "LUMCompactFunctionImp");
  const LUMCompactFunctionImpNode* const corners[cornerCount] = {_SouthWest, _SouthEast, _NorthWest, _NorthEast};
  unsigned char cornerMask = 0;
  for (int k = 0; k < cornerCount; ++k) cornerMask |= corners[k] != nullptr ? cornerPresent[k] : 0;
  if (previous != nullptr && SameBits(_XMin, previous->_XMin) && SameBits(_XMax, previous->_XMax))
    cornerMask |= xFromPrevious;
  if (previous != nullptr && SameBits(_YMin, previous->_YMin) && SameBits(_YMax, previous->_YMax))
    cornerMask |= yFromPrevious;
  if (SameBits(_XMin, 0.0)) cornerMask |= xMinIsZero;
  if (SameBits(_YMin, 0.0)) cornerMask |= yMinIsZero;

  unsigned char edgeMask = (_West != nullptr ? westPresent : 0) | (_East != nullptr ? eastPresent : 0) |
                           (_South != nullptr ? southPresent : 0) | (_North != nullptr ? northPresent : 0) |
                           (_Center != nullptr ? centerPresent : 0);
  if (previous != nullptr && SameBits(_Quantum, previous->_Quantum)) edgeMask |= quantumFromPrevious;
  if (SameBits(_Quantum, standardQuantum)) edgeMask |= quantumIsStandard;

  CornerCoding coding;
  for (int k = 0; k < cornerCount; ++k) {
    unsigned char valueMask = 0;
    if (corners[k] != nullptr && GetStreamValues(corners[k], coding.codes[k], coding.signs[k], valueMask) != 0)
      return;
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

  for (int k = 0; k < cornerCount; ++k) {
    if (corners[k] != nullptr &&
        StreamNodeCompact(corners[k], nullptr, nullptr, nullptr, coding.Codes(k, previousCorner),
                          coding.Signs(k, previousCorner), coding.Same(k, previousCorner),
                          coding.Codes(k, otherCorner), coding.Signs(k, otherCorner), coding.Same(k, otherCorner),
                          stream) != 0)
      return;
  }
  if (_West != nullptr && StreamNodeVCompact(_West, stream, 0) != 0) return;
  if (_East != nullptr && StreamNodeVCompact(_East, stream, 0) != 0) return;
  if (_South != nullptr && StreamNodeUCompact(_South, stream, 0) != 0) return;
  if (_North != nullptr && StreamNodeUCompact(_North, stream, 0) != 0) return;
  if (_Center != nullptr) StreamNodeUVCompact(_Center, stream, 0);
}

void LUMCompactFunctionImp::UnStreamCompact(const LUMCompactFunctionImp* previous, LUMMathStream& stream) {
  ResetAll();
  _Valid = 0;
  unsigned char cornerMask = 0;
  unsigned char edgeMask = 0;
  unsigned char sameMasks[2] = {0, 0};
  stream.ReadUChar(cornerMask, "SW_SE_NW_NE_XY");
  stream.ReadUChar(edgeMask, "WENSC_Q");
  stream.ReadUChar(sameMasks[0], "NODE_NW_SE");
  stream.ReadUChar(sameMasks[1], "NODE_NE_SE");
  if (stream.HasFailed() || (edgeMask & edgeMaskUnused) != 0 || (sameMasks[1] & sameFlagsUnused) != 0) return;

  const bool xShared = (cornerMask & xFromPrevious) != 0;
  const bool yShared = (cornerMask & yFromPrevious) != 0;
  if (!ObtainDouble(_XMin, xShared, previous != nullptr ? &previous->_XMin : nullptr, (cornerMask & xMinIsZero) != 0,
                    0.0, "_XMin", stream) ||
      !ObtainDouble(_XMax, xShared, previous != nullptr ? &previous->_XMax : nullptr, false, 0.0, "_XMax", stream) ||
      !ObtainDouble(_YMin, yShared, previous != nullptr ? &previous->_YMin : nullptr, (cornerMask & yMinIsZero) != 0,
                    0.0, "_YMin", stream) ||
      !ObtainDouble(_YMax, yShared, previous != nullptr ? &previous->_YMax : nullptr, false, 0.0, "_YMax", stream) ||
      !ObtainDouble(_Quantum, (edgeMask & quantumFromPrevious) != 0,
                    previous != nullptr ? &previous->_Quantum : nullptr, (edgeMask & quantumIsStandard) != 0,
                    standardQuantum, "_Quantum", stream))
    return;
  const bool usable = InitReadDomaine();
  _Valid = 0;
  if (!usable) return;

  CornerCoding coding;
  for (const SameFlag& flag : sameFlags) {
    if ((sameMasks[flag.byte] & flag.bit) != 0) coding.same[flag.corner][flag.role][flag.r][flag.c] = 1;
  }
  LUMCompactFunctionImpNode** const corners[cornerCount] = {&_SouthWest, &_SouthEast, &_NorthWest, &_NorthEast};
  for (int k = 0; k < cornerCount; ++k) {
    if ((cornerMask & cornerPresent[k]) == 0) continue;
    *corners[k] = NewCompactNode<LUMCompactFunctionImpNode>(__FILE__, cornerLines[k]);
    if (UnStreamNodeCompact(*corners[k], coding.codes[k], coding.signs[k], nullptr, coding.Codes(k, previousCorner),
                            coding.Signs(k, previousCorner), coding.Same(k, previousCorner),
                            coding.Codes(k, otherCorner), coding.Signs(k, otherCorner), coding.Same(k, otherCorner),
                            stream) != 0)
      return;
  }
  if ((edgeMask & westPresent) != 0 &&
      UnStreamNodeVCompact(_West = NewCompactNode<LUMCompactFunctionImpNodeV>(__FILE__, westLine), stream, 0) != 0)
    return;
  if ((edgeMask & eastPresent) != 0 &&
      UnStreamNodeVCompact(_East = NewCompactNode<LUMCompactFunctionImpNodeV>(__FILE__, eastLine), stream, 0) != 0)
    return;
  if ((edgeMask & southPresent) != 0 &&
      UnStreamNodeUCompact(_South = NewCompactNode<LUMCompactFunctionImpNodeU>(__FILE__, southLine), stream, 0) != 0)
    return;
  if ((edgeMask & northPresent) != 0 &&
      UnStreamNodeUCompact(_North = NewCompactNode<LUMCompactFunctionImpNodeU>(__FILE__, northLine), stream, 0) != 0)
    return;
  if ((edgeMask & centerPresent) != 0 &&
      UnStreamNodeUVCompact(_Center = NewCompactNode<LUMCompactFunctionImpNodeUV>(__FILE__, centerLine), stream,
                            0) != 0)
    return;
  _Valid = 1;
  InitIntervalSecondDerivative();
}
