import faulthandler
import hashlib
import os
import pickle
import shutil
import subprocess
import sys

import numpy as np
import pytest

import compactfunction as cf
from conftest import tight_grid

DEM = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz"
TOL = 5.0
TILE = (40, 56)
# Bounds every test that talks to a cluster: a hang ends the run with the threads' stacks.
CLUSTER_SECONDS = 240


def dem_part():
    """Rows 0..89 and columns 0..129 of the DEM, top row first, as a raster holds them."""
    return np.load(DEM)["elevation"][:90, :130].astype(np.float64)


def write_ascii_grid(path, top_first, x0, y0, cell, no_data=None):
    """An Arc/Info ASCII grid, a raster GDAL reads with its geotransform."""
    rows, columns = top_first.shape
    head = f"ncols {columns}\nnrows {rows}\nxllcorner {x0}\nyllcorner {y0}\ncellsize {cell}\n"
    if no_data is not None:
        head += f"NODATA_value {no_data}\n"
    body = "\n".join(" ".join(repr(float(v)) for v in row) for row in top_first)
    path.write_text(head + body + "\n")


@pytest.fixture(scope="module")
def raster(tmp_path_factory):
    path = tmp_path_factory.mktemp("raster") / "dem.asc"
    write_ascii_grid(path, dem_part(), 1000.0, 2000.0, 2.0)
    return path


def axes_and_values():
    """The raster's samples as (x, y, z): pixel centres, y ascending."""
    z = dem_part()[::-1]
    x = 1001.0 + 2.0 * np.arange(z.shape[1])
    y = 2001.0 + 2.0 * np.arange(z.shape[0])
    return x, y, z


def digests(folder):
    return {name: hashlib.sha256((folder / name).read_bytes()).hexdigest() for name in sorted(os.listdir(folder))}


@pytest.fixture(scope="module")
def local(raster, tmp_path_factory):
    out = tmp_path_factory.mktemp("local")
    mosaic, report = cf.Mosaic.build(raster, TOL, tile=TILE, out=out)
    return out, mosaic, report


def test_every_sample_within_the_bound_and_shared_samples_within_twice(local):
    out, mosaic, report = local
    x, y, z = axes_and_values()
    xx, yy = np.meshgrid(x, y)
    miss = np.abs(mosaic(xx, yy).astype(np.longdouble) - z.astype(np.longdouble))
    assert miss.max() <= TOL
    assert report["within_tolerance"] and report["max_error"] == pytest.approx(float(miss.max()), abs=1e-9)
    assert mosaic.tiles == report["tiles"] == (3, 3)
    assert report["stored_bytes"] == sum(len(cf.load(out / f).to_bytes()) for f in os.listdir(out) if f != "index.cfm")
    # Across each interior border, the two tiles at the samples they share.
    rows, columns = mosaic.tiles
    jumps = []
    for r in range(rows):
        for c in range(1, columns):
            bx = mosaic.x_borders[c]
            ys = y[(y >= mosaic.y_borders[r]) & (y <= mosaic.y_borders[r + 1])]
            jumps.append(np.abs(mosaic.tile(r, c - 1)(bx, ys) - mosaic.tile(r, c)(bx, ys)).max())
    for r in range(1, rows):
        for c in range(columns):
            by = mosaic.y_borders[r]
            xs = x[(x >= mosaic.x_borders[c]) & (x <= mosaic.x_borders[c + 1])]
            jumps.append(np.abs(mosaic.tile(r - 1, c)(xs, by) - mosaic.tile(r, c)(xs, by)).max())
    assert max(jumps) <= 2 * TOL
    assert report["border_jump"]["at_samples"] == pytest.approx(max(jumps), abs=1e-9)


def test_a_point_on_a_border_takes_the_tile_above_or_right(local):
    _, mosaic, _ = local
    bx, by = mosaic.x_borders[1], mosaic.y_borders[2]
    cases = [  # point, tile that answers it
        ((bx, by), (2, 1)),
        ((np.nextafter(bx, 0), by), (2, 0)),
        ((bx, np.nextafter(by, 0)), (1, 1)),
        ((mosaic.x_borders[-1], mosaic.y_borders[-1]), (2, 2)),
        ((mosaic.x_borders[0], mosaic.y_borders[0]), (0, 0)),
    ]
    for (px, py), (row, column) in cases:
        assert mosaic(px, py) == mosaic.tile(row, column)(px, py), (px, py)
        assert mosaic.eval(px, py, "dx") == mosaic.tile(row, column).eval(px, py, "dx"), (px, py)
    outside = (mosaic.x_borders[-1] + 1.0, mosaic.y_borders[0] - 1.0)
    assert np.isnan(mosaic(*outside))
    extrapolating = mosaic.with_outside("extrapolate")
    assert extrapolating(*outside) == mosaic.tile(0, 2).with_outside("extrapolate")(*outside)


