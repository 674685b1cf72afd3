import math
import pickle
import subprocess
import warnings

import numpy as np
import pytest

import compactfunction as cf

TORUS = ("(2 + 0.5*cos(y))*cos(x)", "(2 + 0.5*cos(y))*sin(x)", "0.5*sin(y)")
TORUS_RECT = (0.0, 1.5, 0.0, 3.0)


def torus_points(u, v):
    return np.stack([(2 + 0.5 * np.cos(v)) * np.cos(u), (2 + 0.5 * np.cos(v)) * np.sin(u), 0.5 * np.sin(v)], axis=-1)


@pytest.fixture(scope="module")
def torus():
    return cf.Surface(*TORUS, TORUS_RECT, 1e-3)


def test_points_stay_within_the_tolerance_in_distance(torus):
    rng = np.random.default_rng(4)
    u = rng.uniform(0.0, 1.5, (50, 40))
    v = rng.uniform(0.0, 3.0, (50, 40))
    points = torus(u, v)
    assert points.shape == (50, 40, 3)
    assert np.linalg.norm(points - torus_points(u, v), axis=-1).max() <= torus.tolerance
    assert torus.check["within_tolerance"] and torus.check["max_distance"] <= 1e-3
    assert torus.node_count == len(torus.x) + len(torus.y) + len(torus.z)


def test_evaluate_gives_the_coordinates_derivatives_and_the_torus_curvatures():
    # Second derivatives follow the torus closely only at a tight tolerance.
    torus = cf.Surface(*TORUS, TORUS_RECT, 1e-5)
    u = np.array([0.3, 1.2])
    v = np.array([0.4, 2.5])
    jets = torus.evaluate(u, v)
    assert np.array_equal(jets["point"], torus(u, v))
    assert np.array_equal(jets["du"][:, 0], torus.x.eval(u, v, "dx"))
    assert np.array_equal(jets["dvv"][:, 2], torus.z.eval(u, v, "dyy"))
    np.testing.assert_allclose(jets["k1"], -np.cos(v) / (2 + 0.5 * np.cos(v)), atol=2e-2)
    np.testing.assert_allclose(jets["k2"], -2.0, atol=2e-2)
    outward = np.stack([np.cos(u) * np.cos(v), np.sin(u) * np.cos(v), np.sin(v)], axis=-1)
    np.testing.assert_allclose(jets["normal"], outward, atol=1e-3)
    scalar = torus.evaluate(0.3, 0.4)
    assert isinstance(scalar["k1"], float) and scalar["point"].shape == (3,)


def test_outside_the_rectangle_is_nan(torus):
    assert np.isnan(torus(-0.5, 1.0)).all()
    assert math.isnan(torus.evaluate(1.0, 3.5)["k2"])


def test_files_bytes_and_pickles_round_trip_exactly(torus, tmp_path):
    path = tmp_path / "torus.cfs"
    torus.save(path)
    for back in (cf.Surface.load(path), cf.Surface.from_bytes(torus.to_bytes()), pickle.loads(pickle.dumps(torus))):
        assert back.to_bytes() == torus.to_bytes()
        assert back.rect == torus.rect and back.tolerance == torus.tolerance
        assert np.array_equal(back(0.7, 1.1), torus(0.7, 1.1))


def test_the_dump_is_the_dump_commands(torus, tmp_path, compactfn):
    paths = []
    for i, f in enumerate((torus.x, torus.y, torus.z)):
        paths.append(tmp_path / f"c{i}.cfb")
        f.save(paths[-1])
    dumped = subprocess.run([compactfn, "dump", *map(str, paths)], capture_output=True, text=True, check=True)
    assert torus.dump() == dumped.stdout


@pytest.mark.parametrize(
    "args, error",
    [
        ((*TORUS, TORUS_RECT, 0.0), ValueError),
        ((*TORUS, (1.0, 1.0, 0.0, 1.0), 1e-3), ValueError),
        (("x+", "y", "0", TORUS_RECT, 1e-3), ValueError),
        (("x", "y", "1/(x-x)", TORUS_RECT, 1e-3), ValueError),
    ],
)
def test_bad_input_raises(args, error):
    with pytest.raises(error):
        cf.Surface(*args)


def test_damaged_data_raises_format_error(torus, tmp_path):
    data = torus.to_bytes()
    for damaged in (b"", data[:30], data + b"\0", b"CFBS" + data[4:]):
        with pytest.raises(cf.FormatError):
            cf.Surface.from_bytes(damaged)
    with pytest.raises(FileNotFoundError):
        cf.Surface.load(tmp_path / "missing.cfs")
    with pytest.raises(IsADirectoryError):
        torus.save(tmp_path)


def test_a_missed_tolerance_warns_and_says_so():
    with pytest.warns(cf.ToleranceWarning, match="exceeds the tolerance"):
        s = cf.Surface("x", "y", "0.01*sin(20000*x)", TORUS_RECT, 1e-5)
    assert not s.check["within_tolerance"] and s.check["max_distance"] > 1e-5
