/*
 * Translates library and system failures into the exceptions Python expects, and turns path
 * arguments into strings. RaiseFailure sorts an error code by kind; the Unwrapped helpers call it
 * for failed results. bind_errors has to run before a FormatError can reach Python under its own
 * type.
 */
#include "Errors.h"

#include <cerrno>
#include <new>

namespace py = pybind11;

namespace {

// The failures of data that no reader accepts: a damaged or foreign function or surface.
constexpr cf::errc formatFailures[] = {cf::errc::not_a_surface,       cf::errc::bad_surface,   cf::errc::unknown_format,
                                       cf::errc::unsupported_version, cf::errc::bad_container, cf::errc::truncated,
                                       cf::errc::trailing_data,       cf::errc::bad_domain,    cf::errc::tree_too_deep,
                                       cf::errc::corrupt_data,        cf::errc::needs_previous};

// A code missing from the table falls through to a plain ValueError in RaiseFailure.
bool IsFormatFailure(const std::error_code& error) {
  for (cf::errc code : formatFailures) {
    if (error == code) return true;
  }
  return false;
}

[[noreturn]] void RaiseOSError(const py::object& code, const std::string& message, const std::string& path) {
  const py::object type = py::module_::import("builtins").attr("OSError");
  // Calling OSError with an errno yields the matching subclass, for instance FileNotFoundError for
  // ENOENT, so the type raised below is read from the instance.
  const py::object failure = path.empty() ? type(code, message) : type(code, message, path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(failure.ptr())), failure.ptr());
  throw py::error_already_set();
}

}  // namespace

void bind_errors(py::module_& m) {
  py::register_exception<FormatError>(m, "FormatError", PyExc_ValueError).doc() =
      "Stored data that no reader accepts: damaged, truncated or of another kind. A ValueError.";
}

void RaiseFailure(const std::error_code& error, const std::string& line, const std::string& path) {
  // Codes of these categories carry the system's own number, which is passed on as errno.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    RaiseOSError(py::int_(error.value()), line, path);
  }
  if (error == cf::errc::not_regular_file) {
    // A folder is what the system itself would refuse with EISDIR; devices, FIFOs and sockets have no errno.
    const bool folder = py::module_::import("os").attr("path").attr("isdir")(path).cast<bool>();
    RaiseOSError(folder ? py::object(py::int_(EISDIR)) : py::object(py::none()), line, path);
  }
  // OSError receives the path as an argument of its own; the other exceptions need it in the text.
  const std::string message = path.empty() ? line : path + ": " + line;
  if (IsFormatFailure(error)) throw FormatError(message);
  if (error == cf::errc::out_of_memory) throw std::bad_alloc();
  throw py::value_error(message);
}

std::string PathOf(const py::object& path) {
  // fspath raises TypeError for an object that is not a path.
  const std::string text = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return text;
}
