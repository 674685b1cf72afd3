// compactfunction.Mosaic: rasters and arrays cut into tiles, built on threads or on a Dask cluster,
// and evaluated by tile; Dask arrays evaluated block by block.
#include "MosaicBindings.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "CompactFileIO.h"
#include "Errors.h"
#include "OutsidePolicy.h"
#include "PointArrays.h"
#include "Warnings.h"
#include "cf/Mosaic.h"
#include "cf/Raster.h"

namespace py = pybind11;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A mosaic with the index it was read from: pickles name the files, which stay where they are.
struct LoadedMosaic {
  cf::Mosaic mosaic;
  std::string index_path;  // absolute
  // The index's bytes exactly as read. They travel in a pickle and are compared when it is opened,
  // so they must stay those of the file from which the mosaic was made.
  std::string index_text;
};

std::vector<double> Doubles(const py::handle& values) {
  // ensure returns an empty handle and clears Python's own error when the conversion fails, so the
  // null test has to come first. Values that are not numbers and arrays of the wrong dimension
  // then share one message.
  const DoubleArray array = DoubleArray::ensure(values);
  if (!array || array.ndim() != 1) throw py::value_error("an axis must be a one-dimensional array of numbers");
  return {array.data(), array.data() + array.size()};
}

// The plan as the tasks carry it: (tol, x, y, tile_rows, tile_columns), cut the same way everywhere.
cf::MosaicPlan PlanOf(const py::tuple& plan) {
  if (plan.size() != 5) throw py::value_error("a mosaic plan is (tol, x, y, tile_rows, tile_columns)");
  // The tuple holds tol first, while plan_mosaic takes it after the two axes, hence the indices 1,
  // 2, 0, 3, 4. Anything that changes the tuple must change the Python part that builds it as
  // well.
  return Unwrapped(cf::plan_mosaic(Doubles(plan[1]), Doubles(plan[2]), plan[0].cast<double>(),
                                   plan[3].cast<std::size_t>(), plan[4].cast<std::size_t>()));
}

// Kept out of the plan tuple, so PlanOf does not set it: Finish and BuildLocally, which deal with
// the whole mosaic, add it to their plan afterwards. The cast fails for a sequence that does not
// have exactly six numbers.
std::optional<std::array<double, 6>> GeotransformOf(const py::object& geotransform) {
  if (geotransform.is_none()) return std::nullopt;
  return geotransform.cast<std::array<double, 6>>();
}

// Shared by both ways of building, so that a tile is fitted under the same rules on a cluster as
// here. The Python part passes NaN for noData when there is none, and the number of threads is
// left to the callers.
cf::GridOptions GridOptionsOf(bool validOnly, double noData) {
  cf::GridOptions options;
  options.valid_points_only = validOnly;
  options.no_data = noData;
  return options;
}

py::list Windows(const py::tuple& plan) {
  const cf::MosaicPlan p = PlanOf(plan);
  py::list windows;
  for (std::size_t k = 0; k < p.tile_count(); ++k) {
    const cf::TileWindow w = p.window(k);
    // Positions 0 and 1 are the tile's place in the mosaic, 2 and 3 its first sample's row and
    // column, 4 and 5 its size in samples. The Python part unpacks them by position, and since the
    // list runs in order of k, it uses the list index as the tile's number.
    windows.append(py::make_tuple(w.row, w.column, w.first_row, w.first_column, w.rows, w.columns));
  }
  return windows;
}

// (x, y, no_data, geotransform) of a raster's band; ValueError for one GDAL cannot read as a grid.
py::tuple RasterAxes(const std::string& path, int band) {
  try {
    const cf::RasterGrid raster = cf::RasterGrid::open(path, band);
    py::object geotransform = py::none();
    // The geotransform is optional in the raster and stays None here when it is absent. The axes
    // below are copied into new NumPy arrays, so they remain valid after the raster is closed at
    // the end of this block.
    if (raster.geotransform()) geotransform = py::cast(*raster.geotransform());
    return py::make_tuple(py::array_t<double>(raster.xs().size(), raster.xs().data()),
                          py::array_t<double>(raster.ys().size(), raster.ys().data()), raster.no_data(), geotransform);
  } catch (const cf::RasterError& failure) {
    throw py::value_error(failure.what());
  }
}

