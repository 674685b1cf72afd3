#!/usr/bin/env python3
"""A large raster built as a mosaic on a Dask LocalCluster of 1, 2, 4 and 8 worker processes: build
time, speed-up against one worker, the tiles' bytes and the largest error at the samples.

The raster is the jacksboro fault DEM of Debian's python-matplotlib-data (403 x 344 int16 heights,
range about 840) mirrored across its edges until it is SIZE x SIZE samples (real roughness at the
sample spacing, no smoothing), written as a raw int16 ENVI raster that GDAL reads by windows.
Every worker reads its own tiles' windows from the file. The error is measured again here, after
the build, over every sample against the mosaic read back from its files, and the tiles of every
run are compared byte for byte with those of the first.

A measurement, not a test: it prints a Markdown table. --quick runs one small size on 1 and 2 workers.

    PYTHONPATH=build/release/python /usr/bin/python3 python/benchmarks/mosaic_dask.py --size 8192
"""
import argparse
import hashlib
import os
import shutil
import tempfile
import time

import numpy as np

import compactfunction as cf

DEM = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz"


def mirrored_raster(folder, size):
    """The DEM mirrored to size x size, as folder/dem.raw with its ENVI header; its path."""
    dem = np.load(DEM)["elevation"].astype("<i2")
    rows, columns = dem.shape

    def mirror(k, n):
        period = 2 * (n - 1)
        m = k % period
        return np.where(m < n, m, period - m)

    path = os.path.join(folder, "dem.raw")
    column_index = mirror(np.arange(size), columns)
    with open(path, "wb") as raw:
        for start in range(0, size, 1024):
            line_index = mirror(np.arange(start, min(start + 1024, size)), rows)
            raw.write(dem[np.ix_(line_index, column_index)].tobytes())
    with open(os.path.join(folder, "dem.hdr"), "w") as header:
        header.write(f"ENVI\nsamples = {size}\nlines = {size}\nbands = 1\nheader offset = 0\ndata type = 2\n"
                     f"interleave = bsq\nbyte order = 0\nmap info = {{Arbitrary, 1, 1, 0, {size}, 1, 1}}\n")
    return path


def largest_error(mosaic, path, size):
    """The largest |mosaic - sample| over every sample, a band of rows at a time."""
    samples = np.memmap(path, dtype="<i2", mode="r", shape=(size, size))
    x = 0.5 + np.arange(size)
    worst = 0.0
    for start in range(0, size, 512):
        lines = samples[start:start + 512].astype(np.float64)
        y = size - 0.5 - np.arange(start, start + lines.shape[0])  # the file's first line is the top
        xx, yy = np.meshgrid(x, y)
        worst = max(worst, float(np.max(np.abs(mosaic(xx, yy) - lines))))
    return worst


def tile_digests(folder):
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in sorted(os.listdir(folder)) if name.endswith(".cfb")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=16384)
    parser.add_argument("--tol", type=float, default=20.0)
    parser.add_argument("--tile", type=int, default=1024)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--quick", action="store_true")
    options = parser.parse_args()
    if options.quick:
        options.size, options.tile, options.workers = 600, 256, "1,2"
    import distributed

    folder = tempfile.mkdtemp(prefix="mosaic-benchmark-")
    try:
        raster = mirrored_raster(folder, options.size)
        print(f"{options.size} x {options.size} samples, tolerance {options.tol:g}, tiles of {options.tile}\n")
        print("| workers | build | speed-up | tiles | bytes | bytes / raw int16 | max error at the samples | same tiles |")
        print("|---|---|---|---|---|---|---|---|")
        first = None
        for workers in (int(w) for w in options.workers.split(",")):
            out = os.path.join(folder, f"mosaic-{workers}")
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          dashboard_address=None, memory_limit=0) as cluster:
                with distributed.Client(cluster) as client:
                    start = time.perf_counter()
                    mosaic, report = cf.Mosaic.build(raster, options.tol, tile=(options.tile, options.tile),
                                                     out=out, client=client)
                    seconds = time.perf_counter() - start
            digests = tile_digests(out)
            if first is None:
                first = (seconds, digests)
            error = largest_error(mosaic, raster, options.size)
            raw = 2 * options.size * options.size
            print(f"| {workers} | {seconds:.1f} s | {first[0] / seconds:.2f} | {report['tiles'][0]} x "
                  f"{report['tiles'][1]} | {report['stored_bytes']:,} | {report['stored_bytes'] / raw:.3f} | "
                  f"{error:.4g} (report {report['max_error']:.4g}) | {digests == first[1]} |", flush=True)
            shutil.rmtree(out)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
