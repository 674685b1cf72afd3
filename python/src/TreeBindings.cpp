// What compactfunction.Function tells of its tree: the report of `compactfn info`, the nodes as a
// NumPy array and the dump of three functions.
#include "TreeBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "Errors.h"
#include "InfoReport.h"
#include "LUMCompactDump.h"
#include "LUMCompactFunctionImpNode.h"
#include "LUMKEPOutput.h"
#include "TreeSummary.h"
#include "UsageError.h"
#include "cf/Function.h"
#include "cf/Nodes.h"

namespace py = pybind11;

namespace {

// Of the stored form, as `compactfn info` describes the file f.save writes.
py::object Info(const cf::Function& f) {
  try {
    // The round trip through the bit format makes the report describe what a reader of the stored
    // bytes gets, not the tree in memory.
    const cf::Function stored = Unwrapped(cf::from_bytes(Unwrapped(f.to_bytes(cf::Format::bits))));
    // The report is made as JSON text and parsed by Python's own json module, which gives plain
    // dicts, lists and numbers with no conversion code here.
    return py::module_::import("json").attr("loads")(JsonText(*FunctionInfoJson(stored)));
  } catch (const DataError& error) {
    throw py::value_error(error.what());
  }
}

// Every node as one record of a NumPy structured array, its fields in the order of nodeFields.
constexpr std::array<const char*, 10> nodeFields = {"slot", "level", "x",       "y",       "hx",
                                                    "hy",   "value", "x_slope", "y_slope", "twist"};

py::array Nodes(const cf::Function& f) {
  // One list per field, because the array is filled field by field below and its length is known
  // only once the walk has ended.
  std::vector<py::list> columns(nodeFields.size());
  cf::visit_nodes(f.root(), [&columns](const cf::PlacedNode& placed) {
    // The first index is the order in y and the second the order in x: c[0][1] is the x slope and
    // c[1][0] the y slope. Swapping them would exchange the slopes without any error.
    const double(&c)[2][2] = placed.node._Coefficients;
    // These stand in the order of nodeFields, because the loop below matches values to columns by
    // position alone.
    const py::object values[] = {py::str(TreeSummary::slotNames[placed.slot]),
                                 py::int_(placed.level),
                                 py::float_(placed.x),
                                 py::float_(placed.y),
                                 py::float_(placed.hx),
                                 py::float_(placed.hy),
                                 py::float_(c[0][0]),
                                 py::float_(c[0][1]),
                                 py::float_(c[1][0]),
                                 py::float_(c[1][1])};
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k].append(values[k]);
  });
  py::list dtype;
  for (std::size_t k = 0; k < nodeFields.size(); ++k) {
    // U9 fits the longest slot names, such as SouthWest with its nine characters; NumPy would cut
    // a longer one short silently. Level is a 32-bit integer and the remaining fields are doubles.
    dtype.append(py::make_tuple(nodeFields[k], k == 0 ? "U9" : k == 1 ? "i4" : "f8"));
  }
  // Each node appends to every column, so the length of the first is the number of nodes.
  py::array nodes = py::module_::import("numpy").attr("zeros")(columns[0].size(), dtype);
  for (std::size_t k = 0; k < nodeFields.size(); ++k) nodes[py::str(nodeFields[k])] = columns[k];
  return nodes;
}

std::string Dump(const cf::Function& fx, const cf::Function& fy, const cf::Function& fz) {
  LUMKEPOutput output;
  // The dump only reads the roots; its interface takes them as modifiable pointers.
  auto root = [](const cf::Function& f) { return const_cast<LUMCompactFunctionImp*>(&f.root()); };
  // The dump works on the functions' own trees through pointers, so the three functions must stay
  // alive until Run has returned.
  LUMCompactDump dump(root(fx), root(fy), root(fz), output);
  // Run has to come before Text, which hands out what the dump wrote to output.
  dump.Run();
  return output.Text();
}

}  // namespace

void bind_tree(py::module_& m) {
  // Borrows the class registered earlier, so that info and nodes join its existing methods.
  auto function = py::reinterpret_borrow<py::class_<cf::Function>>(m.attr("Function"));
  function
      .def("info", &Info,
           R"(The report `compactfn info --json` gives of a stored function, without the keys of its file:
rectangle, quantum, nodes (per root slot and total), depth (deepest level per refinement slot) and
encodings (the size in each format).)")
      .def("nodes", &Nodes, R"(Every node of the tree as a NumPy structured array, slot by slot, each tree depth first.

Fields: slot (the root slot it hangs from: SouthWest, SouthEast, NorthWest, NorthEast, West, East,
South, North, Center), level (1 for the slot's own node), x and y (its position), hx and hy (its
half-extents), and its four coefficients value, x_slope, y_slope and twist (the slopes scaled by hx
and hy, the twist by hx * hy).)");
  m.def("dump", &Dump, py::arg("fx"), py::arg("fy"), py::arg("fz"),
        R"(The dump text of three functions giving the X, Y and Z coordinates of a surface over one
parameter square, as `compactfn dump` prints it.)");
}
