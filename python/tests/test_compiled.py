import copy
import math
import multiprocessing
import pickle
import struct
import threading

import numpy as np
import pytest

import compactfunction as cf

OUTPUTS = ["value", "dx", "dy", "dxx", "dxy", "dyy", "dxxx", "dxxy", "dxyy", "dyyy"]
EPS = np.finfo(float).eps


@pytest.fixture(scope="module")
def compiled(example):
    return example.compile()


def grid(rect, n=101):
    x = np.linspace(rect[0], rect[1], n)
    y = np.linspace(rect[2], rect[3], n)
    return np.meshgrid(x, y)


def test_every_output_is_within_sixteen_ulp_of_the_function(example, compiled):
    rng = np.random.default_rng(4)
    x = np.concatenate([rng.uniform(-1, 1, 5000), grid(example.rect)[0].ravel()])
    y = np.concatenate([rng.uniform(0, 1, 5000), grid(example.rect)[1].ravel()])
    exact, fast = example.eval_all(x, y), compiled.eval_all(x, y, threads=3)
    for name in OUTPUTS:
        allowed = 16 * EPS * np.max(np.abs(exact[name]))
        assert np.max(np.abs(fast[name] - exact[name])) <= allowed, name
    assert np.array_equal(compiled(x, y), fast["value"])
    assert np.array_equal(compiled.eval(x, y, "dxy"), fast["dxy"])
    assert isinstance(compiled(0.25, 0.5), float)


def test_the_outside_policy_comes_from_the_function(example):
    points = ([-1.5, 0.3, 2.0], [0.5, 1.5, -1.0])
    assert np.all(np.isnan(example.compile()(*points)))
    continued = example.with_outside("extrapolate")
    assert continued.compile().outside == "extrapolate"
    assert np.array_equal(continued.compile()(*points), continued(*points))
    assert math.isnan(example.compile().integrate((0.0, 2.0)))


def test_the_integral_matches_a_fine_midpoint_sum(example, compiled):
    n = 2000
    xs = -1 + (np.arange(n) + 0.5) * 2 / n
    ys = (np.arange(n) + 0.5) / n
    x, y = np.meshgrid(xs, ys)
    midpoint = example(x, y).sum() * (2 / n) * (1 / n)
    assert compiled.integrate() == pytest.approx(midpoint, abs=1e-6)
    part = compiled.integrate((-0.5, 0.25), (0.1, 0.9))
    whole = compiled.integrate((-1.0, -0.5)) + compiled.integrate((-0.5, 1.0))
    assert whole == pytest.approx(compiled.integrate(), rel=1e-13, abs=1e-15)
    assert isinstance(part, float)


def test_extrema_are_certified_and_bound_every_sample(example, compiled):
    x, y = grid(example.rect, 301)
    values = example(x, y)
    high, low = compiled.maximum(), compiled.minimum()
    for e in (high, low):
        assert e["certified"]
        assert e["value"] == example(e["x"], e["y"])
    assert values.max() <= high["bound"] and high["value"] <= high["bound"]
    assert values.min() >= low["bound"] and low["value"] >= low["bound"]
    box = compiled.maximum((0.0, 0.5), (0.2, 0.4))
    assert 0.0 <= box["x"] <= 0.5 and 0.2 <= box["y"] <= 0.4


def test_an_extremum_that_cannot_be_certified_warns(compiled):
    with pytest.warns(RuntimeWarning, match="not certified"):
        e = compiled.maximum(tol=1e-300)
    assert not e["certified"] and e["value"] <= e["bound"]


def test_ranges_hold_every_sampled_value_and_slope(example, compiled):
    box = ((-0.7, 0.4), (0.1, 0.8))
    r = compiled.range(*box)
    x, y = np.meshgrid(np.linspace(*box[0], 201), np.linspace(*box[1], 201))
    samples = example.eval_all(x, y)
    for name in ("value", "dx", "dy"):
        assert r[name][0] <= samples[name].min() and samples[name].max() <= r[name][1], name


def test_contour_points_lie_on_the_level(compiled):
    c = compiled.contour(0.5)
    assert c["lines"] and c["level"] == 0.5
    for line in c["lines"]:
        assert line.shape[1] == 2 and line.shape[0] >= 2
        values = compiled.eval_all(line[:, 0], line[:, 1])
        slope = np.abs(values["dx"]) + np.abs(values["dy"]) + 1
        assert np.all(np.abs(values["value"] - 0.5) <= slope * c["distance"] + 64 * EPS)
    assert compiled.contour(5.0)["lines"] == []
    for options in (dict(resolution=-1), dict(resolution=11), dict(depth=21)):
        with pytest.raises(ValueError):
            compiled.contour(0.5, **options)
    for box in c["undecided"]:
        assert len(box) == 4


