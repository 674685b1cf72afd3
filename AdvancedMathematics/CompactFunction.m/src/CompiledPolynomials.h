#pragma once

#include <array>
#include <cstdint>

// Bicubic polynomials of the compiled form, internal to the module: coefficients a[4 * n + m] of
// s^m t^n, in double for the cells and in long double while they are built or bounded.
namespace lum_compiled {

using Cubic = std::array<long double, 4>;
using Bicubic = std::array<long double, 16>;

// The coefficients of q(a + b s), by Horner's rule on polynomials.
inline Cubic Compose(const Cubic& q, long double a, long double b) {
  Cubic r{q[3], 0.0L, 0.0L, 0.0L};
  for (int k = 2; k >= 0; --k) {
    // r = r * (a + b s) + q[k]
    Cubic next{};
    for (int m = 0; m < 4; ++m) {
      next[m] += r[m] * a;
      if (m + 1 < 4) next[m + 1] += r[m] * b;
    }
    next[0] += q[k];
    r = next;
  }
  return r;
}

// p(s0 + ws s, t0 + wt t): the polynomial on a part of its square, in that part's coordinates.
inline Bicubic ComposeBoth(const Bicubic& p, long double s0, long double ws, long double t0, long double wt) {
  Bicubic inS;
  for (int n = 0; n < 4; ++n) {
    const Cubic row = Compose({p[4 * n], p[4 * n + 1], p[4 * n + 2], p[4 * n + 3]}, s0, ws);
    for (int m = 0; m < 4; ++m) inS[4 * n + m] = row[m];
  }
  Bicubic both;
  for (int m = 0; m < 4; ++m) {
    const Cubic column = Compose({inS[m], inS[4 + m], inS[8 + m], inS[12 + m]}, t0, wt);
    for (int n = 0; n < 4; ++n) both[4 * n + m] = column[n];
  }
  return both;
}

// Cubic monomial coefficients to the Bernstein coefficients of degree three on [0, 1].
inline Cubic Bernstein(const Cubic& a) {
  return {a[0], a[0] + a[1] / 3.0L, a[0] + 2.0L * a[1] / 3.0L + a[2] / 3.0L, a[0] + a[1] + a[2] + a[3]};
}

// The 4 x 4 Bernstein coefficients b[4 * n + m] of p on [0, 1]^2: p lies between their least and
// largest, and the four corner ones are p's values at the corners.
inline Bicubic BernsteinBoth(const Bicubic& p) {
  Bicubic inS;
  for (int n = 0; n < 4; ++n) {
    const Cubic row = Bernstein({p[4 * n], p[4 * n + 1], p[4 * n + 2], p[4 * n + 3]});
    for (int m = 0; m < 4; ++m) inS[4 * n + m] = row[m];
  }
  Bicubic both;
  for (int m = 0; m < 4; ++m) {
    const Cubic column = Bernstein({inS[m], inS[4 + m], inS[8 + m], inS[12 + m]});
    for (int n = 0; n < 4; ++n) both[4 * n + m] = column[n];
  }
  return both;
}

// The partial derivative in s (InS) or t of p, as a bicubic with a zero top row or column.
template <bool InS>
Bicubic Derivative(const Bicubic& p) {
  Bicubic d{};
  for (int n = 0; n < 4; ++n) {
    for (int m = 0; m < 4; ++m) {
      if constexpr (InS) {
        if (m < 3) d[4 * n + m] = static_cast<long double>(m + 1) * p[4 * n + m + 1];
      } else {
        if (n < 3) d[4 * n + m] = static_cast<long double>(n + 1) * p[4 * (n + 1) + m];
      }
    }
  }
  return d;
}

inline long double SumOfMagnitudes(const Bicubic& p) {
  long double sum = 0.0L;
  for (long double c : p) sum += c < 0.0L ? -c : c;
  return sum;
}

// 2^k for 0 <= k < 200, exactly: the derivatives' factors 2^(a lx + b ly) of a cell's scale.
struct PowersOfTwo {
  double value[200];
  constexpr PowersOfTwo() : value() {
    double p = 1.0;
    for (double& v : value) {
      v = p;
      p *= 2.0;
    }
  }
};
inline constexpr PowersOfTwo kPowersOfTwo{};

}  // namespace lum_compiled