// A window reader over a source: ("raster", path, band) read from the file by windows, or a 2-D
// float64 array of the whole grid (C order, rows of y ascending).
cf::WindowReader ReaderOf(const py::object& source) {
  if (py::isinstance<py::tuple>(source)) {
    const py::tuple raster = source;
    const std::string path = raster[1].cast<std::string>();
    const int band = raster[2].cast<int>();
    try {
      // The lambda owns the opened raster through a shared pointer, so copies of the reader use
      // one raster and keep it alive. The catch below covers opening only: an error in reading a
      // window comes later, out of the call to the reader, and is caught in BuildTile.
      auto grid = std::make_shared<const cf::RasterGrid>(cf::RasterGrid::open(path, band));
      // The raster's read takes column before row and width before height, the reverse of the
      // order in TileWindow. All four are counts, so the compiler would not notice a swap.
      return [grid](const cf::TileWindow& w) { return grid->read(w.first_column, w.first_row, w.columns, w.rows); };
    } catch (const cf::RasterError& failure) {
      throw py::value_error(failure.what());
    }
  }
  const DoubleArray z = DoubleArray::ensure(source);
  if (!z || z.ndim() != 2) throw py::value_error("z must be a two-dimensional array");
  // The number of values in a full row of the grid, needed to step from one row of a window to the
  // next. It is taken now, so that the reader needs no more than the data pointer later.
  const std::size_t width = static_cast<std::size_t>(z.shape(1));
  // The array stays referenced by the reader, which reads it without the GIL.
  return [z, width](const cf::TileWindow& w) {
    std::vector<double> values;
    values.reserve(w.rows * w.columns);
    for (std::size_t j = w.first_row; j < w.first_row + w.rows; ++j) {
      // Finds the window's part of row j in the flat array. With a width of 5 and a window
      // starting at row 2, column 1, with 3 columns, the first pass starts at 2 * 5 + 1 = 11 and
      // copies the values 11 to 13; the next starts at 16.
      const double* row = z.data() + j * width + w.first_column;
      values.insert(values.end(), row, row + w.columns);
    }
    return values;
  };
}

// Plain Python values, so that a report can travel from a worker back to the client. TileOf reads
// the tuple again by position, so the order and number of the items must be the same in both.
py::tuple TileTuple(const cf::TileReport& r) {
  return py::make_tuple(r.max_error, r.max_error_x, r.max_error_y, r.within_tolerance, r.nodes, r.stored_bytes);
}

// The inverse of TileTuple, used by Finish on the reports that the tiles' tasks returned. The
// braces fill TileReport in the order in which its fields are declared.
cf::TileReport TileOf(const py::handle& report) {
  const py::tuple t = py::reinterpret_borrow<py::tuple>(report);
  return {t[0].cast<double>(), t[1].cast<double>(),      t[2].cast<double>(),
          t[3].cast<bool>(),   t[4].cast<std::size_t>(), t[5].cast<std::size_t>()};
}

