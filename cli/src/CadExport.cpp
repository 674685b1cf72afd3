/*
 * Turns the cells of a compact surface into one B-spline surface and writes it as a STEP or IGES
 * file. ToBSpline takes each control point from the Bezier net of the cell it belongs to and sets
 * the knots at the cell lines. WriteCadFile makes a face of that surface, lets Open CASCADE
 * produce the complete file as text in memory, and only then replaces the target. A failure during
 * conversion therefore leaves an earlier file untouched.
 */
#include "CadExport.h"

#include <unistd.h>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_IGESWriter.hxx>
#include <IGESSelect_WorkLibrary.hxx>
#include <Precision.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "CadFace.h"
#include "CompactFileIO.h"

namespace cf::cad {
namespace {

// The cell and the cell's Bezier index of B-spline pole `pole` in one direction of `cells` cells:
// the first and last poles are the borders' corners, the others the two inner Bezier points of each
// cell (a double knot drops the corner between two cells, which C1 makes their average).
struct PolePlace {
  std::size_t cell;
  int k;
};

// With 3 cells there are 8 poles, 0 to 7. Pole 0 is point 0 of cell 0 and pole 7 is point 3 of
// cell 2. Between them, poles 1 and 2 are points 1 and 2 of cell 0, poles 3 and 4 those of cell 1,
// and poles 5 and 6 those of cell 2.
PolePlace PlaceOfPole(int pole, std::size_t cells) {
  if (pole == 0) return {0, 0};
  if (static_cast<std::size_t>(pole) == 2 * cells + 1) return {cells - 1, 3};
  return {static_cast<std::size_t>(pole - 1) / 2, 1 + (pole - 1) % 2};
}

// Knots at the lines, 4 at each border and 2 inside.
void SetKnots(const std::vector<double>& lines, TColStd_Array1OfReal& knots, TColStd_Array1OfInteger& multiplicities) {
  // The multiplicities must match the pole count. For n cells they add up to 8 + 2(n - 1) = 2n +
  // 6, which is the 2n + 2 poles plus the degree 3 plus 1. Open CASCADE arrays here start at 1,
  // hence the shift.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    knots.SetValue(k, lines[i]);
    multiplicities.SetValue(k, i == 0 || i + 1 == lines.size() ? 4 : 2);
  }
}

std::string LowerSuffix(const std::string& path) {
  std::string suffix = std::filesystem::path(path).extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold in non-ASCII paths.
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix;
}

bool IsStep(const std::string& path) { return LowerSuffix(path) == ".step" || LowerSuffix(path) == ".stp"; }

// STEP only writes to a named file: a private temporary one, read back whole and removed.
std::string StepText(const TopoDS_Face& face) {
  STEPControl_Writer writer;
  if (writer.Transfer(face, STEPControl_AsIs) != IFSelect_RetDone)
    throw CadError("Open CASCADE cannot convert the surface to STEP");
  std::string scratch = (std::filesystem::temp_directory_path() / "compactfn-XXXXXX.step").string();
  // The 5 is the length of ".step", which mkstemps leaves alone while it replaces the X characters
  // in place. It also creates the file, so the name is already taken when the writer opens it.
  const int descriptor = mkstemps(scratch.data(), 5);
  if (descriptor < 0) throw CadError("cannot create a temporary file for the STEP writer");
  close(descriptor);
  // The outcome is kept instead of thrown at once, so that the temporary file is removed before
  // any of the failures is reported.
  const bool written = writer.Write(scratch.c_str()) == IFSelect_RetDone;
  std::vector<unsigned char> bytes;
  const std::error_code failure = read_file(scratch, largest_stored_file_bytes * 16, bytes);
  std::filesystem::remove(scratch);
  if (!written || failure) throw CadError("Open CASCADE cannot write the STEP file");
  return std::string(bytes.begin(), bytes.end());
}

// IGES reals go out with every digit that reads back (the writer's default keeps ten).
std::string IgesText(const TopoDS_Face& face) {
  // Sets up Open CASCADE's IGES support and has to come before the writer is constructed.
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 1);  // faces as BRep entities
  if (!writer.AddShape(face)) throw CadError("Open CASCADE cannot convert the surface to IGES");
  // Completes the model after the last shape was added; the text below is produced from that
  // model.
  writer.ComputeModel();
  IGESData_IGESWriter lines(writer.Model());
  lines.FloatWriter().SetFormat("%.17G");
  lines.SendModel(IGESSelect_WorkLibrary::DefineProtocol());
  std::ostringstream out;
  if (!lines.Print(out)) throw CadError("Open CASCADE cannot write the IGES file");
  return out.str();
}

}  // namespace

// Poles are computed in both directions independently: pole (a, b) takes its cell and Bezier index
// in u from a and in v from b. One cell in each direction gives 4 by 4 poles, exactly its Bezier
// net. No weights are passed, so the surface is polynomial, and the returned handle owns it.
Handle(Geom_BSplineSurface) ToBSpline(const SurfaceCells& cells, const std::vector<CornerData>& corners) {
  const std::size_t mu = cells.CellsU(), mv = cells.CellsV();
  const int poleCountU = static_cast<int>(2 * mu + 2), poleCountV = static_cast<int>(2 * mv + 2);
  TColgp_Array2OfPnt poles(1, poleCountU, 1, poleCountV);
  for (int a = 0; a < poleCountU; ++a) {
    const PolePlace pu = PlaceOfPole(a, mu);
    for (int b = 0; b < poleCountV; ++b) {
      const PolePlace pv = PlaceOfPole(b, mv);
      const cf::Point3 p = BezierPoint(cells, corners, pu.cell, pv.cell, pu.k, pv.k);
      poles.SetValue(a + 1, b + 1, gp_Pnt(p.x, p.y, p.z));
    }
  }
  TColStd_Array1OfReal knotsU(1, static_cast<int>(cells.us.size())), knotsV(1, static_cast<int>(cells.vs.size()));
  TColStd_Array1OfInteger multiplicitiesU(1, static_cast<int>(cells.us.size())),
      multiplicitiesV(1, static_cast<int>(cells.vs.size()));
  SetKnots(cells.us, knotsU, multiplicitiesU);
  SetKnots(cells.vs, knotsV, multiplicitiesV);
  return new Geom_BSplineSurface(poles, knotsU, knotsV, multiplicitiesU, multiplicitiesV, 3, 3);
}

// The suffix includes its dot and is compared in lower case, so "part.STP" is accepted.
bool IsCadPath(const std::string& path) {
  const std::string suffix = LowerSuffix(path);
  return suffix == ".step" || suffix == ".stp" || suffix == ".iges" || suffix == ".igs";
}

// A path that is not STEP is written as IGES whatever its suffix, so callers should ask IsCadPath
// first.
std::size_t WriteCadFile(const Handle(Geom_BSplineSurface) & surface, const std::string& path) {
  SilenceOpenCascade();
  try {
    const BRepBuilderAPI_MakeFace face(surface, Precision::Confusion());
    if (!face.IsDone()) throw CadError("Open CASCADE cannot make a face of the surface");
    const std::string text = IsStep(path) ? StepText(face.Face()) : IgesText(face.Face());
    const std::error_code failure = write_file_atomically(path, text.data(), text.size());
    if (failure) throw CadError(path + ": " + failure.message());
    return text.size();
  } catch (const Standard_Failure& failure) {
    // Only Open CASCADE's own exceptions are translated here; a CadError thrown above passes
    // through with its message unchanged.
    throw CadError(std::string("Open CASCADE failed: ") + failure.GetMessageString());
  }
}

}  // namespace cf::cad
