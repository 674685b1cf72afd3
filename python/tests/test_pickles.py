"""Pickles and copies are exact, a Function never exists without its function, and what no reader,
path or sign test should take is refused."""
import copy
import copyreg
import multiprocessing
import pickle
import random
import threading
import time

import numpy as np
import pytest

import compactfunction as cf
from conftest import EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL

OUTPUTS = ["value", "dx", "dy", "dxx", "dxy", "dyy", "dxxx", "dxxy", "dxyy", "dyyy"]


def points(function):
    """Points inside, on the border of and around the rectangle."""
    xmin, xmax, ymin, ymax = function.rect
    x, y = np.meshgrid(np.linspace(xmin - 0.25, xmax + 0.25, 41), np.linspace(ymin - 0.25, ymax + 0.25, 23))
    return x, y


def evaluation(function):
    x, y = points(function)
    return function.eval_all(x, y), function.bounds(function.rect[:2], function.rect[2:])


def assert_bit_for_bit(copied, original):
    assert (copied.rect, copied.quantum, copied.outside, len(copied)) == (
        original.rect, original.quantum, original.outside, len(original))
    (values, bounds), (expected, expected_bounds) = evaluation(copied), evaluation(original)
    for what in OUTPUTS:
        np.testing.assert_array_equal(values[what].view(np.uint64), expected[what].view(np.uint64), err_msg=what)
    assert bounds == expected_bounds
    assert copied.to_bytes() == original.to_bytes()


@pytest.fixture(scope="module", params=["nan", "extrapolate"])
def fresh(request):
    """A function fresh from approximate, whose coefficients are not whole quanta."""
    return cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL).with_outside(request.param)


def test_the_stored_form_alone_would_not_be_exact(fresh):
    x, y = points(fresh)
    assert not np.array_equal(cf.from_bytes(fresh.to_bytes())(x, y), fresh(x, y), equal_nan=True)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickles_of_every_protocol_are_exact(fresh, protocol):
    assert_bit_for_bit(pickle.loads(pickle.dumps(fresh, protocol)), fresh)


def test_copies_are_the_same_immutable_function(fresh):
    for copied in (copy.copy(fresh), copy.deepcopy(fresh), copy.deepcopy([fresh, fresh])[1]):
        assert_bit_for_bit(copied, fresh)


def evaluated_in_a_worker(function):
    """The values of every output at the test's points, computed in another process, and the function back."""
    x, y = points(function)
    return function.eval_all(x, y), function


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_functions_sent_to_workers_evaluate_as_in_the_parent(fresh, method):
    with multiprocessing.get_context(method).Pool(2) as pool:
        results = pool.map(evaluated_in_a_worker, [fresh, fresh.with_outside("nan")])
    x, y = points(fresh)
    for (values, returned), sent in zip(results, [fresh, fresh.with_outside("nan")]):
        expected = sent.eval_all(x, y)
        for what in OUTPUTS:
            np.testing.assert_array_equal(values[what].view(np.uint64), expected[what].view(np.uint64))
        assert_bit_for_bit(returned, sent)


# Every way to the type's allocation that would give an object without its function.
UNBUILT = {
    "Function()": lambda: cf.Function(),
    "Function.__new__": lambda: cf.Function.__new__(cf.Function),
    "object.__new__": lambda: object.__new__(cf.Function),
    "the pybind11 base's __new__": lambda: cf.Function.__mro__[1].__new__(cf.Function),
    "copyreg.__newobj__": lambda: copyreg.__newobj__(cf.Function),
    "copyreg._reconstructor": lambda: copyreg._reconstructor(cf.Function, object, None),
    "a subclass": lambda: type("Sub", (cf.Function,), {})(),
    "a subclass's __new__": lambda: (lambda sub: sub.__new__(sub))(type("Sub", (cf.Function,), {})),
    # Protocol-level streams: NEWOBJ of the class with no BUILD, at protocols 2 and 4.
    "a NEWOBJ stream": lambda: pickle.loads(b"\x80\x02ccompactfunction\nFunction\n)\x81."),
    "a NEWOBJ stream of protocol 4": lambda: pickle.loads(
        b"\x80\x04\x8c\x0fcompactfunction\x94\x8c\x08Function\x94\x93\x94)\x81\x94."),
    "a NEWOBJ_EX stream": lambda: pickle.loads(
        b"\x80\x04\x8c\x0fcompactfunction\x8c\x08Function\x93)}\x92."),
    "an old-style REDUCE stream": lambda: pickle.loads(
        b"ccopyreg\n_reconstructor\n(ccompactfunction\nFunction\ncbuiltins\nobject\nNtR."),
}


@pytest.mark.parametrize("way", UNBUILT)
def test_no_function_can_be_made_without_its_tree(way):
    with pytest.raises(TypeError):
        UNBUILT[way]()


# The compiled form is sealed in the same way: the routes that name no pickle stream.
COMPILED_UNBUILT = {
    "CompiledFunction()": lambda: cf.CompiledFunction(),
    "CompiledFunction.__new__": lambda: cf.CompiledFunction.__new__(cf.CompiledFunction),
    "object.__new__": lambda: object.__new__(cf.CompiledFunction),
    "the pybind11 base's __new__": lambda: cf.CompiledFunction.__mro__[1].__new__(cf.CompiledFunction),
    "copyreg.__newobj__": lambda: copyreg.__newobj__(cf.CompiledFunction),
    "a subclass's __new__": lambda: (lambda sub: sub.__new__(sub))(type("Sub", (cf.CompiledFunction,), {})),
}