// One tile built where this runs (a Dask worker, or here) from its window of the source: the
// window's samples for an array source, read from the file for a raster. Returns its report as a tuple.
py::tuple BuildTile(const py::tuple& plan, std::size_t k, const py::object& source, const std::string& folder,
                    bool validOnly, double noData) {
  // The plan is worked out again from the tuple wherever a tile is built. Because that gives the
  // same cuts each time, the number k alone is enough to name a tile and its window.
  const cf::MosaicPlan p = PlanOf(plan);
  if (k >= p.tile_count()) throw py::value_error("no tile " + std::to_string(k) + " in the plan");
  const cf::TileWindow w = p.window(k);
  std::vector<double> values;
  if (py::isinstance<py::tuple>(source)) {
    const cf::WindowReader read = ReaderOf(source);
    try {
      // The release sits inside the try block on purpose. When read throws, leaving the block
      // takes the GIL back before the handler runs, and only then is the error turned into a
      // Python one.
      py::gil_scoped_release released;
      values = read(w);
    } catch (const cf::RasterError& failure) {
      throw py::value_error(failure.what());
    }
  } else {
    // For an array the source is the tile's own window, already cut out by the Python part, and
    // not the whole grid that ReaderOf expects. Its shape must match the window of tile k, or
    // samples would be fitted at the wrong points.
    const DoubleArray window = DoubleArray::ensure(source);
    if (!window || window.ndim() != 2 || static_cast<std::size_t>(window.shape(0)) != w.rows ||
        static_cast<std::size_t>(window.shape(1)) != w.columns)
      throw py::value_error("the window of tile " + std::to_string(k) + " must have the shape (" +
                            std::to_string(w.rows) + ", " + std::to_string(w.columns) + ")");
    // The samples are copied into a C++ vector, so the fit below can run without the GIL and
    // without regard to what happens to the array.
    values.assign(window.data(), window.data() + window.size());
  }
  cf::Result<cf::TileReport> built = [&] {
    py::gil_scoped_release released;
    cf::GridOptions options = GridOptionsOf(validOnly, noData);
    // One thread per tile: on a cluster the work is spread by running many such tasks side by
    // side, and a tile that started more threads would compete with its neighbours.
    options.threads = 1;
    return cf::build_tile(p, k, values, folder, options);
  }();
  return TileTuple(Unwrapped(std::move(built), folder + "/" + p.tile_file(k)));
}

LoadedMosaic LoadMosaic(const std::string& path) {
  // Made absolute at once, because the path is stored in pickles and shown as index_path, and must
  // still name the same file after the working directory has changed.
  const std::string absolute = py::module_::import("os").attr("path").attr("abspath")(path).cast<std::string>();
  std::vector<unsigned char> bytes;
  // Reads at most 16 << 20 = 16,777,216 bytes, which limits the index alone, as the tiles are in
  // files of their own. A failure is reported with the path as the caller wrote it, not the
  // absolute one.
  const std::error_code failure = cf::read_file(absolute, std::size_t{16} << 20, bytes);
  if (failure) RaiseFailure(failure, failure.message(), path);
  // Keeps the final slash: /data/m/index.cfm gives /data/m/. The tiles are looked for in this
  // folder, so a mosaic can be moved as long as its files stay together.
  const std::string folder = absolute.substr(0, absolute.rfind('/') + 1);
  cf::Result<cf::Mosaic> read = [&] {
    py::gil_scoped_release released;
    return cf::read_mosaic(bytes.data(), bytes.size(), folder);
  }();
  // The mosaic, the path and the text come from one reading of the file, so the text kept for
  // pickles is the very one the mosaic was read from.
  return {Unwrapped(std::move(read), path), absolute, std::string(bytes.begin(), bytes.end())};
}

void WarnIfMissed(const cf::MosaicPlan& plan, const cf::MosaicReport& r) {
  if (r.within_tolerance) return;
  // worst_tile is a tile's number in the plan, so the plan passed here must be the one the report
  // was made with; its window gives the row and column named in the warning.
  const cf::TileWindow worst = plan.window(r.worst_tile);
  WarnToleranceMissed(
      {"the mosaic's largest error at the samples, as stored", r.max_error, "x, y", r.max_error_x, r.max_error_y,
       plan.tolerance,
       "in tile (" + std::to_string(worst.row) + ", " + std::to_string(worst.column) + "), " +
           std::to_string(r.tiles_missed) + " of " + std::to_string(plan.tile_count()) + " tiles above it"},
      2);  // called from Mosaic.build's Python part
}

py::dict ReportDict(const cf::MosaicPlan& plan, const cf::MosaicReport& r) {
  std::size_t nodes = 0;
  // The total number of nodes is added up here from the tiles, whereas the other figures are taken
  // from the mosaic's report as they stand. The tiles must therefore be filled in before this is
  // called.
  for (const cf::TileReport& t : r.tiles) nodes += t.nodes;
  py::dict d;
  d["max_error"] = r.max_error;
  d["within_tolerance"] = r.within_tolerance;
  d["tiles"] = py::make_tuple(plan.tile_rows(), plan.tile_columns());
  d["nodes"] = nodes;
  d["stored_bytes"] = r.stored_bytes;
  py::dict jump;
  jump["at_samples"] = r.border_jump.at_samples;
  jump["between_samples"] = r.border_jump.between_samples;
  d["border_jump"] = jump;
  return d;
}

