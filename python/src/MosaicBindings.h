#pragma once

#include <pybind11/pybind11.h>

// compactfunction.Mosaic, MosaicError and the Dask build: call once ToleranceWarning is defined.
void bind_mosaic(pybind11::module_& module);

// f(x, y, **kwargs) over Dask arrays, lazily block by block (dask.array.map_blocks), when x or y is
// one; None otherwise (Dask is never imported for other inputs).
pybind11::object dask_evaluated(const pybind11::object& f, const pybind11::handle& x, const pybind11::handle& y,
                                const pybind11::dict& kwargs);
