// Storage of compactfunction.Function: files and bytes in either format.
#include "StorageBindings.h"

#include <pybind11/stl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"
#include "FormatNames.h"
#include "cf/Function.h"

namespace py = pybind11;

namespace {

// An unknown name throws ValueError here, before the callers have produced any bytes or touched a
// file.
cf::Format FormatOf(const std::string& name) {
  if (const std::optional<cf::Format> format = FormatNamed(name)) return *format;
  throw py::value_error("format must be bits or compact, not \"" + name + "\"");
}

py::bytes ToBytes(const cf::Function& f, const std::string& format) {
  const std::vector<unsigned char> bytes = Unwrapped(f.to_bytes(FormatOf(format)));
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

cf::Function FromBytes(const py::buffer& data) {
  const py::buffer_info buffer = data.request();
  // The reader gets a bare pointer and a length, so one-dimensional data must step by exactly one
  // item: memoryview(b)[::2] over bytes has stride 2 with item size 1 and is refused.
  if (buffer.ndim > 1 || (buffer.ndim == 1 && buffer.strides[0] != buffer.itemsize)) {
    throw py::type_error("from_bytes needs contiguous bytes");
  }
  // buffer.size counts items, so an array of 4 doubles is handed over as 4 * 8 = 32 bytes.
  return Unwrapped(cf::from_bytes(static_cast<const unsigned char*>(buffer.ptr),
                                  static_cast<std::size_t>(buffer.size * buffer.itemsize)));
}

void Save(const cf::Function& f, const py::object& path, const std::string& format) {
  // The path and the format are converted while the GIL is still held, since both steps may raise
  // Python errors; only the writing runs without it.
  const std::string target = PathOf(path);
  const cf::Format chosen = FormatOf(format);
  cf::Result<void> saved = [&] {
    py::gil_scoped_release released;
    return f.save(target, chosen);
  }();
  Unwrapped(saved, target);
}

cf::Function Load(const py::object& path) {
  const std::string source = PathOf(path);
  cf::Result<cf::Function> loaded = [&] {
    py::gil_scoped_release released;
    return cf::load(source);
  }();
  // The lambda has ended and the GIL is held again, as raising a Python exception from a failed
  // result requires.
  return Unwrapped(std::move(loaded), source);
}

}  // namespace

void bind_storage(py::module_& m) {
  // Takes hold of the class already registered, so that def adds methods to it instead of
  // registering a second one.
  auto function = py::reinterpret_borrow<py::class_<cf::Function>>(m.attr("Function"));
  function
      .def("save", &Save, py::arg("path"), py::arg("format") = "bits",
           R"(Writes the function to the file at path in the bit format ("bits", tag "CFBS") or the compact
format ("compact", tag "LUMMSTRM"). The file is replaced only once complete. Raises OSError for the
file system and for a destination that is not a regular file, ValueError for a function that has no
stored form.)")
      .def("to_bytes", &ToBytes, py::arg("format") = "bits", "The bytes save writes, as bytes.");
  m.def("load", &Load, py::arg("path"),
        R"(Reads the function stored at path in either format; the file's tag tells which. Raises OSError
for the file system and FormatError for data no reader accepts.)");
  m.def("from_bytes", &FromBytes, py::arg("data"),
        "Reads a function from bytes in either format, as to_bytes gives them; raises FormatError for data no "
        "reader accepts.");
}
