#pragma once

// Faces of CAD files read through Open CASCADE, and their surfaces as host functions, for the tool's
// surface and export commands. Open CASCADE stays in this library: the module and the facade do not
// see it.

#include <Geom_Surface.hxx>

#include <array>
#include <stdexcept>
#include <string>

#include "OutputFunction.h"
#include "cf/Function.h"

namespace cf::cad {

// A CAD file or face that cannot be used, with one line saying why.
class CadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CadFace {
  Handle(Geom_Surface) surface;  // the face's surface, placed where the face is
  Rect parameters;               // the face's parameter rectangle (the bounds of its boundary)
  bool trimmed;                  // the face covers less than its parameter rectangle
  int index;                     // the face's number, from 1
  int count;                     // the faces in the file
};

// Keeps Open CASCADE's readers and writers from reporting on the standard output, which is the tool's.
void SilenceOpenCascade();

// Face `index` (from 1, in Open CASCADE's order of the shape's faces) of the STEP (.step, .stp),
// IGES (.iges, .igs) or BREP (.brep) file at path, told by its suffix. Throws CadError for a file
// that cannot be read, a face that does not exist, and a surface with a pole or crease (du x dv
// vanishing) on the parameter rectangle.
CadFace ReadFace(const std::string& path, int index);

// One coordinate (0, 1, 2 for X, Y, Z) of a surface as a function of (u, v) with every partial
// derivative up to order three, from the surface's own D0 to D3.
class SurfaceCoordinate final : public OutputFunction {
 public:
  SurfaceCoordinate(Handle(Geom_Surface) surface, int coordinate)
      : surface_(std::move(surface)), coordinate_(coordinate) {}

 private:
  double At(double u, double v, Derivative output) const override;

  Handle(Geom_Surface) surface_;
  int coordinate_;
};

// The three coordinates of a surface.
struct SurfaceCoordinates {
  explicit SurfaceCoordinates(const Handle(Geom_Surface) & surface) : x(surface, 0), y(surface, 1), z(surface, 2) {}
  SurfaceCoordinate x, y, z;
};

}  // namespace cf::cad
