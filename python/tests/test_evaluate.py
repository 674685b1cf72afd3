import decimal
import math
import sys
import threading

import numpy as np
import pytest

import compactfunction as cf

OUTPUTS = ["value", "dx", "dy", "dxx", "dxy", "dyy", "dxxx", "dxxy", "dxyy", "dyyy"]


def pointwise(function, x, y, what="value"):
    """The evaluation point by point, one scalar call each."""
    x, y = np.broadcast_arrays(np.asarray(x, dtype=float), np.asarray(y, dtype=float))
    return np.array([function.eval(float(a), float(b), what) for a, b in zip(x.ravel(), y.ravel())]).reshape(x.shape)


@pytest.mark.parametrize("x, y, shape", [
    (np.linspace(-1, 1, 3), 0.25, (3,)),
    (0.25, np.linspace(0, 1, 4), (4,)),
    (np.linspace(-1, 1, 3)[:, None], np.linspace(0, 1, 4), (3, 4)),
    (np.full((2, 3), 0.5), np.full((2, 3), 0.5), (2, 3)),
    (np.zeros((2, 1, 3)), np.zeros((4, 1)), (2, 4, 3)),
    ([0.1, 0.2], [[0.3], [0.4], [0.5]], (3, 2)),
    (np.zeros(0), 0.5, (0,)),
    (np.zeros((0, 3)), np.zeros(3), (0, 3)),
    (np.array(0.3), [0.4], (1,)),
])
def test_points_broadcast_as_numpy_does(example, x, y, shape):
    result = example(x, y)
    assert isinstance(result, np.ndarray) and result.dtype == np.float64 and result.shape == shape
    np.testing.assert_array_equal(result, pointwise(example, x, y))


def test_shapes_that_do_not_broadcast_raise(example):
    with pytest.raises(ValueError):
        example(np.zeros(3), np.zeros(4))


@pytest.mark.parametrize("x, y", [(0.3, 0.4), (np.float64(0.3), 0.4), (np.array(0.3), np.float32(0.4)), (1, True)])
def test_scalars_give_python_floats(example, x, y):
    result = example(x, y)
    assert type(result) is float
    assert result == example(np.array([float(x)]), np.array([float(y)]))[0]


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.float16, np.int64, np.int32, np.uint8, np.bool_])
def test_real_dtypes_are_converted_to_float64(example, dtype):
    x = np.array([0, 1, 0, 1], dtype=dtype)
    y = np.array([0.75, 0.5, 1, 0], dtype=np.float64)
    np.testing.assert_array_equal(example(x, y), example(x.astype(np.float64), y))


@pytest.mark.parametrize("bad", [np.array([1 + 2j]), np.array(["0.5"]), "0.5", [decimal.Decimal("0.5")], None])
def test_values_that_are_not_real_numbers_raise_type_error(example, bad):
    with pytest.raises(TypeError):
        example(bad, 0.5)
    with pytest.raises(TypeError):
        example.eval(0.5, bad, "dx")


def test_strided_and_transposed_arrays_read_the_right_points(example):
    grid = np.linspace(-1, 1, 12).reshape(3, 4)
    for x in (grid[:, ::2], grid.T, grid[::-1]):
        np.testing.assert_array_equal(example(x, x / 2 + 0.5), pointwise(example, x, x / 2 + 0.5))


def test_eval_all_agrees_with_eval_for_every_output(example):
    x, y = np.meshgrid(np.linspace(-1.2, 1.2, 7), np.linspace(-0.1, 1.1, 5))
    everything = example.eval_all(x, y)
    assert list(everything) == OUTPUTS
    for what in OUTPUTS:
        np.testing.assert_array_equal(everything[what], example.eval(x, y, what))
        np.testing.assert_array_equal(everything[what], pointwise(example, x, y, what))
    assert example.eval_all(0.3, 0.4) == {what: example.eval(0.3, 0.4, what) for what in OUTPUTS}


def test_unknown_output_and_thread_counts_raise(example):
    with pytest.raises(ValueError, match="what must be one of value, dx"):
        example.eval(0.1, 0.2, "dz")
    with pytest.raises(ValueError, match="threads must be at least 1"):
        example(np.zeros(3), 0.5, threads=0)
    with pytest.raises(TypeError):
        example(np.zeros(3), 0.5, threads=1.5)


