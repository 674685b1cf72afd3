#pragma once

// Triangle meshes of a cf::Surface. Each cell of the surface (SurfaceCells) is cut into equal
// sub-rectangles, the cells of one column into as many along u and those of one row into as many
// along v, so that the mesh is one tensor grid and cells of different sizes meet without cracks.
// The counts follow from bounds of the second derivatives over each cell (from its Bezier net), so
// that the chordal error of every triangle, the distance between the flat triangle and the surface
// over it, stays within the tolerance asked for. Vertices on the borders that coincide with those
// of the opposite border (a closed surface) are shared, so such a mesh is watertight.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SurfaceCells.h"

struct SurfaceMesh {
  std::vector<cf::Point3> positions;
  std::vector<cf::Point3> normals;                      // unit normals from the jets; (0, 0, 0) at a pole
  std::vector<std::array<double, 2>> parameters;        // (u, v) of each vertex
  std::vector<std::array<std::uint32_t, 3>> triangles;  // counter-clockwise about du x dv
  double chordalBound = 0.0;                            // the bound on the chordal error that the counts meet
};

// Throws DataError when the mesh would need more vertices than a mesh file should hold.
SurfaceMesh TessellateSurface(const cf::Surface& surface, const SurfaceCells& cells,
                              const std::vector<CornerData>& corners, double tolerance);

enum class MeshFormat { stl, obj, ply };

// The format a path's suffix names (.stl, .obj, .ply), if any.
bool MeshFormatOf(const std::string& path, MeshFormat& format);

// The mesh as an ASCII file of the format, numbers in the shortest form that reads back.
std::string MeshText(const SurfaceMesh& mesh, MeshFormat format);
