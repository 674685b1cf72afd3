#pragma once

#include "CompactExport.h"

class LUMCompactFunctionImp;

namespace cf {

// The ten outputs of a point evaluation: the value, then the partial derivatives of total order one,
// two and three, those with more derivatives in x first.
enum class Derivative : unsigned { value, dx, dy, dxx, dxy, dyy, dxxx, dxxy, dxyy, dyyy };
inline constexpr int kDerivativeCount = 10;

// The names of the ten outputs, indexed by Derivative: as the tool's options, Python and the reports
// spell them ("dxy"), and as a derivative of f is written in texts ("d2f/dxdy").
struct DerivativeName {
  const char* name;
  const char* notation;
};
inline constexpr DerivativeName kDerivativeNames[kDerivativeCount] = {
    {"value", "f"},     {"dx", "df/dx"},     {"dy", "df/dy"},       {"dxx", "d2f/dx2"},    {"dxy", "d2f/dxdy"},
    {"dyy", "d2f/dy2"}, {"dxxx", "d3f/dx3"}, {"dxxy", "d3f/dx2dy"}, {"dxyy", "d3f/dxdy2"}, {"dyyy", "d3f/dy3"}};
constexpr const DerivativeName& NameOf(Derivative d) { return kDerivativeNames[static_cast<unsigned>(d)]; }

// A set of outputs: bit k stands for the Derivative of value k.
using Derivatives = unsigned;
constexpr Derivatives Bit(Derivative d) { return 1u << static_cast<unsigned>(d); }
inline constexpr Derivatives kValueOnly = 1u;
inline constexpr Derivatives kAllDerivatives = 0x3FFu;

// All ten outputs at one point.
struct Jet {
  double value;
  double dx, dy;
  double dxx, dxy, dyy;
  double dxxx, dxxy, dxyy, dyyy;
};

// The selected outputs of root at (x, y), out[k] receiving Derivative k; the other entries of out are
// left alone, and bits above the ten outputs are ignored. One descent of the trees gives them all, each
// bit for bit what the root's own evaluator of that derivative returns: 0.0 for a root that is not
// valid, NaN for a NaN coordinate.
LUM_COMPACT_EXPORT void evaluate(const LUMCompactFunctionImp& root, double x, double y, Derivatives which, double* out);

// All ten outputs of root at (x, y), as evaluate gives them.
LUM_COMPACT_EXPORT Jet jet(const LUMCompactFunctionImp& root, double x, double y);

}  // namespace cf