@pytest.mark.parametrize("way", COMPILED_UNBUILT)
def test_no_compiled_function_can_be_made_without_its_cells(way):
    with pytest.raises(TypeError):
        COMPILED_UNBUILT[way]()


def test_a_live_function_cannot_be_initialised_again(example):
    before = example.to_bytes()
    state = pickle.dumps(cf.approximate("x*y", (0, 1, 0, 1), 1e-3))
    for call in (lambda: example.__setstate__((state, "nan")), lambda: example.__init__(),
                 # BUILD on a live object: the state of another function.
                 lambda: pickle.loads(b"\x80\x04" + pickle.dumps(example, 4)[2:-1] + b"\x8c\x01s\x94b.")):
        with pytest.raises((AttributeError, TypeError, pickle.UnpicklingError)):
            call()
    assert example.to_bytes() == before


def exact_form(function):
    reader, (data,) = function.__reduce__()
    assert reader is cf._from_exact_bytes
    return data


class Carrier:
    """Pickles as a Function does, with any bytes in place of its exact form."""

    def __init__(self, data):
        self.data = data

    def __reduce__(self):
        return cf._from_exact_bytes, (self.data,)


def test_the_exact_form_refuses_damaged_data(example):
    data = exact_form(example)
    damaged = {
        "another tag": b"CFEY" + data[4:],
        "another version": data[:4] + b"\x02" + data[5:],
        "an unknown outside policy": data[:5] + b"\x02" + data[6:],
        "a truncated tree": data[:-1],
        "a byte more": data + b"\x00",
        "a NaN bound": data[:6] + b"\x7f\xf8" + data[8:],
        "a presence byte of 2": data[:46] + b"\x02" + data[47:],
        "the bit form": example.to_bytes(),
    }
    for name, bad in damaged.items():
        with pytest.raises(cf.FormatError):
            cf._from_exact_bytes(bad)
        with pytest.raises(cf.FormatError):
            pickle.loads(pickle.dumps(Carrier(bad)))


# A time bound for the fuzzing below, so that the suite stays quick; each run takes new seeds.
FUZZ_SECONDS = 3.0


def mutated(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        choice, at = rng.randrange(4), rng.randrange(len(data) + 1)
        if choice == 0 and at < len(data):
            data[at] = rng.randrange(256)
        elif choice == 1 and at < len(data):
            data[at] ^= 1 << rng.randrange(8)
        elif choice == 2:
            del data[at:at + rng.randint(1, 16)]
        else:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
    return bytes(data)


def test_fuzzed_pickles_give_an_exact_function_or_format_error(example):
    """Every input either is refused with FormatError or reads to a function whose own pickle is that
    very input, as the exact form holds nothing a reader could drop or round."""
    seed = random.randrange(2**32)
    rng = random.Random(seed)
    seeds = [exact_form(example), exact_form(cf.approximate("exp(-20*(x*x+y*y))", (-1, 1, -1, 1), 1e-2)),
             exact_form(cf.approximate("x*y", (0, 1, 0, 1), 1e-3).with_outside("extrapolate"))]
    deadline, runs, accepted = time.monotonic() + FUZZ_SECONDS, 0, 0
    while time.monotonic() < deadline:
        data = mutated(rng.choice(seeds), rng)
        try:
            function = pickle.loads(pickle.dumps(Carrier(data))) if runs % 2 else cf._from_exact_bytes(data)
        except cf.FormatError:
            pass
        else:
            accepted += 1
            assert exact_form(function) == data, f"seed {seed}"
            function.eval_all(*points(function))
        runs += 1
    assert runs > 100, f"seed {seed}: only {runs} runs"


# ---- refusals ----

def test_paths_with_a_nul_are_refused_as_open_refuses_them(tmp_path, example):
    target = tmp_path / "report.txt"
    for call in (lambda: example.save(str(target) + "\0.cfb"), lambda: cf.load(str(target) + "\0.cfb")):
        with pytest.raises(ValueError, match="null byte"):
            call()
    with pytest.raises(ValueError, match="null byte"):
        open(str(target) + "\0.cfb", "wb")
    assert list(tmp_path.iterdir()) == []


def test_an_evaluation_too_large_for_memory_raises_memory_error(example):
    huge = np.broadcast_to(np.float64(0.5), (2**20, 2**20))
    for call in (lambda: example(huge, 0.5), lambda: example.eval_all(0.5, huge)):
        with pytest.raises(MemoryError):
            call()


def test_a_sign_test_that_cannot_tell_ends_within_its_budget_without_the_gil():
    # x is above 0 everywhere but on the side x = 0, which every box touching it keeps unproved.
    x = cf.approximate("x", (0, 1, 0, 1), 1e-3)
    answers = []
    worker = threading.Thread(target=lambda: answers.append(x.is_above((0, 1), (0, 1), 0.0, depth=40)))
    worker.start()
    ticks = 0
    while worker.is_alive():
        ticks += 1
        time.sleep(0.001)
    worker.join()
    assert answers == [(None, None)]
    assert x.is_above((0.25, 1), (0, 1), 0.0, depth=40) == (True, None)
    for depth in (-1, 41, 2**31 - 1):
        with pytest.raises(ValueError, match="depth must be from 0 to 40"):
            x.is_above((0, 1), (0, 1), 0.0, depth=depth)
    assert ticks > 0
