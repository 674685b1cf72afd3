#pragma once

// A cf::Surface as CAD geometry through Open CASCADE: a C1 bicubic B-spline surface with the
// surface's own (u, v) as its parameters and a double knot at every cell line, whose control points
// come from each cell's Bezier net, so that it is the compact surface within rounding.

#include <Geom_BSplineSurface.hxx>

#include <string>

#include "SurfaceCells.h"

namespace cf::cad {

Handle(Geom_BSplineSurface) ToBSpline(const SurfaceCells& cells, const std::vector<CornerData>& corners);

// The B-spline as one face, written as STEP (.step, .stp) or IGES (.iges, .igs), told by the suffix,
// through the safe file path: the earlier file stays whole if anything fails. Returns the bytes
// written; throws CadError when Open CASCADE cannot write it or the file cannot be replaced.
std::size_t WriteCadFile(const Handle(Geom_BSplineSurface) & surface, const std::string& path);

// Whether the path's suffix is one WriteCadFile writes.
bool IsCadPath(const std::string& path);

}  // namespace cf::cad
