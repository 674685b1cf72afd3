#pragma once

// Interval arithmetic rounded outward, for the enclosures. Every operation computes its ends in the
// current rounding and then steps each end one double outward, as std::nextafter towards the
// infinities does, so the result holds the exact result and every rounding of it, whatever the
// rounding mode. Internal to the module.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "CompactEnclosure.h"

namespace lum_interval {

using cf::Interval;

// std::nextafter(x, +infinity), inline: an enclosure takes thousands of steps, and the library call
// was most of its time. The doubles of one sign are ordered as their bit patterns.
inline double Up(double x) {
  if (!(x < std::numeric_limits<double>::infinity())) return x;  // +infinity or NaN
  if (x == 0.0) return std::numeric_limits<double>::denorm_min();
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = x > 0.0 ? bits + 1 : bits - 1;
  std::memcpy(&x, &bits, sizeof bits);
  return x;
}
// std::nextafter(x, -infinity).
inline double Down(double x) { return -Up(-x); }

inline Interval Point(double x) { return {x, x}; }
inline Interval Hull(const Interval& a, const Interval& b) {
  return {std::min(a.lower, b.lower), std::max(a.upper, b.upper)};
}
inline double Magnitude(const Interval& a) { return std::max(std::fabs(a.lower), std::fabs(a.upper)); }

inline Interval Add(const Interval& a, const Interval& b) { return {Down(a.lower + b.lower), Up(a.upper + b.upper)}; }
inline Interval Sub(const Interval& a, const Interval& b) { return {Down(a.lower - b.upper), Up(a.upper - b.lower)}; }
inline Interval Negate(const Interval& a) { return {-a.upper, -a.lower}; }

inline Interval Mul(const Interval& a, double c) {
  const double p = a.lower * c, q = a.upper * c;
  return {Down(std::min(p, q)), Up(std::max(p, q))};
}
inline Interval Mul(const Interval& a, const Interval& b) {
  const double p[4] = {a.lower * b.lower, a.lower * b.upper, a.upper * b.lower, a.upper * b.upper};
  return {Down(std::min({p[0], p[1], p[2], p[3]})), Up(std::max({p[0], p[1], p[2], p[3]}))};
}
// a * a, which is never negative.
inline Interval Square(const Interval& a) {
  const double low = a.lower > 0.0 ? a.lower : (a.upper < 0.0 ? -a.upper : 0.0);
  const double high = std::max(std::fabs(a.lower), std::fabs(a.upper));
  return {low == 0.0 ? 0.0 : Down(low * low), Up(high * high)};
}
// Exact: a power of two of at least 1 only moves the exponent (an overflow gives an infinite end).
inline Interval ScaleByPowerOfTwo(const Interval& a, double power) { return {a.lower * power, a.upper * power}; }
// a widened by e >= 0 on both sides.
inline Interval Widen(const Interval& a, double e) { return {Down(a.lower - e), Up(a.upper + e)}; }
// The common part of two intervals that both hold the same set of values.
inline Interval Intersect(const Interval& a, const Interval& b) {
  return {std::max(a.lower, b.lower), std::min(a.upper, b.upper)};
}

}  // namespace lum_interval