// Finish and BuildLocally both take the index's place from here, so the file they read back is the
// one named in any error about writing it.
std::string IndexPath(const std::string& folder) { return folder + "/" + cf::kMosaicIndexName; }

// Once every tile is in place: the index written, the mosaic read back, its report.
py::tuple Finish(const py::tuple& plan, const py::object& geotransform, const py::list& reports,
                 const std::string& folder) {
  cf::MosaicPlan p = PlanOf(plan);
  p.geotransform = GeotransformOf(geotransform);
  cf::MosaicReport report;
  report.within_tolerance = true;
  // The Python part collects the reports in the order of the windows and calls this only when no
  // tile failed, so the report at position k belongs to tile k. summarise_tiles and the index rely
  // on the list being complete.
  for (const py::handle& tile : reports) report.tiles.push_back(TileOf(tile));
  cf::summarise_tiles(report);
  // The index is written last, after all tiles are in the folder, so a build that fails earlier
  // leaves no new index that names missing tiles.
  const cf::Result<void> written = cf::write_mosaic_index(p, report.tiles, folder);
  if (!written) RaiseFailure(written.error(), written.message(), IndexPath(folder));
  // Reads the mosaic back from the files rather than putting it together in memory. That also
  // supplies the index text that pickles need, and the jump at the borders is then measured on the
  // functions as stored.
  LoadedMosaic loaded = LoadMosaic(IndexPath(folder));
  report.border_jump = cf::border_jump(loaded.mosaic, p);
  WarnIfMissed(p, report);
  return py::make_tuple(std::move(loaded), ReportDict(p, report));
}

