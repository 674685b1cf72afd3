#pragma once

// The cells of a surface: the grid of every distinct line on which a node of any of its three trees
// has a support edge or its centre. On each cell every coordinate is one bicubic polynomial, C1
// across the lines, so the value, first derivatives and twist at the cell's corners give its Bezier
// control points exactly (within rounding).

#include <array>
#include <cstddef>
#include <vector>

#include "cf/Surface.h"

struct SurfaceCells {
  std::vector<double> us, vs;  // the lines in u and in v, ascending, the rectangle's borders included

  std::size_t CellsU() const { return us.size() - 1; }
  std::size_t CellsV() const { return vs.size() - 1; }
};

SurfaceCells FindSurfaceCells(const cf::Surface& surface);

// The value, first derivatives and twist of the three coordinates at every crossing of the lines,
// indexed [i + j * us.size()] for us[i], vs[j].
struct CornerData {
  cf::Point3 value, du, dv, duv;
};
std::vector<CornerData> CellCorners(const cf::Surface& surface, const SurfaceCells& cells);

// The Bezier control point b[a][b] (a, b from 0 to 3) of cell (i, j), between us[i], us[i+1] and
// vs[j], vs[j+1]; and the cell's whole net.
cf::Point3 BezierPoint(const SurfaceCells& cells, const std::vector<CornerData>& corners, std::size_t i, std::size_t j,
                       int a, int b);
using BezierNet = std::array<std::array<cf::Point3, 4>, 4>;
BezierNet CellBezier(const SurfaceCells& cells, const std::vector<CornerData>& corners, std::size_t i, std::size_t j);
