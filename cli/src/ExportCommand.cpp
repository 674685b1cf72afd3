/*
 * Turns a stored surface into CAD geometry or a triangle mesh, the suffix of the output path
 * choosing between them. The constructor binds the options to members, and Run checks the suffix
 * before it loads the surface, so a wrong one costs no work. Both branches start from the same
 * cells and corner data and print their figures as they go. Bad options end as UsageError, files
 * that cannot be read or written as DataError.
 */
#include "ExportCommand.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <ostream>
#include <string>

#include "CadExport.h"
#include "CadFace.h"
#include "CompactFileIO.h"
#include "Numbers.h"
#include "Subcommand.h"
#include "SurfaceCells.h"
#include "SurfaceMesh.h"
#include "UsageError.h"
#include "cf/Surface.h"

namespace {

class ExportCommand {
 public:
  explicit ExportCommand(CLI::App& command) {
    command.add_option("surface", surfacePath_, "a surface file (compactfn surface -o)")->required();
    command.add_option("-o,--output", outputPath_, "the file to write: .step, .stp, .iges, .igs, .stl, .obj or .ply")
        ->required();
    command.add_option("--chordal", chordal_, "meshes: the largest chordal error (default: the surface's tolerance)");
  }

  int Run(const CommandStreams& io) const {
    MeshFormat meshFormat = MeshFormat::stl;
    // meshFormat is read only when this returns true, so the stl it starts with means nothing for
    // CAD output.
    const bool mesh = MeshFormatOf(outputPath_, meshFormat);
    if (!mesh && !cf::cad::IsCadPath(outputPath_)) {
      throw UsageError(outputPath_ +
                       ": the suffix names no format export writes (.step, .stp, .iges, .igs, .stl, .obj, .ply)");
    }
    // The option is kept as text so that empty can mean "not given" and the surface's own
    // tolerance can stand in later.
    if (!chordal_.empty() && !mesh) throw UsageError("--chordal is for meshes only");
    const cf::Result<cf::Surface> loaded = cf::load_surface(surfacePath_);
    if (!loaded) throw DataError(surfacePath_ + ": " + cf::failure_message(loaded.error(), loaded.detail()));
    const cf::Surface& s = *loaded;
    const SurfaceCells cells = FindSurfaceCells(s);
    const std::vector<CornerData> corners = CellCorners(s, cells);
    io.out << "cells: " << cells.CellsU() << " x " << cells.CellsV() << "\n";
    if (mesh) {
      WriteMesh(s, cells, corners, meshFormat, io.out);
    } else {
      try {
        const std::size_t bytes = cf::cad::WriteCadFile(cf::cad::ToBSpline(cells, corners), outputPath_);
        // A bicubic with double knots at the inner cell lines has 4 + 2 * (n - 1) = 2n + 2 poles
        // for n cells: 3 x 5 cells give 8 x 12 poles.
        io.out << "B-spline: bicubic, " << 2 * cells.CellsU() + 2 << " x " << 2 * cells.CellsV() + 2
               << " poles, double knots at the cell lines\n";
        io.out << "bytes: " << bytes << "\n";
      } catch (const cf::cad::CadError& error) {
        throw DataError(error.what());
      }
    }
    io.out << "output: " << outputPath_ << "\n";
    return kExitSuccess;
  }

 private:
  void WriteMesh(const cf::Surface& s, const SurfaceCells& cells, const std::vector<CornerData>& corners,
                 MeshFormat format, std::ostream& out) const {
    double chordal = s.tolerance();
    if (!chordal_.empty()) {
      const std::optional<double> given = ParseNumber(chordal_);
      // Written as !(x > 0) rather than x <= 0 so that NaN, which fails every comparison, is
      // refused too.
      if (!given || !(*given > 0.0)) throw UsageError("--chordal: not a number above 0: " + chordal_);
      chordal = *given;
    }
    const SurfaceMesh mesh = TessellateSurface(s, cells, corners, chordal);
    const std::string text = MeshText(mesh, format);
    // The whole text is built in memory first, so an error while meshing leaves the output path
    // untouched.
    const std::error_code failure = cf::write_file_atomically(outputPath_, text.data(), text.size());
    if (failure) throw DataError(outputPath_ + ": " + failure.message());
    out << "mesh: " << mesh.positions.size() << " vertices, " << mesh.triangles.size() << " triangles\n";
    out << "chordal error: at most " << ShortNumber(mesh.chordalBound) << " (asked " << ShortNumber(chordal) << ")\n";
    out << "bytes: " << text.size() << "\n";
  }

  std::string surfacePath_;
  std::string outputPath_;
  std::string chordal_;
};

}  // namespace

CommandAction AddExportCommand(CLI::App& application) {
  return AddSubcommand<ExportCommand>(application, "export",
                                      "Write a surface file as STEP or IGES geometry, or as an STL, OBJ or PLY mesh");
}
