// compactfunction.Surface: cf::Surface for Python, points and derivatives as NumPy arrays.
#include "SurfaceBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Errors.h"
#include "ExpressionError.h"
#include "ExpressionFunction.h"
#include "PointArrays.h"
#include "SymbolicDerivatives.h"
#include "Warnings.h"
#include "cf/Surface.h"

namespace py = pybind11;

namespace {

// A surface that misses its tolerance warns with the module's ToleranceWarning and is returned all the same.
cf::Surface Checked(cf::Surface s) {
  if (!s.check().within_tolerance) {
    // The empty last field is the cause, so the message ends after the tolerance. If a warning
    // filter turns the warning into an error, this call throws and no surface is returned.
    WarnToleranceMissed({"the 3-D distance measured on the check grid", s.check().max_distance, "u, v", s.check().u,
                         s.check().v, s.tolerance(), ""});
  }
  return s;
}

cf::Surface FromExpressions(const std::string& x, const std::string& y, const std::string& z,
                            const std::array<double, 4>& rect, double tolerance) {
  try {
    const cf::ExpressionFunction fx(cf::DeriveAll(x)), fy(cf::DeriveAll(y)), fz(cf::DeriveAll(z));
    // The lambda bounds the time without the GIL: other Python threads can run during the
    // approximation, and the lock is back before Checked, which may issue a Python warning.
    cf::Result<cf::Surface> s = [&] {
      py::gil_scoped_release released;
      return cf::approximate_surface(fx, fy, fz, {rect[0], rect[1], rect[2], rect[3]}, tolerance);
    }();
    return Checked(Unwrapped(std::move(s)));
  } catch (const cf::ExpressionError& error) {
    // An ExpressionError from any of the three expressions reaches Python as a ValueError with the
    // same text.
    throw py::value_error(error.what());
  }
}

using Array = PointArrays::Array;

// An array of the shape of shapeOf with a last axis of 3.
Array Vectors(const py::array& shapeOf) {
  // A shape of (4, 5) becomes (4, 5, 3), and a zero-dimensional one becomes (3), a single vector.
  std::vector<py::ssize_t> shape(shapeOf.shape(), shapeOf.shape() + shapeOf.ndim());
  shape.push_back(3);
  return Array(shape);
}

// Computes positions only and has them written straight into the memory of the returned array,
// without a buffer in between.
py::array Points(const cf::Surface& s, const py::handle& u, const py::handle& v, std::optional<long> threads) {
  const PointArrays points(u, v);
  // This array serves only for its shape. Like the output, it is made before the GIL is released,
  // since creating Python objects needs the lock.
  const Array shapeOf = points.NewResult();
  Array out = Vectors(shapeOf);
  {
    py::gil_scoped_release released;
    // The array's memory is handed over as Point3 records, which works only if each is three
    // doubles without padding, so that record i starts at element 3 * i.
    static_assert(sizeof(cf::Point3) == 3 * sizeof(double), "Point3 is three doubles");
    s.evaluate_points(points.X(), points.Y(), points.Size(), reinterpret_cast<cf::Point3*>(out.mutable_data()),
                      ThreadCount(threads));
  }
  return out;
}

// Evaluates every point once, with all its derivatives, into a plain vector of records, then
// splits the records into one array per dict key. The work without the GIL touches no output
// array; those are created and filled after the lock is back.
py::dict EvaluateSurface(const cf::Surface& s, const py::handle& u, const py::handle& v, std::optional<long> threads) {
  const PointArrays points(u, v);
  std::vector<cf::SurfacePoint> results(points.Size());
  {
    py::gil_scoped_release released;
    s.evaluate_points(points.X(), points.Y(), points.Size(), results.data(), ThreadCount(threads));
  }
  const Array shapeOf = points.NewResult();
  // Pairs each dict key with the member it is read from, so that one loop fills all the vector
  // arrays. A further vector field needs an entry here and the array size raised.
  static constexpr std::array<std::pair<const char*, cf::Point3 cf::SurfacePoint::*>, 7> vectors = {
      {{"point", &cf::SurfacePoint::point},
       {"du", &cf::SurfacePoint::du},
       {"dv", &cf::SurfacePoint::dv},
       {"duu", &cf::SurfacePoint::duu},
       {"duv", &cf::SurfacePoint::duv},
       {"dvv", &cf::SurfacePoint::dvv},
       {"normal", &cf::SurfacePoint::normal}}};
  py::dict out;
  for (const auto& [name, member] : vectors) {
    Array a = Vectors(shapeOf);
    double* data = a.mutable_data();
    for (std::size_t i = 0; i < results.size(); ++i) {
      const cf::Point3& p = results[i].*member;
      // Point i fills three elements from 3 * i on: point 2 goes to elements 6, 7 and 8.
      data[3 * i] = p.x, data[3 * i + 1] = p.y, data[3 * i + 2] = p.z;
    }
    out[name] = a;
  }
  // The curvatures are single numbers, so their arrays keep the shape of the points, without the
  // last axis of 3.
  for (const auto& [name, member] : {std::pair{"k1", &cf::SurfacePoint::k1}, std::pair{"k2", &cf::SurfacePoint::k2}}) {
    Array a = points.NewResult();
    for (std::size_t i = 0; i < results.size(); ++i) a.mutable_data()[i] = results[i].*member;
    out[name] = points.Returned(a);
  }
  return out;
}

// Serves both to_bytes and pickling, so a pickle holds the same bytes as the method gives.
py::bytes ToBytes(const cf::Surface& s) {
  const std::vector<unsigned char> bytes = Unwrapped(s.to_bytes());
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Unpickling comes through here too, so a damaged pickle fails in the same way as damaged bytes
// given to from_bytes.
cf::Surface FromBytes(const py::bytes& data) {
  const std::string bytes = data;
  return Unwrapped(cf::surface_from_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace

void bind_surface(py::module_& m) {
  py::class_<cf::Surface>(m, "Surface", R"(A parametric surface (X, Y, Z)(u, v): three compact functions over one
(u, v) rectangle, approximated together to a bound on the 3-D distance from their source.

Surface(x, y, z, rect, tol) approximates three expressions in the parameters x and y (u and v) over
rect = (umin, umax, vmin, vmax): each coordinate to tol / sqrt(3), checked in distance on a 301 x 301
grid and approximated again, tighter, while the distance exceeds tol (up to four times). A surface
that still misses tol warns (ToleranceWarning) and says so in check. Immutable; pickles exactly.)")
      .def(py::init(&FromExpressions), py::arg("x"), py::arg("y"), py::arg("z"), py::arg("rect"), py::arg("tol"))
      .def("__call__", &Points, py::arg("u"), py::arg("v"), py::kw_only(), py::arg("threads") = py::none(),
           "The points at (u, v), broadcast as NumPy does: an array of their shape with a last axis of 3.")
      .def("evaluate", &EvaluateSurface, py::arg("u"), py::arg("v"), py::kw_only(), py::arg("threads") = py::none(),
           "A dict of point, du, dv, duu, duv, dvv and normal (arrays with a last axis of 3) and the principal "
           "curvatures k1 >= k2 along the normal; NaN normal and curvatures at a pole.")
      .def_property_readonly("x", &cf::Surface::x)
      .def_property_readonly("y", &cf::Surface::y)
      .def_property_readonly("z", &cf::Surface::z)
      .def_property_readonly("rect",
                             [](const cf::Surface& s) {
                               // The rectangle's x and y ranges are those of u and v, given in the
                               // order the constructor takes them: (umin, umax, vmin, vmax).
                               const cf::Rect r = s.rect();
                               return py::make_tuple(r.xmin, r.xmax, r.ymin, r.ymax);
                             })
      .def_property_readonly("tolerance", &cf::Surface::tolerance)
      .def_property_readonly(
          "check",
          [](const cf::Surface& s) {
            // Built anew at each access, so changing the returned dict leaves the surface as it
            // is.
            py::dict d;
            d["max_distance"] = s.check().max_distance;
            d["u"] = s.check().u;
            d["v"] = s.check().v;
            d["within_tolerance"] = s.check().within_tolerance;
            return d;
          },
          "The distance check: max_distance, where (u, v), and within_tolerance.")
      .def_property_readonly("node_count", &cf::Surface::node_count)
      .def(
          "dump",
          [](const cf::Surface& s) {
            std::ostringstream out;
            s.dump(out);
            return out.str();
          },
          "The text of compactfn dump of the three coordinates.")
      .def("to_bytes", &ToBytes, "The surface file's bytes.")
      .def(
          "save",
          [](const cf::Surface& s, const py::object& path) {
            const std::string p = PathOf(path);
            const cf::Result<void> saved = s.save(p);
            if (!saved) RaiseFailure(saved.error(), saved.message(), p);
          },
          py::arg("path"), "Writes the surface file, replacing the file only once complete.")
      .def_static(
          "load",
          [](const py::object& path) {
            const std::string p = PathOf(path);
            return Unwrapped(cf::load_surface(p), p);
          },
          py::arg("path"), "Reads a surface file; FormatError for damaged data, OSError for the file system.")
      .def_static("from_bytes", &FromBytes, py::arg("data"))
      .def(py::pickle([](const cf::Surface& s) { return ToBytes(s); },
                      [](const py::bytes& data) { return FromBytes(data); }));
}
