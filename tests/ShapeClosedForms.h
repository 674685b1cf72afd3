#pragma once

// The node shapes B0 = 1 - 3t^2 + 2|t|^3 and B1 = t(1 - |t|)^2 and their derivatives, written from
// these closed forms for the test references, in the precision of Real; the derivatives take the
// t >= 0 side at t = 0.

#include <cmath>

template <class Real>
Real ValueShape(int order, Real t) {
  const Real a = std::fabs(t);
  const Real sign = t < 0 ? Real(-1) : Real(1);
  switch (order) {
    case 0:
      return 1 - 3 * t * t + 2 * a * a * a;
    case 1:
      return -6 * t + 6 * t * a;
    case 2:
      return -6 + 12 * a;
    default:
      return 12 * sign;
  }
}

template <class Real>
Real SlopeShape(int order, Real t) {
  const Real a = std::fabs(t);
  const Real sign = t < 0 ? Real(-1) : Real(1);
  switch (order) {
    case 0:
      return t * (1 - a) * (1 - a);
    case 1:
      return 1 - 4 * a + 3 * t * t;
    case 2:
      return -4 * sign + 6 * t;
    default:
      return 6;
  }
}