def test_one_compiled_function_serves_many_threads(compiled):
    x, y = np.meshgrid(np.linspace(-1, 1, 300), np.linspace(0, 1, 300))
    expected = compiled(x, y, threads=1)
    results = [None] * 4

    def work(i):
        results[i] = compiled(x, y, threads=2)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(np.array_equal(r, expected) for r in results)


def test_the_repr_and_sizes_say_what_it_holds(compiled):
    assert compiled.cells > 0 and compiled.nbytes >= 128 * compiled.cells
    assert "cells" in repr(compiled)


def points_in_and_around(rect):
    """Random points, the rectangle's borders and corners, and points outside it."""
    rng = np.random.default_rng(9)
    xmin, xmax, ymin, ymax = rect
    x, y = np.meshgrid(np.linspace(xmin - 0.25, xmax + 0.25, 31), np.linspace(ymin - 0.25, ymax + 0.25, 17))
    border_x = np.array([xmin, xmax, xmin, xmax, xmax, 0.5 * (xmin + xmax)])
    border_y = np.array([ymin, ymin, ymax, ymax, 0.5 * (ymin + ymax), ymax])
    return (np.concatenate([rng.uniform(xmin, xmax, 2000), border_x, x.ravel()]),
            np.concatenate([rng.uniform(ymin, ymax, 2000), border_y, y.ravel()]))


def assert_same_compiled(copied, original):
    assert type(copied) is cf.CompiledFunction
    assert (copied.rect, copied.outside, copied.cells, copied.nbytes) == (
        original.rect, original.outside, original.cells, original.nbytes)
    x, y = points_in_and_around(original.rect)
    values, expected = copied.eval_all(x, y), original.eval_all(x, y)
    for name in OUTPUTS:
        np.testing.assert_array_equal(values[name].view(np.uint64), expected[name].view(np.uint64), err_msg=name)
    assert copied.integrate() == original.integrate()
    assert copied.maximum() == original.maximum()


@pytest.fixture(scope="module", params=["nan", "extrapolate"])
def compiled_by_policy(example, request):
    return example.with_outside(request.param).compile()


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickles_of_every_protocol_compile_to_the_same_outputs(compiled_by_policy, protocol):
    assert_same_compiled(pickle.loads(pickle.dumps(compiled_by_policy, protocol)), compiled_by_policy)


def test_copies_are_the_same_compiled_function(compiled_by_policy):
    for copied in (copy.copy(compiled_by_policy), copy.deepcopy(compiled_by_policy),
                   copy.deepcopy([compiled_by_policy])[0]):
        assert_same_compiled(copied, compiled_by_policy)


def test_a_pickle_compiles_only_a_function():
    with pytest.raises(TypeError, match="compiled from"):
        cf._compiled("x*y")


def compiled_in_a_worker(compiled):
    x, y = points_in_and_around(compiled.rect)
    return compiled.eval_all(x, y), compiled


def test_compiled_functions_sent_to_a_worker_evaluate_as_in_the_parent(compiled_by_policy):
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        [(values, returned)] = pool.map(compiled_in_a_worker, [compiled_by_policy])
    x, y = points_in_and_around(compiled_by_policy.rect)
    expected = compiled_by_policy.eval_all(x, y)
    for name in OUTPUTS:
        np.testing.assert_array_equal(values[name].view(np.uint64), expected[name].view(np.uint64), err_msg=name)
    assert_same_compiled(returned, compiled_by_policy)


def deep_chain_bit_file(levels):
    """A bit file whose South U node has a West chain `levels` deep on [0, 1]^2, quantum 0.25: each node
    holds the value 0.5 and the x-slope 0.25 (2 and 1 quanta)."""
    node = "1000100" + "0" + "1000010" + "0" + "0"  # value: n 2, sign, code 1[0]; x-slope: n 1; zeros
    bits = "0" * 6 + "1"  # four corners, West and East empty; South present
    bits += "".join(node + ("1" if level < levels - 1 else "0") for level in range(levels))
    bits += "0" * levels + "00"  # every East child empty; North and the centre empty
    padded = bits + "0" * (-len(bits) % 8)
    packed = int(padded, 2).to_bytes(len(padded) // 8, "big")
    header = b"CFBS" + (1).to_bytes(4, "big") + (5).to_bytes(8, "big") + len(bits).to_bytes(8, "big")
    return header + struct.pack(">5d", 0.0, 1.0, 0.0, 1.0, 0.25) + packed


def test_a_tree_too_deep_to_compile_is_refused_with_the_cause():
    deep = cf.from_bytes(deep_chain_bit_file(55))
    assert deep(0.5, 0.0) == 0.5  # the South node's centre: the file holds the intended tree
    with pytest.raises(ValueError, match="deeper than the compiled form resolves"):
        deep.compile()
    assert cf.from_bytes(deep_chain_bit_file(20)).compile() is not None