def test_any_number_of_threads_gives_the_same_bits(example):
    rng = np.random.default_rng(7)
    x, y = rng.uniform(-1.5, 1.5, 200_001), rng.uniform(-0.5, 1.5, 200_001)
    one = example.eval_all(x, y, threads=1)
    for threads in (2, 7, None):
        for what, values in example.eval_all(x, y, threads=threads).items():
            np.testing.assert_array_equal(values, one[what])
    np.testing.assert_array_equal(example(x, y, threads=3), one["value"])


def test_several_python_threads_evaluate_at_once(example):
    rng = np.random.default_rng(11)
    x, y = rng.uniform(-1, 1, 50_000), rng.uniform(0, 1, 50_000)
    expected = example.eval(x, y, "dxy", threads=1)
    results = [None] * 8

    def evaluate(k):
        results[k] = example.eval(x, y, "dxy", threads=2)

    threads = [threading.Thread(target=evaluate, args=(k,)) for k in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for result in results:
        np.testing.assert_array_equal(result, expected)


def test_degenerate_box_bounds_are_the_point_values(example):
    bounds = example.bounds((0.3, 0.3), (0.4, 0.4))
    assert bounds == {"value": (example(0.3, 0.4),) * 2, "dx": (example.eval(0.3, 0.4, "dx"),) * 2,
                      "dy": (example.eval(0.3, 0.4, "dy"),) * 2}


def test_box_bounds_hold_the_values_at_the_centre_of_the_box(example):
    bounds = example.bounds((-0.5, 0.25), (0.125, 0.75))
    for what in ("value", "dx", "dy"):
        low, high = bounds[what]
        assert low < example.eval(-0.125, 0.4375, what) < high


def test_evaluation_lets_other_python_threads_run(example):
    # With a long switch interval a thread holding the GIL keeps it until it lets go by itself; the
    # main thread then runs during the evaluation only if the evaluation releases the GIL. The points
    # are float64 arrays of one shape, so that no copy by NumPy (which may release it too) comes first.
    x = np.linspace(-1, 1, 2_000_000)
    y = np.full_like(x, 0.5)
    started, finished, seen_during = threading.Event(), [False], []

    def evaluate():
        started.set()
        example.eval_all(x, y, threads=1)
        finished[0] = True

    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    try:
        worker = threading.Thread(target=evaluate)
        worker.start()
        started.wait()
        seen_during.append(not finished[0])
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen_during == [True]


def test_enclosure_holds_every_value_eval_gives_in_the_box(example):
    xbox, ybox = (-0.5, 0.25), (0.125, 0.75)
    enclosure = example.enclose(xbox, ybox)
    x, y = np.meshgrid(np.linspace(*xbox, 41), np.linspace(*ybox, 41))
    values = example.eval_all(x, y)
    assert set(enclosure) == set(values)
    for what, (low, high) in enclosure.items():
        assert low <= values[what].min() and values[what].max() <= high, what
    point = example.enclose((0.3, 0.3), (0.4, 0.4))
    assert point["value"][0] <= example(0.3, 0.4) <= point["value"][1]
    assert point["value"][1] - point["value"][0] < 1e-12
    assert all(math.isnan(v) for v in example.enclose((0.5, 1.5), (0.0, 1.0))["dxy"])
    low, high = example.with_outside("extrapolate").enclose((0.5, 1.5), (0.0, 1.0))["value"]
    assert low <= example.with_outside("extrapolate")(1.5, 1.0) <= high


def test_sign_test_answers_with_proof_or_a_point(example):
    assert example.is_above((0.05, 1.0), (0.0, 0.7), 0.0, depth=8) == (True, None)
    answer, point = example.is_below((0.05, 1.0), (0.0, 0.7))
    assert answer is False and example(*point) >= 0.0
    assert example.is_above((0.05, 1.0), (0.0, 0.7), 0.0, depth=0) == (None, None)
    assert example.is_above((0.5, 1.5), (0.0, 1.0)) == (None, None)
    with pytest.raises(ValueError, match="depth"):
        example.is_above((0.0, 1.0), (0.0, 1.0), 0.0, depth=-1)