[[noreturn]] void RaiseFailedTiles(const cf::MosaicPlan& plan, const cf::MosaicReport& r) {
  py::list failed;
  std::string text = std::to_string(r.failed.size()) + " of the mosaic's parts failed, no index written:";
  for (const auto& [k, message] : r.failed) {
    // A number at or beyond the tile count stands for a failure of the mosaic as a whole, not of
    // one tile. It has no window to look up, so its row and column become None.
    const py::object row = k < plan.tile_count() ? py::object(py::int_(plan.window(k).row)) : py::none();
    const py::object column = k < plan.tile_count() ? py::object(py::int_(plan.window(k).column)) : py::none();
    failed.append(py::make_tuple(row, column, message));
    text += "\n  " + py::str(py::make_tuple(row, column)).cast<std::string>() + ": " + message;
  }
  // The exception is created by calling the Python class, so that its constructor runs and sets
  // failed. It is then made Python's current error, which error_already_set picks up as it is
  // thrown; throwing without setting it first would leave nothing to raise.
  const py::object error = py::module_::import("compactfunction").attr("MosaicError")(text, failed);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// Every tile built here on up to `threads` threads (0: one per core), then the index.
py::tuple BuildLocally(const py::tuple& plan, const py::object& geotransform, const py::object& source,
                       const std::string& folder, unsigned threads, bool validOnly, double noData) {
  cf::MosaicPlan p = PlanOf(plan);
  p.geotransform = GeotransformOf(geotransform);
  // Made while the GIL is still held, since it inspects and converts a Python object. For an array
  // it takes the whole grid, from which each tile's window is cut as it is needed.
  const cf::WindowReader read = ReaderOf(source);
  cf::MosaicBuildOptions options;
  options.threads = threads;
  options.grid = GridOptionsOf(validOnly, noData);
  cf::MosaicBuild build = [&] {
    py::gil_scoped_release released;
    return cf::build_mosaic(p, read, folder, options);
  }();
  // A build counts as done only if no part failed and there is a mosaic. Either sign of failure
  // ends here with the list of failed parts, before anything tries to read an index.
  if (!build.report.failed.empty() || !build.mosaic) RaiseFailedTiles(p, build.report);
  // The result is loaded from the folder, as Finish does, so that a mosaic built here carries the
  // same path and index text as one built on a cluster and can be pickled in the same way.
  LoadedMosaic loaded = LoadMosaic(IndexPath(folder));
  WarnIfMissed(p, build.report);
  return py::make_tuple(std::move(loaded), ReportDict(p, build.report));
}

std::string Repr(const LoadedMosaic& m) {
  const cf::Rect r = m.mosaic.rect();
  auto number = [](double value) { return py::repr(py::float_(value)).cast<std::string>(); };
  return "<compactfunction.Mosaic on [" + number(r.xmin) + ", " + number(r.xmax) + "] x [" + number(r.ymin) + ", " +
         number(r.ymax) + "], " + std::to_string(m.mosaic.tile_rows()) + " x " +
         std::to_string(m.mosaic.tile_columns()) + " tiles, tolerance " + number(m.mosaic.tolerance()) + ", outside " +
         OutsidePolicyName(m.mosaic.outside()) + ">";
}

LoadedMosaic FromPickle(const std::string& path, const py::bytes& index, const std::string& outside) {
  LoadedMosaic m = LoadMosaic(path);
  // Compared byte for byte. The pickle names files that may have been written anew since, and a
  // mosaic with other contents under the same path must not pass for the pickled one.
  if (m.index_text != std::string(index))
    throw py::value_error(path + ": the index is no longer the one pickled: the mosaic was rebuilt");
  // The policy for points outside is a setting of the object and not of its files, so the pickle
  // carries it separately and it is applied again after loading.
  m.mosaic = m.mosaic.with_outside(OutsidePolicyNamed(outside));
  return m;
}

// The Python side: what is easier said in Python (Dask's client, futures and arrays), defined in the
// module so that pickles name its functions by module and name.
constexpr const char* kPythonPart = R"python(
class MosaicError(RuntimeError):
    """A mosaic whose tiles could not all be built: no index was written. failed lists
    (row, column, message) for each tile that failed (row and column None for the mosaic itself)."""
    def __init__(self, message, failed):
        super().__init__(message)
        self.failed = failed

def _mosaic_plan(plan):
    """The plan of a mosaic, as the task its tiles' tasks depend on gives it."""
    return plan

def _build_mosaic_tile(plan, k, source, folder, valid_only, no_data):
    """One tile of a mosaic, as a Dask task runs it."""
    return _tile(plan, k, source, folder, valid_only, no_data)

def _mosaic_build(raster, tol, tile, out, client, band, valid_only, no_data, threads, retries):
    import os
    import numpy
    if out is None:
        raise ValueError("out, the mosaic's folder, is needed")
    ny, nx = tile
    if isinstance(raster, (str, os.PathLike)):
        path = os.fspath(raster)
        x, y, own_no_data, geotransform = _raster_axes(path, band)
        source = ("raster", path, band)
        z = None
        if no_data is None:
            no_data = own_no_data
    else:
        x, y, z = (numpy.asarray(a, dtype=numpy.float64) for a in raster)
        if x.ndim != 1 or y.ndim != 1 or z.shape != (len(y), len(x)):
            raise ValueError("raster must be a path or (x, y, z) with z.shape == (len(y), len(x))")
        if len(x) > 1 and x[0] > x[-1]:
            x, z = x[::-1], z[:, ::-1]
        if len(y) > 1 and y[0] > y[-1]:
            y, z = y[::-1], z[::-1, :]
        z = numpy.ascontiguousarray(z)
        source = z
        geotransform = None
    no_data = float("nan") if no_data is None else float(no_data)
    plan = (float(tol), numpy.ascontiguousarray(x), numpy.ascontiguousarray(y), int(ny), int(nx))
    windows = _mosaic_windows(plan)
    folder = os.path.abspath(os.fspath(out))
    os.makedirs(folder, exist_ok=True)
    if client is None:
        return _build_locally(plan, geotransform, source, folder, threads, valid_only, no_data)
    import concurrent.futures
    import uuid
    import distributed
    # The plan is one task of the graph, which the tiles' tasks take: made again if the workers holding
    # it are lost (scattered data would be lost with them), under a key of this build's own.
    build = uuid.uuid4().hex
    shared = client.submit(_mosaic_plan, plan, key="compactfunction-plan-" + build)
    futures = []
    for k, (_, _, row, column, rows, columns) in enumerate(windows):
        part = source if z is None else z[row:row + rows, column:column + columns].copy()
        futures.append(client.submit(_build_mosaic_tile, shared, k, part, folder, valid_only, no_data,
                                     key="compactfunction-tile-%d-%s" % (k, build), retries=retries))
    try:
        distributed.wait(futures)
    except concurrent.futures.CancelledError:
        pass  # the cancelled tiles are listed below with the failed ones
    reports, failed = [], []
    for window, future in zip(windows, futures):
        if future.status == "finished":
            reports.append(future.result())
        else:
            cause = "cancelled" if future.status == "cancelled" else repr(future.exception())
            failed.append((window[0], window[1], cause))
    if failed:
        raise MosaicError("%d of the mosaic's tiles failed on the cluster, no index written:\n  %s"
                          % (len(failed), "\n  ".join("(%d, %d): %s" % f for f in failed)), failed)
    return _finish(plan, geotransform, reports, folder)

def _mosaic_from_pickle(path, index, outside):
    """The mosaic a pickle names: its index read again, refused when it is no longer the one pickled."""
    return _from_pickle(path, index, outside)

def _dask_evaluated(f, x, y, kwargs):
    """f at the points of Dask arrays x and y (either may be NumPy's or a number), block by block."""
    import numpy
    import dask.array as da
    x, y = da.broadcast_arrays(da.asarray(x), da.asarray(y))
    return da.map_blocks(f, x, y, dtype=numpy.float64, **kwargs)
)python";

}  // namespace

