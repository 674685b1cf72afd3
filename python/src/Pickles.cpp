// A Function pickles as a call of the module's _from_exact_bytes on its exact form (every
// coefficient as the double it is), so that a copy in another process evaluates bit for bit as the
// original; that call is the only way a pickle makes a Function. The type itself refuses to make one:
// no object can exist without its function, and none has a __setstate__ to be filled again.
#include "Pickles.h"

#include <pybind11/eval.h>

#include <string>
#include <string_view>
#include <vector>

#include "cf/Function.h"

namespace py = pybind11;

namespace {

constexpr char refusedCreation[] =
    "compactfunction.Function cannot be created directly: approximate, load, from_bytes or unpickling make one";

py::bytes BytesOf(const std::vector<unsigned char>& bytes) {
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Raises the refusal of an exact form as the module's FormatError, a lack of memory as MemoryError.
[[noreturn]] void RaiseFailure(const py::module_& module, const std::error_code& error) {
  if (error == cf::errc::out_of_memory) throw std::bad_alloc();
  PyErr_SetString(module.attr("FormatError").ptr(), error.message().c_str());
  throw py::error_already_set();
}

py::tuple Reduced(const py::module_& module, const cf::Function& f) {
  const cf::Result<std::vector<unsigned char>> bytes = f.to_exact_bytes();
  if (!bytes) RaiseFailure(module, bytes.error());
  return py::make_tuple(module.attr("_from_exact_bytes"), py::make_tuple(BytesOf(*bytes)));
}

cf::Function FromExactBytes(const py::module_& module, const py::bytes& data) {
  const std::string_view bytes = data;
  cf::Result<cf::Function> read =
      cf::from_exact_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!read) RaiseFailure(module, read.error());
  return std::move(*read);
}

// The module's _from_exact_bytes: a Python function, since pickle names a callable by its module and
// name, and a function of pybind11 has no module of its own to be named by.
void DefineExactReader(py::module_& module) {
  py::dict scope;
  scope["read"] =
      py::cpp_function([module](const py::bytes& data) { return FromExactBytes(module, data); }, py::arg("data"));
  py::exec(R"(
def _from_exact_bytes(data):
    """The function of an exact form, as pickles of a Function call it; FormatError for data it refuses."""
    return read(data)
)",
           scope);
  py::object reader = scope["_from_exact_bytes"];
  reader.attr("__module__") = module.attr("__name__");
  module.attr("_from_exact_bytes") = reader;
}

}  // namespace

// T(), T.__new__(T) and the other ways to a type's allocation (object.__new__, the NEWOBJ of a pickle
// stream) would give an object holding nothing. The module's own functions make their objects without
// the type's __new__.
void seal_construction(const py::handle& type, const char* refusal) {
  auto* object = reinterpret_cast<PyTypeObject*>(type.ptr());
  // tp_new is a plain function pointer, so the refusal it raises is the one common text.
  object->tp_new = [](PyTypeObject* refused, PyObject*, PyObject*) -> PyObject* {
    PyErr_Format(PyExc_TypeError, "%s cannot be created directly", refused->tp_name);
    return nullptr;
  };
  // T.__new__, looked up in the type's dict rather than through tp_new, says the type's own text.
  const std::string text = refusal;
  const py::cpp_function refuse([text](const py::args&) -> py::object { throw py::type_error(text); });
  if (PyDict_SetItemString(object->tp_dict, "__new__", py::staticmethod(refuse).ptr()) != 0) {
    throw py::error_already_set();
  }
  PyType_Modified(object);
}

void bind_pickles(py::module_& module) {
  auto function = py::reinterpret_borrow<py::class_<cf::Function>>(module.attr("Function"));
  function
      .def(
          "__reduce__", [module](const cf::Function& f) { return Reduced(module, f); },
          "Pickles the function exactly: its copy evaluates bit for bit as it does.")
      .def(
          "__copy__", [](const cf::Function& f) { return f; }, "The same immutable function.")
      .def(
          "__deepcopy__", [](const cf::Function& f, const py::dict&) { return f; }, py::arg("memo"),
          "The same immutable function.");
  seal_construction(function, refusedCreation);
  DefineExactReader(module);
}