def test_arrays_and_the_raster_give_the_same_tiles(local, tmp_path):
    out, _, _ = local
    mosaic, _ = cf.Mosaic.build(axes_and_values(), TOL, tile=TILE, out=tmp_path, threads=1)
    tiles = {k: v for k, v in digests(out).items() if k != "index.cfm"}
    assert {k: v for k, v in digests(tmp_path).items() if k != "index.cfm"} == tiles
    assert mosaic.geotransform is None
    assert cf.Mosaic.load(out / "index.cfm").geotransform == (1000.0, 2.0, 0.0, 2180.0, 0.0, -2.0)


def test_a_failing_tile_is_reported_and_no_index_written(tmp_path):
    x, y, z = axes_and_values()
    z = z.copy()
    z[50, 70] = np.nan  # in tile (1, 1) only
    with pytest.raises(cf.MosaicError) as failure:
        cf.Mosaic.build((x, y, z), TOL, tile=TILE, out=tmp_path)
    assert [(row, column) for row, column, _ in failure.value.failed] == [(1, 1)]
    assert "missing samples" in failure.value.failed[0][2]
    assert not (tmp_path / "index.cfm").exists()


def test_a_tile_missing_its_bound_warns_and_the_index_records_it(tmp_path, compactfn):
    x, y, z = tight_grid()
    with pytest.warns(cf.ToleranceWarning, match=r"in tile \(1, 0\), 1 of 4 tiles above it$"):
        mosaic, report = cf.Mosaic.build((x, y, z), 1.0, tile=(3, 3), out=tmp_path / "py")
    assert not report["within_tolerance"] and report["max_error"] == 1000.0
    assert abs(mosaic(1e-13, 3.0) - 1000.0) == report["max_error"]
    loaded = cf.Mosaic.load(tmp_path / "py" / "index.cfm")
    assert loaded.max_error == report["max_error"] > loaded.tolerance
    # The tool writes the same mosaic, says which tile misses and exits 3.
    np.savez(tmp_path / "tight.npz", x=x, y=y, z=z)
    run = subprocess.run([compactfn, "approx", "--grid", str(tmp_path / "tight.npz"), "--tol", "1", "--tile", "3",
                          "-o", str(tmp_path / "tool")], capture_output=True, text=True)
    assert run.returncode == 3, run.stderr
    assert run.stderr == ("compactfn: warning: the mosaic misses a sample by 1000 at (1e-13, 3) in tile 1 0, above "
                          "the tolerance 1 (1 of 4 tiles miss it)\n")
    assert "wrote " + str(tmp_path / "tool" / "index.cfm") in run.stdout
    assert digests(tmp_path / "tool") == digests(tmp_path / "py")


