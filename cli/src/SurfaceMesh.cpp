/*
 * Cuts a surface into a grid of triangles that keeps a chordal tolerance, and writes such a mesh
 * as STL, OBJ or PLY text. TessellateSurface bounds the second derivatives cell by cell, derives
 * the cuts of each column and row from them, evaluates the surface at the grid points and merges
 * opposite borders that coincide. Triangles refer to vertices by index from 0, and positions,
 * normals and parameters run in parallel under that index, which MeshText relies on.
 */
#include "SurfaceMesh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "Numbers.h"
#include "UsageError.h"

namespace {

// 2^24 is 16777216, far inside 32 bits, so the vertex indices can be narrowed to uint32 without
// loss.
constexpr std::size_t largestMeshVertices = std::size_t{1} << 24;
constexpr int mostCutsPerCell = 4096;

double Norm(const cf::Point3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// a - b - c + d by coordinate: the second difference when b and c are the same point, the mixed
// difference for four neighbours, and plain a - b when c and d are zero.
cf::Point3 Combination(const cf::Point3& a, const cf::Point3& b, const cf::Point3& c, const cf::Point3& d) {
  return {a.x - b.x - c.x + d.x, a.y - b.y - c.y + d.y, a.z - b.z - c.z + d.z};
}

// Bounds over a cell of |S_uu|, |S_uv| and |S_vv| from its Bezier net: each derivative is a convex
// combination of the net's differences, scaled.
struct SecondBounds {
  double uu = 0.0, uv = 0.0, vv = 0.0;
};

// Index a runs along u and c along v. Differentiating a cubic twice gives the factor 3 * 2 = 6
// over the side squared, and once in each direction 3 * 3 = 9 over hu * hv. The sides must not be
// zero.
SecondBounds CellBounds(const BezierNet& b, double hu, double hv) {
  SecondBounds m;
  for (int a = 0; a < 4; ++a) {
    for (int c = 0; c < 4; ++c) {
      if (a < 2) m.uu = std::max(m.uu, Norm(Combination(b[a + 2][c], b[a + 1][c], b[a + 1][c], b[a][c])));
      if (c < 2) m.vv = std::max(m.vv, Norm(Combination(b[a][c + 2], b[a][c + 1], b[a][c + 1], b[a][c])));
      if (a < 3 && c < 3) m.uv = std::max(m.uv, Norm(Combination(b[a + 1][c + 1], b[a + 1][c], b[a][c + 1], b[a][c])));
    }
  }
  return {6.0 * m.uu / (hu * hu), 9.0 * m.uv / (hu * hv), 6.0 * m.vv / (hv * hv)};
}

// Cuts of a side h with second-derivative bound m: (h / n)^2 m <= tolerance.
int Cuts(double h, double m, double tolerance) {
  // For h = 1, m = 4 and tolerance 0.01 this is sqrt(400) = 20 cuts, and (1 / 20)^2 * 4 is 0.01
  // again.
  const double n = std::ceil(h * std::sqrt(m / tolerance));
  // Written as a negation so that a NaN is refused too; it also keeps n within int before the
  // cast.
  if (!(n <= mostCutsPerCell))
    throw DataError("the mesh would need more than 4096 cuts of one cell: tolerance too small");
  // A flat cell has m = 0 and so n = 0, but still needs one step.
  return std::max(1, static_cast<int>(n));
}

// The mesh lines: each cell's side cut into its count of equal steps.
std::vector<double> MeshLines(const std::vector<double>& lines, const std::vector<int>& cuts) {
  std::vector<double> mesh;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    for (int k = 0; k < cuts[i]; ++k) mesh.push_back(lines[i] + (lines[i + 1] - lines[i]) * k / cuts[i]);
  }
  mesh.push_back(lines.back());
  return mesh;
}

// The tolerance is relative to the size of the coordinates: with scale 100, points up to 1e-7
// apart count as one.
bool Coincide(const cf::Point3& a, const cf::Point3& b, double scale) {
  return Norm(Combination(a, b, {0, 0, 0}, {0, 0, 0})) <= 1e-9 * scale;
}

}  // namespace

