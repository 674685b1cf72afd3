/*
 * Reads one face from a CAD file and offers its surface coordinates as functions of (u, v) with
 * derivatives up to third order. ReadFace loads the shape by its suffix, picks the face by number,
 * takes the parameter rectangle from the face's bounds, refuses surfaces whose normal vanishes and
 * notes whether the face is trimmed. SurfaceCoordinate then answers each request by evaluating the
 * Open CASCADE surface and picking one coordinate. Failures of Open CASCADE while reading come out
 * as CadError.
 */
#include "CadFace.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Precision.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "Numbers.h"

namespace cf::cad {
namespace {

std::string LowerSuffix(const std::string& path) {
  // The last dot of the whole path counts, so "dir.v2/part" gives "v2/part", which matches no
  // known format and is refused by ReadShape.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return "";
  std::string suffix = path.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix;
}

// One body serves STEP and IGES because both readers offer the same three calls. A file that
// parses but transfers no root counts as unreadable, and several roots come back as a single
// compound shape.
template <class Reader>
TopoDS_Shape ReadExchangeFile(const std::string& path) {
  Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) {
    throw CadError(path + ": Open CASCADE cannot read it");
  }
  return reader.OneShape();
}

// The suffix alone selects the reader; the content is not probed. Messages are silenced first, so
// that the readers' output does not mix with the command's.
TopoDS_Shape ReadShape(const std::string& path) {
  SilenceOpenCascade();
  const std::string suffix = LowerSuffix(path);
  if (suffix == "step" || suffix == "stp") return ReadExchangeFile<STEPControl_Reader>(path);
  if (suffix == "iges" || suffix == "igs") return ReadExchangeFile<IGESControl_Reader>(path);
  if (suffix == "brep") {
    TopoDS_Shape shape;
    BRep_Builder builder;
    if (!BRepTools::Read(shape, path.c_str(), builder) || shape.IsNull()) {
      throw CadError(path + ": Open CASCADE cannot read it as BREP");
    }
    return shape;
  }
  throw CadError(path + ": not a CAD file this tool reads (.step, .stp, .iges, .igs or .brep)");
}

double Area(const TopoDS_Face& face) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(face, properties);
  // For surface properties computed without a density, the mass is the area.
  return properties.Mass();
}

// Whether the face's boundary cuts away part of its parameter rectangle: its area falls short of the
// rectangle's.
bool Trimmed(const TopoDS_Face& face, const Handle(Geom_Surface) & surface, const Rect& p) {
  // Builds the untrimmed face over the same rectangle for comparison. If that fails, the face is
  // reported as trimmed, since the opposite cannot be shown.
  const BRepBuilderAPI_MakeFace whole(surface, p.xmin, p.xmax, p.ymin, p.ymax, Precision::Confusion());
  if (!whole.IsDone()) return true;
  const double faceArea = Area(face), wholeArea = Area(whole.Face());
  // The threshold is relative: for a rectangle of area 100, differences up to 1e-4 are put down to
  // numerical integration and the face counts as whole.
  return std::fabs(wholeArea - faceArea) > 1e-6 * wholeArea;
}

// Throws CadError where du x dv vanishes beside du and dv on a grid over the rectangle, borders
// included: the test cf::Surface uses for its normal.
void RefuseDegenerate(const Handle(Geom_Surface) & surface, const Rect& p) {
  constexpr int side = 33;
  for (int i = 0; i < side; ++i) {
    // The last sample uses the maximum itself, because the interpolated formula could miss the
    // border by a rounding error. The 33 by 33 grid can still step over a degenerate spot that
    // lies between its points.
    const double u = i == side - 1 ? p.xmax : p.xmin + (p.xmax - p.xmin) * i / (side - 1);
    for (int j = 0; j < side; ++j) {
      const double v = j == side - 1 ? p.ymax : p.ymin + (p.ymax - p.ymin) * j / (side - 1);
      gp_Pnt point;
      gp_Vec du, dv;
      surface->D1(u, v, point, du, dv);
      const double area = du.Crossed(dv).Magnitude();
      // Both sides grow with the square of the model's size, so the test does not depend on units.
      // Perpendicular unit derivatives give 1 against 2e-12 and pass. If both derivatives are
      // zero, 0 > 0 fails and the point is refused, as is a NaN.
      if (!(area > 1e-12 * (du.SquareMagnitude() + dv.SquareMagnitude()))) {
        throw CadError("the face's parametrisation is degenerate at (u, v) = (" + ShortNumber(u) + ", " +
                       ShortNumber(v) + "): du x dv vanishes there (a pole or a crease)");
      }
    }
  }
}