py::object dask_evaluated(const py::object& f, const py::handle& x, const py::handle& y, const py::dict& kwargs) {
  const py::dict modules = py::module_::import("sys").attr("modules");
  // An argument can be a Dask array only if dask.array has already been imported, so looking in
  // sys.modules settles the question without importing it. Programs that use NumPy alone neither
  // need Dask nor wait for it to load.
  if (!modules.contains("dask.array")) return py::none();
  const py::object array = modules["dask.array"].attr("Array");
  // One Dask array is enough: the Python part broadcasts the other argument to match, be it an
  // array or a number. None tells the caller to evaluate the points directly.
  if (!py::isinstance(x, array) && !py::isinstance(y, array)) return py::none();
  return py::module_::import("compactfunction").attr("_dask_evaluated")(f, x, y, kwargs);
}

void bind_mosaic(py::module_& m) {
  // This dictionary becomes the globals of the Python part. Its functions find _tile, _finish and
  // the others here when they are called, and they keep the dictionary alive after this function
  // has returned.
  py::dict scope;
  // Must be set before the code runs: the functions and the exception class take their __module__
  // from it, and pickle uses that to find them again on a Dask worker.
  scope["__name__"] = m.attr("__name__");
  scope["_tile"] = py::cpp_function(&BuildTile);
  scope["_raster_axes"] = py::cpp_function(&RasterAxes);
  scope["_mosaic_windows"] = py::cpp_function(&Windows);
  scope["_finish"] = py::cpp_function(&Finish);
  scope["_build_locally"] = py::cpp_function(&BuildLocally);
  scope["_from_pickle"] = py::cpp_function(&FromPickle);
  py::exec(kPythonPart, scope);
  // These are the names that C++ code or a pickle looks up on the module. The raw bindings such as
  // _tile stay out of it, which is why the tasks and pickles go through small Python functions
  // that call them.
  for (const char* name :
       {"MosaicError", "_mosaic_plan", "_build_mosaic_tile", "_mosaic_build", "_mosaic_from_pickle", "_dask_evaluated"})
    m.attr(name) = scope[name];

  // The common body of __call__ and eval. It takes the mosaic twice, as the C++ object for direct
  // evaluation and as the Python object for the Dask route.
  auto values = [](const LoadedMosaic& mosaic, const py::object& self, const py::handle& x, const py::handle& y,
                   const std::string& what, std::optional<long> threads) -> py::object {
    py::dict kwargs;
    if (what != "value") kwargs["what"] = what;
    if (threads) kwargs["threads"] = *threads;
    // Passes the bound method eval and not the object itself, because __call__ has no argument for
    // a derivative. For what = "dx", each block is then evaluated as eval(x, y, what="dx") on
    // NumPy arrays, which comes back here and goes on to Evaluate.
    py::object lazy = dask_evaluated(self.attr("eval"), x, y, kwargs);
    if (!lazy.is_none()) return lazy;
    return Evaluate(mosaic.mosaic, x, y, what, threads);
  };
  py::class_<LoadedMosaic>(m, "Mosaic", R"(A grid of compact functions, one per tile of a raster or array.

Neighbouring tiles share the samples of their common border, and each tile is fitted by the data
engine within the tolerance at every one of its samples, as stored: the mosaic is within the
tolerance at every sample, and two tiles differ by at most twice the tolerance at their shared
samples (between those samples their jump is measured, in the build's report, not certified).
Evaluation picks the tile holding each point (at a shared border the tile above or to the right)
and takes NumPy arrays, numbers or Dask arrays (evaluated lazily, block by block, with the same bits).
Points outside all tiles give NaN unless made with with_outside("extrapolate"). A pickle names the
mosaic's files, which must be readable where it is unpickled.)")
      .def_static(
          "load", [](const py::object& path) { return LoadMosaic(PathOf(path)); }, py::arg("path"),
          "Reads the mosaic whose index is at path (index.cfm in its folder), with the tiles beside it.")
      .def_static(
          "build",
          [](const py::object& raster, double tol, const std::pair<std::size_t, std::size_t>& tile,
             const py::object& out, const py::object& client, int band, bool validOnly, const py::object& noData,
             std::optional<long> threads, int retries) {
            // The arguments are passed by position and must follow the order of _mosaic_build's
            // parameters. That function prepares the source and the plan, then goes to
            // BuildLocally without a client, or to one task per tile and Finish with one.
            return py::module_::import("compactfunction")
                .attr("_mosaic_build")(raster, tol, tile, out, client, band, validOnly, noData, ThreadCount(threads),
                                       retries);
          },
          py::arg("raster"), py::arg("tol"), py::arg("tile") = std::make_pair(1024, 1024), py::arg("out") = py::none(),
          py::arg("client") = py::none(), py::kw_only(), py::arg("band") = 1, py::arg("valid_only") = false,
          py::arg("no_data") = py::none(), py::arg("threads") = py::none(), py::arg("retries") = 2,
          R"(Cuts raster into tiles of at most tile = (ny, nx) samples, fits each within tol at all its
samples and writes the tiles and then the index into the folder out; returns (mosaic, report).

raster is a path GDAL opens (band `band`) or (x, y, z) as from_grid takes them. Without a client the
tiles are built here on `threads` threads (default: all cores); with a distributed.Client each tile
is a task on its workers, which read their own window of a raster's file, a failing task retried up
to `retries` times. Either way every tile's bytes are the same. When a tile cannot be built,
MosaicError lists the tiles that failed and no index is written. The report gives max_error,
within_tolerance, tiles (rows, columns), nodes, stored_bytes and border_jump (at_samples,
between_samples). Warns (ToleranceWarning) when a sample misses tol.)")
      .def(
          "__call__",
          [values](const py::object& self, const py::handle& x, const py::handle& y, std::optional<long> threads) {
            return values(self.cast<const LoadedMosaic&>(), self, x, y, "value", threads);
          },
          py::arg("x"), py::arg("y"), py::kw_only(), py::arg("threads") = py::none(),
          "The value at the points (x, y): eval(x, y).")
      .def(
          "eval",
          [values](const py::object& self, const py::handle& x, const py::handle& y, const std::string& what,
                   std::optional<long> threads) {
            return values(self.cast<const LoadedMosaic&>(), self, x, y, what, threads);
          },
          py::arg("x"), py::arg("y"), py::arg("what") = "value", py::kw_only(), py::arg("threads") = py::none(),
          "The value or a partial derivative (named as Function.eval names them) at the points (x, y).")
      .def(
          "tile",
          [](const LoadedMosaic& m, std::size_t row, std::size_t column) {
            // Both indices are unsigned, so one comparison each is enough. With 2 rows and 3
            // columns, tile (1, 2) is the last, and (2, 0) raises IndexError. Negative numbers do
            // not count from the end: pybind11 refuses them with a TypeError.
            if (row >= m.mosaic.tile_rows() || column >= m.mosaic.tile_columns())
              throw py::index_error("no tile (" + std::to_string(row) + ", " + std::to_string(column) + ")");
            return m.mosaic.tile(row, column);
          },
          py::arg("row"), py::arg("column"), "The Function of tile (row, column), rows from the lowest y.")
      .def_property_readonly(
          "tiles", [](const LoadedMosaic& m) { return py::make_tuple(m.mosaic.tile_rows(), m.mosaic.tile_columns()); },
          "The tiles' rows and columns.")
      .def_property_readonly(
          "x_borders", [](const LoadedMosaic& m) { return m.mosaic.x_borders(); },
          "The x of the tiles' borders, from the first column's left to the last's right.")
      .def_property_readonly(
          "y_borders", [](const LoadedMosaic& m) { return m.mosaic.y_borders(); },
          "The y of the tiles' borders, from the lowest row's bottom up.")
      .def_property_readonly(
          "rect",
          [](const LoadedMosaic& m) {
            const cf::Rect r = m.mosaic.rect();
            return py::make_tuple(r.xmin, r.xmax, r.ymin, r.ymax);
          },
          "The rectangle of all tiles (xmin, xmax, ymin, ymax).")
      .def_property_readonly(
          "tolerance", [](const LoadedMosaic& m) { return m.mosaic.tolerance(); },
          "The tolerance every tile was fitted to at its samples.")
      .def_property_readonly(
          "max_error", [](const LoadedMosaic& m) { return m.mosaic.max_error(); },
          "The largest error at the samples over all tiles, as stored.")
      .def_property_readonly(
          "geotransform",
          [](const LoadedMosaic& m) -> py::object {
            if (!m.mosaic.geotransform()) return py::none();
            // pybind11 turns a std::array into a list. The tuple made from it keeps callers from
            // changing the six numbers in place and fits a value that is read-only.
            return py::tuple(py::cast(*m.mosaic.geotransform()));
          },
          "The source raster's geotransform (GDAL's six numbers), or None.")
      .def_property_readonly(
          "index_path", [](const LoadedMosaic& m) { return m.index_path; }, "The absolute path of the index read.")
      .def_property_readonly(
          "outside", [](const LoadedMosaic& m) { return OutsidePolicyName(m.mosaic.outside()); },
          "What points outside all tiles give: \"nan\" (the default) or \"extrapolate\".")
      .def(
          "with_outside",
          [](const LoadedMosaic& m, const std::string& policy) {
            // Gives a new object and leaves the old one as it was. The path and the index text go
            // along unchanged, since both objects rest on the same files, and so the new one can
            // be pickled too.
            return LoadedMosaic{m.mosaic.with_outside(OutsidePolicyNamed(policy)), m.index_path, m.index_text};
          },
          py::arg("policy"),
          "The same mosaic answering points outside all tiles by policy: \"nan\" or \"extrapolate\".")
      .def("__reduce__",
           [](const py::object& self) {
             const LoadedMosaic& m = self.cast<const LoadedMosaic&>();
             // Pickle stores the function's name and these three arguments, so the size of a
             // pickle depends on the index and not on the tiles. The text goes as bytes because a
             // Python string would require it to be valid UTF-8. Their order is that of
             // FromPickle's parameters.
             return py::make_tuple(
                 py::module_::import("compactfunction").attr("_mosaic_from_pickle"),
                 py::make_tuple(m.index_path, py::bytes(m.index_text), OutsidePolicyName(m.mosaic.outside())));
           })
      .def("__repr__", &Repr);
}