// The corners must be those of the same surface and cells, and there must be at least two lines in
// each direction.
SurfaceMesh TessellateSurface(const cf::Surface& surface, const SurfaceCells& cells,
                              const std::vector<CornerData>& corners, double tolerance) {
  const std::size_t mu = cells.CellsU(), mv = cells.CellsV();
  // The chordal error of a triangle within a sub-rectangle of sides du, dv is at most
  // (du^2 (Muu + Muv) + dv^2 (Mvv + Muv)) / 2: each term within the tolerance keeps it within.
  std::vector<double> columnBound(mu, 0.0), rowBound(mv, 0.0);
  // All cells of a column share their cuts in u, and all of a row those in v, so the largest bound
  // along it decides.
  for (std::size_t i = 0; i < mu; ++i) {
    for (std::size_t j = 0; j < mv; ++j) {
      const SecondBounds m =
          CellBounds(CellBezier(cells, corners, i, j), cells.us[i + 1] - cells.us[i], cells.vs[j + 1] - cells.vs[j]);
      columnBound[i] = std::max(columnBound[i], m.uu + m.uv);
      rowBound[j] = std::max(rowBound[j], m.vv + m.uv);
    }
  }
  std::vector<int> cutsU(mu), cutsV(mv);
  for (std::size_t i = 0; i < mu; ++i) cutsU[i] = Cuts(cells.us[i + 1] - cells.us[i], columnBound[i], tolerance);
  for (std::size_t j = 0; j < mv; ++j) cutsV[j] = Cuts(cells.vs[j + 1] - cells.vs[j], rowBound[j], tolerance);
  const std::vector<double> us = MeshLines(cells.us, cutsU), vs = MeshLines(cells.vs, cutsV);
  // Checked before the grid is filled, so an excessive mesh fails without allocating its points.
  if (us.size() * vs.size() > largestMeshVertices) throw DataError("the mesh would need more than 2^24 vertices");

  SurfaceMesh mesh;
  double chordal = 0.0;
  // Worked out again from the actual steps: counts are rounded up, so the bound reached can lie
  // well below the tolerance.
  for (std::size_t i = 0; i < mu; ++i) {
    const double du = (cells.us[i + 1] - cells.us[i]) / cutsU[i];
    for (std::size_t j = 0; j < mv; ++j) {
      const double dv = (cells.vs[j + 1] - cells.vs[j]) / cutsV[j];
      chordal = std::max(chordal, 0.5 * (du * du * columnBound[i] + dv * dv * rowBound[j]));
    }
  }
  mesh.chordalBound = chordal;

  // u runs fastest, so grid point (i, j) lies at i + j * nu; the indexing below depends on this
  // order.
  std::vector<double> gridU, gridV;
  for (double v : vs) {
    for (double u : us) {
      gridU.push_back(u);
      gridV.push_back(v);
    }
  }
  std::vector<cf::SurfacePoint> points(gridU.size());
  surface.evaluate_points(gridU.data(), gridV.data(), gridU.size(), points.data());
  double scale = 0.0;
  for (const cf::SurfacePoint& p : points) scale = std::max(scale, Norm(p.point));

  // Vertex index of grid point (i, j), sharing the opposite border's where the surface closes.
  const std::size_t nu = us.size(), nv = vs.size();
  auto at = [&](std::size_t i, std::size_t j) { return points[i + j * nu].point; };
  bool closedU = true, closedV = true;
  // A single pair of border points that differ leaves the surface open in that direction.
  for (std::size_t j = 0; j < nv; ++j) closedU = closedU && Coincide(at(0, j), at(nu - 1, j), scale);
  for (std::size_t i = 0; i < nu; ++i) closedV = closedV && Coincide(at(i, 0), at(i, nv - 1), scale);
  std::vector<std::uint32_t> index(nu * nv);
  for (std::size_t j = 0; j < nv; ++j) {
    for (std::size_t i = 0; i < nu; ++i) {
      const std::size_t si = closedU && i == nu - 1 ? 0 : i, sj = closedV && j == nv - 1 ? 0 : j;
      // The point referred to lies earlier in this order, so its index is already set; where both
      // directions close, the far corner leads to (0, 0).
      if (si != i || sj != j) {
        index[i + j * nu] = index[si + sj * nu];
        continue;
      }
      const cf::SurfacePoint& p = points[i + j * nu];
      index[i + j * nu] = static_cast<std::uint32_t>(mesh.positions.size());
      mesh.positions.push_back(p.point);
      // A normal that is NaN becomes zero, which keeps NaN out of the mesh files.
      mesh.normals.push_back(std::isnan(p.normal.x) ? cf::Point3{0.0, 0.0, 0.0} : p.normal);
      mesh.parameters.push_back({us[i], vs[j]});
    }
  }
  for (std::size_t j = 0; j + 1 < nv; ++j) {
    for (std::size_t i = 0; i + 1 < nu; ++i) {
      // a, b, c, d go round the quad counter-clockwise in (u, v); both triangles share the
      // diagonal from a to c and keep that sense.
      const std::uint32_t a = index[i + j * nu], b = index[i + 1 + j * nu], c = index[i + 1 + (j + 1) * nu],
                          d = index[i + (j + 1) * nu];
      mesh.triangles.push_back({a, b, c});
      mesh.triangles.push_back({a, c, d});
    }
  }
  return mesh;
}

