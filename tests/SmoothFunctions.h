#pragma once

// Three smooth functions that the speed benchmarks and the sampling tests approximate: a Gaussian
// bump, a tanh front and Franke's function, each with the derivatives the engine samples and its
// rectangle.
#include <cmath>

#include "ApproxTestSupport.h"

struct SmoothFunction {
  const char* name;
  SampledFunction f;
  double xMin, xMax, yMin, yMax;
};

namespace smooth_functions {

// exp(-8 (x^2 + y^2)) on [-1, 1]^2.
inline double Bump(double x, double y) { return std::exp(-8.0 * (x * x + y * y)); }

// tanh(10 (x + y - 1)) on [0, 1]^2: a front along the anti-diagonal.
inline double FrontSech2(double x, double y) {
  const double c = std::cosh(10.0 * (x + y - 1.0));
  return 1.0 / (c * c);
}

// Franke's function on [0, 1]^2: four terms a exp(g(x) + h(y)), so each derivative is the term times
// g', h' or g' h'.
struct FrankeTerm {
  double a;
  double (*g)(double);
  double (*dg)(double);
  double (*h)(double);
  double (*dh)(double);
};
inline const FrankeTerm frankeTerms[4] = {
    {0.75, [](double x) { return -(9 * x - 2) * (9 * x - 2) / 4; }, [](double x) { return -9 * (9 * x - 2) / 2; },
     [](double y) { return -(9 * y - 2) * (9 * y - 2) / 4; }, [](double y) { return -9 * (9 * y - 2) / 2; }},
    {0.75, [](double x) { return -(9 * x + 1) * (9 * x + 1) / 49; }, [](double x) { return -18 * (9 * x + 1) / 49; },
     [](double y) { return -(9 * y + 1) / 10; }, [](double) { return -0.9; }},
    {0.5, [](double x) { return -(9 * x - 7) * (9 * x - 7) / 4; }, [](double x) { return -9 * (9 * x - 7) / 2; },
     [](double y) { return -(9 * y - 3) * (9 * y - 3) / 4; }, [](double y) { return -9 * (9 * y - 3) / 2; }},
    {-0.2, [](double x) { return -(9 * x - 4) * (9 * x - 4); }, [](double x) { return -18 * (9 * x - 4); },
     [](double y) { return -(9 * y - 7) * (9 * y - 7); }, [](double y) { return -18 * (9 * y - 7); }},
};
// The sum over the terms of a exp(g + h) (dx ? g' : 1) (dy ? h' : 1).
inline double Franke(double x, double y, bool dx, bool dy) {
  double sum = 0.0;
  for (const FrankeTerm& t : frankeTerms) {
    sum += t.a * std::exp(t.g(x) + t.h(y)) * (dx ? t.dg(x) : 1.0) * (dy ? t.dh(y) : 1.0);
  }
  return sum;
}

}  // namespace smooth_functions

inline const SmoothFunction smoothFunctions[] = {
    {"bump",
     {smooth_functions::Bump, [](double x, double y) { return -16.0 * x * smooth_functions::Bump(x, y); },
      [](double x, double y) { return -16.0 * y * smooth_functions::Bump(x, y); },
      [](double x, double y) { return 256.0 * x * y * smooth_functions::Bump(x, y); }},
     -1.0,
     1.0,
     -1.0,
     1.0},
    {"front",
     {[](double x, double y) { return std::tanh(10.0 * (x + y - 1.0)); },
      [](double x, double y) { return 10.0 * smooth_functions::FrontSech2(x, y); },
      [](double x, double y) { return 10.0 * smooth_functions::FrontSech2(x, y); },
      [](double x, double y) { return -200.0 * smooth_functions::FrontSech2(x, y) * std::tanh(10.0 * (x + y - 1.0)); }},
     0.0,
     1.0,
     0.0,
     1.0},
    {"franke",
     {[](double x, double y) { return smooth_functions::Franke(x, y, false, false); },
      [](double x, double y) { return smooth_functions::Franke(x, y, true, false); },
      [](double x, double y) { return smooth_functions::Franke(x, y, false, true); },
      [](double x, double y) { return smooth_functions::Franke(x, y, true, true); }},
     0.0,
     1.0,
     0.0,
     1.0},
};
