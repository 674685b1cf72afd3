// The Python module compactfunction: approximation from expressions or Python callables, NumPy
// evaluation on all cores, box estimates, storage, pickling, the tree as an array and the dump. Each
// part binds itself from its own file.
#include <pybind11/pybind11.h>

#include "CompiledBindings.h"
#include "Errors.h"
#include "FunctionBindings.h"
#include "MosaicBindings.h"
#include "Pickles.h"
#include "PlotBindings.h"
#include "StorageBindings.h"
#include "SurfaceBindings.h"
#include "TreeBindings.h"
#include "Warnings.h"

namespace py = pybind11;

void bind_approximate(py::module_& m);
void bind_grid(py::module_& m);

PYBIND11_MODULE(compactfunction, m) {
  m.doc() = R"(Compact functions: adaptive sums of bicubic Hermite terms approximating f(x, y) on a
rectangle to a tolerance, evaluated with NumPy on all cores.)";

  bind_errors(m);
  bind_warnings(m);
  bind_function(m);
  bind_storage(m);
  bind_tree(m);
  bind_pickles(m);
  bind_approximate(m);
  bind_compiled(m);
  bind_grid(m);
  bind_plot(m);
  bind_surface(m);
  bind_mosaic(m);
}