// Case is ignored and the last suffix counts: "Part.STL" is stl and "a.obj.ply" is ply. On false,
// format is left as it was.
bool MeshFormatOf(const std::string& path, MeshFormat& format) {
  std::string suffix = std::filesystem::path(path).extension().string();
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (suffix == ".stl")
    format = MeshFormat::stl;
  else if (suffix == ".obj")
    format = MeshFormat::obj;
  else if (suffix == ".ply")
    format = MeshFormat::ply;
  else
    return false;
  return true;
}

namespace {

std::string Triple(const cf::Point3& p) { return ExactNumber(p.x) + " " + ExactNumber(p.y) + " " + ExactNumber(p.z); }

// The cross product of two edges, pointing by the right-hand rule of the vertex order. A triangle
// without area gets a zero normal instead of a division by zero.
cf::Point3 FacetNormal(const cf::Point3& a, const cf::Point3& b, const cf::Point3& c) {
  const cf::Point3 e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
  const cf::Point3 n{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
  const double length = Norm(n);
  return length > 0.0 ? cf::Point3{n.x / length, n.y / length, n.z / length} : cf::Point3{0.0, 0.0, 0.0};
}

}  // namespace

std::string MeshText(const SurfaceMesh& mesh, MeshFormat format) {
  std::ostringstream out;
  switch (format) {
    case MeshFormat::stl:
      out << "solid compactfn\n";
      // STL has no shared vertices, so positions are repeated per triangle and the normal is the
      // flat facet's, not those of the vertices.
      for (const auto& t : mesh.triangles) {
        const cf::Point3 &a = mesh.positions[t[0]], &b = mesh.positions[t[1]], &c = mesh.positions[t[2]];
        out << "facet normal " << Triple(FacetNormal(a, b, c)) << "\nouter loop\nvertex " << Triple(a) << "\nvertex "
            << Triple(b) << "\nvertex " << Triple(c) << "\nendloop\nendfacet\n";
      }
      out << "endsolid compactfn\n";
      break;
    case MeshFormat::obj:
      for (const cf::Point3& p : mesh.positions) out << "v " << Triple(p) << "\n";
      for (const cf::Point3& n : mesh.normals) out << "vn " << Triple(n) << "\n";
      for (const auto& t : mesh.triangles) {
        out << "f";
        // OBJ counts from 1, and "//" skips the texture index: triangle 0, 1, 2 becomes "f 1//1
        // 2//2 3//3".
        for (std::uint32_t k : t) out << " " << k + 1 << "//" << k + 1;
        out << "\n";
      }
      break;
    case MeshFormat::ply:
      out << "ply\nformat ascii 1.0\nelement vertex " << mesh.positions.size()
          << "\nproperty double x\nproperty double y\nproperty double z\nproperty double nx\nproperty double ny\n"
             "property double nz\nelement face "
          << mesh.triangles.size() << "\nproperty list uchar uint vertex_indices\nend_header\n";
      for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        out << Triple(mesh.positions[i]) << " " << Triple(mesh.normals[i]) << "\n";
      }
      // PLY indices count from 0, and the leading 3 is the length of the list.
      for (const auto& t : mesh.triangles) out << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
      break;
  }
  return out.str();
}