double Coordinate(const gp_Pnt& p, int i) { return i == 0 ? p.X() : i == 1 ? p.Y() : p.Z(); }
double Coordinate(const gp_Vec& p, int i) { return i == 0 ? p.X() : i == 1 ? p.Y() : p.Z(); }

}  // namespace

// Can be called repeatedly: once the stream printers are gone, there is nothing more to remove.
void SilenceOpenCascade() { Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream)); }

// Faces are numbered from 1 in the order in which the shape is explored. The indexed map holds a
// face shared by several parts of the shape once, so count is the number of distinct faces.
CadFace ReadFace(const std::string& path, int index) {
  try {
    const TopoDS_Shape shape = ReadShape(path);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    if (faces.Extent() == 0) throw CadError(path + ": the file holds no face");
    if (index < 1 || index > faces.Extent()) {
      throw CadError(path + ": no face " + std::to_string(index) + ", the file has faces 1 to " +
                     std::to_string(faces.Extent()));
    }
    const TopoDS_Face face = TopoDS::Face(faces(index));
    CadFace result;
    // This form of Surface applies the face's location, so the points are in the coordinates of
    // the whole shape.
    result.surface = BRep_Tool::Surface(face);
    if (result.surface.IsNull()) throw CadError(path + ": face " + std::to_string(index) + " has no surface");
    // The bounds come from the face and not from its surface, which may be unbounded, as a plane
    // is. Both checks below need this finite rectangle.
    BRepTools::UVBounds(face, result.parameters.xmin, result.parameters.xmax, result.parameters.ymin,
                        result.parameters.ymax);
    RefuseDegenerate(result.surface, result.parameters);
    result.trimmed = Trimmed(face, result.surface, result.parameters);
    result.index = index;
    result.count = faces.Extent();
    return result;
  } catch (const Standard_Failure& failure) {
    throw CadError(path + ": Open CASCADE failed: " + failure.GetMessageString());
  }
}

namespace {

// D1's two first derivatives, du and dv.
std::array<gp_Vec, 2> FirstDerivatives(const Handle(Geom_Surface) & surface, double u, double v) {
  gp_Pnt point;
  gp_Vec du, dv;
  surface->D1(u, v, point, du, dv);
  return {du, dv};
}

// The three second derivatives of D2, in the order duu, dvv, duv.
std::array<gp_Vec, 3> SecondDerivatives(const Handle(Geom_Surface) & surface, double u, double v) {
  gp_Pnt point;
  gp_Vec du, dv, duu, dvv, duv;
  surface->D2(u, v, point, du, dv, duu, dvv, duv);
  return {duu, dvv, duv};
}

}  // namespace

// The first variable is u and the second v, so dxxy means twice by u and once by v. Each call
// evaluates the whole surface point or derivative and keeps one coordinate.
double SurfaceCoordinate::At(double u, double v, Derivative output) const {
  switch (output) {
    case Derivative::value:
      return Coordinate(surface_->Value(u, v), coordinate_);
    case Derivative::dx:
      return Coordinate(FirstDerivatives(surface_, u, v)[0], coordinate_);
    case Derivative::dy:
      return Coordinate(FirstDerivatives(surface_, u, v)[1], coordinate_);
    case Derivative::dxx:
      return Coordinate(SecondDerivatives(surface_, u, v)[0], coordinate_);
    case Derivative::dxy:
      // Index 2 is correct for the mixed derivative: SecondDerivatives keeps D2's order, with duv
      // last.
      return Coordinate(SecondDerivatives(surface_, u, v)[2], coordinate_);
    case Derivative::dyy:
      return Coordinate(SecondDerivatives(surface_, u, v)[1], coordinate_);
    case Derivative::dxxx:
      // The last two arguments of DN are the orders in u and in v; in these four cases they add up
      // to 3.
      return Coordinate(surface_->DN(u, v, 3, 0), coordinate_);
    case Derivative::dxxy:
      return Coordinate(surface_->DN(u, v, 2, 1), coordinate_);
    case Derivative::dxyy:
      return Coordinate(surface_->DN(u, v, 1, 2), coordinate_);
    case Derivative::dyyy:
      return Coordinate(surface_->DN(u, v, 0, 3), coordinate_);
  }
  // Reached only if output holds none of the listed values; NaN then marks the result as unusable.
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace cf::cad
