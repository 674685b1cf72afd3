#include "SurfaceCells.h"

#include <algorithm>

#include "cf/Nodes.h"

namespace {

// Lines closer than this share one: they are one dyadic line computed along two ways.
constexpr double sameLine = 1e-12;

std::vector<double> DistinctLines(std::vector<double> lines, double low, double high) {
  std::vector<double> inside = {low, high};
  for (double line : lines) {
    if (line > low && line < high) inside.push_back(line);
  }
  std::sort(inside.begin(), inside.end());
  std::vector<double> distinct;
  for (double line : inside) {
    if (distinct.empty() || line - distinct.back() > sameLine * (high - low)) {
      distinct.push_back(line);
    } else if (line == high) {
      distinct.back() = high;  // the border itself, not a line computed next to it
    }
  }
  return distinct;
}

}  // namespace

SurfaceCells FindSurfaceCells(const cf::Surface& surface) {
  std::vector<double> us, vs;
  for (int k = 0; k < 3; ++k) {
    cf::visit_nodes(surface.coordinate(k).root(), [&](const cf::PlacedNode& node) {
      us.insert(us.end(), {node.x - node.hx, node.x, node.x + node.hx});
      vs.insert(vs.end(), {node.y - node.hy, node.y, node.y + node.hy});
    });
  }
  const cf::Rect r = surface.rect();
  return {DistinctLines(std::move(us), r.xmin, r.xmax), DistinctLines(std::move(vs), r.ymin, r.ymax)};
}

std::vector<CornerData> CellCorners(const cf::Surface& surface, const SurfaceCells& cells) {
  std::vector<CornerData> corners;
  corners.reserve(cells.us.size() * cells.vs.size());
  for (double v : cells.vs) {
    for (double u : cells.us) {
      const cf::Jet x = surface.x().jet(u, v), y = surface.y().jet(u, v), z = surface.z().jet(u, v);
      corners.push_back({{x.value, y.value, z.value}, {x.dx, y.dx, z.dx}, {x.dy, y.dy, z.dy}, {x.dxy, y.dxy, z.dxy}});
    }
  }
  return corners;
}

namespace {

// Where Bezier point k (0 to 3) of a cell of width 3h lies in one direction: at the cell's first or
// second line, with that corner's derivative times h added, subtracted or not used.
struct BezierPlace {
  std::size_t line;
  double thirds;
};

BezierPlace PlaceOf(std::size_t cell, int k) {
  static constexpr double thirds[4] = {0.0, 1.0, -1.0, 0.0};
  return {cell + (k >= 2 ? 1 : 0), thirds[k]};
}

}  // namespace

cf::Point3 BezierPoint(const SurfaceCells& cells, const std::vector<CornerData>& corners, std::size_t i, std::size_t j,
                       int a, int b) {
  const BezierPlace pu = PlaceOf(i, a), pv = PlaceOf(j, b);
  const CornerData& c = corners[pu.line + pv.line * cells.us.size()];
  const double su = pu.thirds * ((cells.us[i + 1] - cells.us[i]) / 3.0);
  const double sv = pv.thirds * ((cells.vs[j + 1] - cells.vs[j]) / 3.0);
  const double suv = su * sv;
  return {c.value.x + su * c.du.x + sv * c.dv.x + suv * c.duv.x, c.value.y + su * c.du.y + sv * c.dv.y + suv * c.duv.y,
          c.value.z + su * c.du.z + sv * c.dv.z + suv * c.duv.z};
}

BezierNet CellBezier(const SurfaceCells& cells, const std::vector<CornerData>& corners, std::size_t i, std::size_t j) {
  BezierNet net;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) net[a][b] = BezierPoint(cells, corners, i, j, a, b);
  }
  return net;
}
