import warnings

import numpy as np
import pytest

import compactfunction as cf


def rough(x, y, seed=4):
    noise = np.random.default_rng(seed).uniform(-2.0, 2.0, size=(len(y), len(x)))
    xx, yy = np.meshgrid(x, y)
    return 300.0 * np.sin(3 * xx) * np.cos(2 * yy) + 40.0 * np.sin(15 * xx * yy) + noise


@pytest.mark.parametrize("shape, tol", [((33, 17), 10.0), ((51, 43), 2.0), ((2, 2), 1.0)])
def test_every_sample_within_tolerance_as_stored(shape, tol):
    x = np.linspace(0.0, 2.0, shape[0])
    y = np.linspace(-1.0, 1.0, shape[1])
    z = rough(x, y)
    f, report = cf.from_grid(x, y, z, tol)
    stored = cf.from_bytes(f.to_bytes())
    xx, yy = np.meshgrid(x, y)
    miss = np.abs(stored(xx, yy).astype(np.longdouble) - z.astype(np.longdouble)).max()
    assert miss <= tol
    assert report["within_tolerance"] and report["points_checked"] == z.size
    assert report["max_error"] == pytest.approx(float(miss), abs=1e-9 * tol)
    assert report["stored_bytes"] == len(f.to_bytes())


def test_descending_axis_gives_the_same_function():
    x, y = np.linspace(0, 1, 20), np.linspace(0, 1, 15)
    z = rough(x, y)
    f, _ = cf.from_grid(x, y, z, 2.0)
    g, _ = cf.from_grid(x, y[::-1], z[::-1], 2.0)
    assert f.to_bytes() == g.to_bytes()


def test_missing_samples_refused_with_place_unless_valid_only():
    x, y = np.linspace(0, 1, 12), np.linspace(0, 1, 9)
    z = rough(x, y)
    z[4, 7] = np.nan
    z[5, 2] = -9999.0
    with pytest.raises(ValueError, match=r"2 missing samples .* z\[4, 7\]"):
        cf.from_grid(x, y, z, 2.0, no_data=-9999.0)
    f, report = cf.from_grid(x, y, z, 2.0, no_data=-9999.0, valid_only=True)
    assert report["points_missing"] == 2
    valid = np.isfinite(z) & (z != -9999.0)
    xx, yy = np.meshgrid(x, y)
    assert np.abs(f(xx, yy) - z)[valid].max() <= 2.0


@pytest.mark.parametrize("x, y, z, message", [
    (np.arange(3.0), np.arange(2.0), np.zeros((3, 2)), "shape"),
    (np.array([0.0, 2.0, 1.0]), np.arange(2.0), np.zeros((2, 3)), "monotone"),
    (np.arange(1.0), np.arange(2.0), np.zeros((2, 1)), "fewer than 2"),
    (np.arange(3.0), np.arange(2.0), np.zeros(6), "shape"),
])
def test_bad_grids_refused(x, y, z, message):
    with pytest.raises(ValueError, match=message):
        cf.from_grid(x, y, z, 1.0)


def test_xarray_dataarray_brings_its_axes():
    xr = pytest.importorskip("xarray")
    x, y = np.linspace(0, 1, 20), np.linspace(0, 2, 10)
    z = rough(x, y)
    f, _ = cf.from_grid(None, None, xr.DataArray(z, coords={"lat": y, "lon": x}, dims=("lat", "lon")), 2.0)
    g, _ = cf.from_grid(x, y, z, 2.0)
    assert f.to_bytes() == g.to_bytes()


def test_from_values_asks_for_arrays_and_reports_measured_errors():
    calls = []

    def f(x, y):
        calls.append(len(x))
        assert isinstance(x, np.ndarray) and x.shape == y.shape
        return np.exp(x * y) + np.sin(4 * x)

    tol = 1e-3
    g, report = cf.from_values(f, (0.0, 2.0, -1.0, 1.0), tol)
    assert report["within_tolerance"] and report["smooth"]
    assert report["evaluations"] == sum(calls)
    assert report["samples"]["max_error"] <= tol / 2 and report["dense_max_error"] <= tol
    n = report["samples_per_axis"]
    mx = (np.arange(n - 1) + 0.5) * 2.0 / (n - 1)
    my = -1.0 + (np.arange(n - 1) + 0.5) * 2.0 / (n - 1)
    xx, yy = np.meshgrid(mx, my)
    assert np.abs(g(xx, yy) - (np.exp(xx * yy) + np.sin(4 * xx))).max() == pytest.approx(report["dense_max_error"], rel=1e-6)


def test_from_values_warns_when_the_dense_check_misses():
    with pytest.warns(cf.ToleranceWarning, match="exceeds the tolerance"):
        _, report = cf.from_values(lambda x, y: np.sin(40 * x) * np.cos(40 * y), (0, 1, 0, 1), 1e-6, max_samples=17)
    assert not report["within_tolerance"] and not report["smooth"]


@pytest.mark.parametrize(
    "z, error, message",
    [
        ("abc", ValueError, "could not convert"),
        ([[0.0, 1.0], [2.0]], ValueError, ""),
        # A view of 2^57 samples that NumPy must copy to float64: the allocation fails at once.
        (np.broadcast_to(np.float32(0.0), (2**28, 2**29)), MemoryError, ""),
    ],
    ids=["text", "ragged", "too large to convert"],
)
def test_arrays_numpy_cannot_convert_raise_numpys_error(z, error, message):
    with pytest.raises(error, match=message):
        cf.from_grid(np.arange(2.0), np.arange(2.0), z, 1e-3)


def test_from_values_errors_propagate():
    def broken(x, y):
        raise RuntimeError("no values today")

    with pytest.raises(RuntimeError, match="no values today"):
        cf.from_values(broken, (0, 1, 0, 1), 1e-3)
    with pytest.raises(ValueError, match="returned 1 values"):
        cf.from_values(lambda x, y: np.zeros(1), (0, 1, 0, 1), 1e-3)
    with pytest.raises(ValueError, match="not finite"):
        cf.from_values(lambda x, y: 1.0 / x, (0, 1, 0, 1), 1e-3)
