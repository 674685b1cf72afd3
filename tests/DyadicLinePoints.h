#pragma once

// Points where evaluators go wrong first: on the dyadic lines of a rectangle (node centres and support
// edges), at its corners, at -0.0 where it starts at 0, and outside it, out to the infinities.
#include <limits>
#include <random>
#include <utility>
#include <vector>

// The points for a rectangle r (members xMin, xMax, yMin, yMax), lines down to deepestLevel; the
// random coordinate along each line comes from engine.
template <class Rectangle>
std::vector<std::pair<double, double>> DyadicLinePoints(const Rectangle& r, int deepestLevel, std::mt19937& engine) {
  const double inf = std::numeric_limits<double>::infinity();
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  std::vector<std::pair<double, double>> points;
  for (int level = 0; level <= deepestLevel; ++level) {
    const int cells = 1 << level;
    for (int k = 0; k <= cells; k += 1 + cells / 8) {
      const double lineX = r.xMin + w * k / cells, lineY = r.yMin + h * k / cells;
      points.emplace_back(lineX, r.yMin + h * unit(engine));
      points.emplace_back(r.xMin + w * unit(engine), lineY);
      points.emplace_back(lineX, lineY);
    }
  }
  for (double x : {r.xMin, r.xMax}) {
    for (double y : {r.yMin, r.yMax}) points.emplace_back(x, y);
  }
  if (r.xMin == 0.0) points.emplace_back(-0.0, r.yMin + 0.3 * h);
  if (r.yMin == 0.0) points.emplace_back(r.xMin + 0.6 * w, -0.0);
  const double outside[][2] = {{r.xMin - 0.5 * w, r.yMin + 0.5 * h},
                               {r.xMax + 2.0 * w, r.yMax + 1.5 * h},
                               {1e300, r.yMin},
                               {r.xMin, -1e300},
                               {inf, r.yMin + 0.5 * h},
                               {r.xMin, -inf}};
  for (const auto& point : outside) points.emplace_back(point[0], point[1]);
  return points;
}