def test_bad_indexes_are_refused_with_one_error(local, tmp_path):
    out = tmp_path / "copy"
    shutil.copytree(local[0], out)
    good = (out / "index.cfm").read_text()
    for name, text in [
        ("not an index", "hello\n"),
        ("truncated", good[: len(good) // 2]),
        ("a tile missing", good.replace("tile 2 2 tile-2-2.cfb", "")),
        ("a tile in a folder", good.replace("tile-0-0.cfb", "../tile-0-0.cfb")),
        ("borders out of order", good.replace("column-borders 0 55", "column-borders 55 0")),
        ("trailing data", good + "more\n"),
    ]:
        index = out / f"bad-{name.replace(' ', '-')}.cfm"
        index.write_text(text)
        with pytest.raises(ValueError):
            cf.Mosaic.load(index)
    with pytest.raises(FileNotFoundError):
        cf.Mosaic.load(tmp_path / "none.cfm")


def test_pickles_name_the_files_and_refuse_a_rebuilt_index(local, tmp_path):
    x, y, z = axes_and_values()
    mosaic, _ = cf.Mosaic.build((x, y, z), TOL, tile=TILE, out=tmp_path)
    copy = pickle.loads(pickle.dumps(mosaic.with_outside("extrapolate")))
    xx, yy = np.meshgrid(np.linspace(990, 1300, 40), np.linspace(1990, 2200, 30))
    assert np.array_equal(copy(xx, yy), mosaic.with_outside("extrapolate")(xx, yy), equal_nan=True)
    data = pickle.dumps(mosaic)
    cf.Mosaic.build((x, y, z), 2 * TOL, tile=TILE, out=tmp_path)
    with pytest.raises(ValueError, match="no longer"):
        pickle.loads(data)


def test_the_tool_builds_the_same_tiles_and_evaluates_the_index(local, raster, tmp_path, compactfn):
    out, mosaic, _ = local
    built = subprocess.run([compactfn, "approx", "--grid", str(raster), "--tol", str(TOL), "--tile", "40",
                            "-o", str(tmp_path / "m")], capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    for refused in (["-o", str(tmp_path / "f.cfb"), "--format", "compact"], []):
        run = subprocess.run([compactfn, "approx", "--grid", str(raster), "--tol", str(TOL), "--tile", "40", *refused],
                             capture_output=True, text=True)
        assert run.returncode == 2 and len(run.stderr.splitlines()) == 1, run.stderr
    assert not (tmp_path / "f.cfb").exists()
    square, _ = cf.Mosaic.build(raster, TOL, tile=(40, 40), out=tmp_path / "py")
    assert digests(tmp_path / "m") == digests(tmp_path / "py")
    point = (mosaic.x_borders[1], 2050.25)
    shown = subprocess.run([compactfn, "eval", "--in", str(tmp_path / "m" / "index.cfm"), "--what", "value,dy",
                            repr(point[0]), repr(point[1])], capture_output=True, text=True, check=True).stdout
    fields = dict(item.split("=") for item in shown.split())
    assert float(fields["value"]) == square(*point)
    assert float(fields["dy"]) == square.eval(*point, "dy")


def test_the_module_imports_and_builds_without_dask(raster, tmp_path):
    script = (
        "import sys\n"
        "sys.modules['dask'] = sys.modules['distributed'] = None\n"
        "import compactfunction as cf\n"
        f"m, r = cf.Mosaic.build({str(raster)!r}, {TOL}, tile={TILE}, out={str(tmp_path)!r})\n"
        "assert r['within_tolerance'] and 'dask' not in [k.split('.')[0] for k in sys.modules if sys.modules[k]]\n"
        "print(m(1101.0, 2101.0))\n"
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert float(run.stdout) == cf.Mosaic.load(tmp_path / "index.cfm")(1101.0, 2101.0)


# ---- Dask ----

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")


@pytest.fixture(scope="module")
def client():
    faulthandler.dump_traceback_later(CLUSTER_SECONDS, exit=True)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster, timeout=60) as c:
            yield c
    faulthandler.cancel_dump_traceback_later()


def test_the_cluster_writes_the_same_bytes(local, raster, client, tmp_path):
    out, _, _ = local
    mosaic, report = cf.Mosaic.build(raster, TOL, tile=TILE, out=tmp_path, client=client)
    assert digests(tmp_path) == digests(out)
    assert report == local[2]
    arrays, _ = cf.Mosaic.build(axes_and_values(), TOL, tile=TILE, out=tmp_path / "arrays", client=client)
    assert {k: v for k, v in digests(tmp_path / "arrays").items() if k != "index.cfm"} == {
        k: v for k, v in digests(out).items() if k != "index.cfm"}


class KillOnce(distributed.WorkerPlugin):
    """Ends its worker's process as a tile task starts, once: the marker file says it happened."""

    def __init__(self, marker):
        self.marker = marker

    def transition(self, key, start, finish, **kwargs):
        if finish != "executing" or not str(key).startswith("compactfunction-tile-"):
            return
        try:
            os.close(os.open(self.marker, os.O_CREAT | os.O_EXCL))  # one worker of all, once
        except FileExistsError:
            return
        os._exit(1)


def test_a_worker_killed_during_the_build_leaves_the_mosaic_complete(local, raster, client, tmp_path):
    import cloudpickle

    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    marker = tmp_path / "killed"
    try:
        client.register_worker_plugin(KillOnce(str(marker)), name="kill-once")
        mosaic, _ = cf.Mosaic.build(raster, TOL, tile=TILE, out=tmp_path / "m", client=client)
    finally:
        client.unregister_worker_plugin("kill-once")
        cloudpickle.unregister_pickle_by_value(sys.modules[__name__])
    assert marker.exists()
    assert digests(tmp_path / "m") == digests(local[0])


def test_a_tile_failing_on_the_cluster_is_reported(client, tmp_path):
    x, y, z = axes_and_values()
    z = z.copy()
    z[10, 10] = np.nan  # in tile (0, 0)
    with pytest.raises(cf.MosaicError) as failure:
        cf.Mosaic.build((x, y, z), TOL, tile=TILE, out=tmp_path, client=client, retries=1)
    assert [(row, column) for row, column, _ in failure.value.failed] == [(0, 0)]
    assert not (tmp_path / "index.cfm").exists()


def test_dask_arrays_evaluate_bit_for_bit_as_numpy(local, example, client):
    _, mosaic, _ = local
    rng = np.random.default_rng(7)
    px = rng.uniform(995.0, 1265.0, size=(60, 45))
    py = rng.uniform(1995.0, 2185.0, size=(60, 45))
    lazy_x, lazy_y = da.from_array(px, chunks=(25, 20)), da.from_array(py, chunks=(30, 15))
    cases = [
        (mosaic, lazy_x, lazy_y, px, py),
        (mosaic.with_outside("extrapolate"), lazy_x, py, px, py),
        (example, da.from_array(px / 1300.0, chunks=17), 0.5, px / 1300.0, 0.5),
    ]
    for f, x, y, nx, ny in cases:
        lazy = f(x, y)
        assert isinstance(lazy, da.Array)
        assert np.array_equal(lazy.compute(), f(nx, ny), equal_nan=True)
    slopes = mosaic.eval(lazy_x, lazy_y, "dxy")
    assert np.array_equal(slopes.compute(), mosaic.eval(px, py, "dxy"), equal_nan=True)
