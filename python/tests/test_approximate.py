import gc
import math
import subprocess
import threading
import weakref

import numpy as np
import pytest

import compactfunction as cf
from conftest import EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL, example_callables

EXAMPLE_SLOTS = {"SouthWest": 1, "SouthEast": 1, "NorthWest": 1, "NorthEast": 1,
                 "West": 2, "East": 2, "South": 7, "North": 7, "Center": 3}


class Counted:
    """A callable that counts its calls and can fail at one of them."""

    def __init__(self, function, fail_at=None, error=None):
        self.function, self.fail_at, self.error, self.calls = function, fail_at, error, 0

    def __call__(self, x, y):
        self.calls += 1
        if self.calls == self.fail_at:
            raise self.error
        return self.function(x, y)


def counted_example(**failure):
    """The example's four callables, counted; failure = {name: (call number, exception)}."""
    callables = {}
    for name, function in example_callables().items():
        fail_at, error = failure.get(name, (None, None))
        callables[name] = Counted(function, fail_at, error)
    return callables


def approximate_callables(callables, **options):
    f, rest = callables["f"], {k: v for k, v in callables.items() if k != "f"}
    return cf.approximate(f, EXAMPLE_RECT, EXAMPLE_TOL, **rest, **options)


def test_callables_and_expression_give_the_engine_tree_of_the_example(example):
    callables = counted_example()
    from_callables, report = approximate_callables(callables, with_report=True)

    assert len(example) == len(from_callables) == 25
    assert {k: v for k, v in example.info()["nodes"].items() if k != "total"} == EXAMPLE_SLOTS
    # Every examined position asks once for each output: the four corners and 413 refinement nodes.
    assert report["examined"] == 413
    assert report["host_evaluations"] == 1668
    # The cross derivative is asked for by the engine and, once a point, by the check of the given
    # derivatives on 5 x 5 points; the check grid measures the value and the first derivatives only.
    assert callables["fxy"].calls == 4 + 413 + 25
    # The callables compute the derived expressions in the same order, so every coefficient agrees.
    np.testing.assert_array_equal(from_callables.nodes(), example.nodes())


def test_given_derivative_expressions_are_used_as_given(example):
    given = cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL, fx="3*cos(2*y)*cos(3*x)",
                           fy="-2*sin(2*y)*sin(3*x)", fxy="-6*cos(3*x)*sin(2*y)")
    np.testing.assert_array_equal(given.nodes(), example.nodes())
    # The corners carry the given derivatives, not derived ones.
    corners = cf.approximate(EXAMPLE, EXAMPLE_RECT, 10.0, fx="0", fy="0", fxy="0",
                             trust_derivatives=True).nodes()[:4]
    assert (corners["x_slope"] == 0).all() and (corners["twist"] == 0).all()


@pytest.mark.parametrize("args, kwargs, error, message", [
    ((EXAMPLE, (1, -1, 0, 1), 1e-3), {}, ValueError, "rectangle is not usable"),
    ((EXAMPLE, (0, 1, 1, 1), 1e-3), {}, ValueError, "rectangle is not usable"),
    ((EXAMPLE, (0, math.nan, 0, 1), 1e-3), {}, ValueError, "rectangle is not usable"),
    ((EXAMPLE, (0, 1, -math.inf, 1), 1e-3), {}, ValueError, "rectangle is not usable"),
    ((EXAMPLE, (0, 1, 0), 1e-3), {}, TypeError, "incompatible"),
    ((EXAMPLE, (0, 1, 0, 1), 0.0), {}, ValueError, "tolerance is not usable"),
    ((EXAMPLE, (0, 1, 0, 1), -1e-3), {}, ValueError, "tolerance is not usable"),
    ((EXAMPLE, (0, 1, 0, 1), math.nan), {}, ValueError, "tolerance is not usable"),
    ((EXAMPLE, (0, 1, 0, 1), math.inf), {}, ValueError, "tolerance is not usable"),
    ((EXAMPLE, (0, 1, 0, 1), 5e-324), {}, ValueError, "tolerance is not usable"),
    (("sin(", (0, 1, 0, 1), 1e-3), {}, ValueError, "sin("),
    (("x*z", (0, 1, 0, 1), 1e-3), {}, ValueError, "z"),
    ((EXAMPLE, (0, 1, 0, 1), 1e-3), {"fx": "1"}, ValueError, "fx, fy and fxy go together"),
    ((math.hypot, (0, 1, 0, 1), 1e-3), {}, TypeError, "needs callables fx, fy and fxy"),
    ((math.hypot, (0, 1, 0, 1), 1e-3), {"fx": math.hypot, "fy": math.hypot, "fxy": "1"}, TypeError,
     "needs callables"),
    ((42, (0, 1, 0, 1), 1e-3), {}, TypeError, "expression (str) or a callable"),
    ((EXAMPLE, (0, 1, 0, 1), 1e-3), {"fx": 1, "fy": "0", "fxy": "0"}, TypeError, "expressions (str) for fx"),
])
def test_bad_input_raises(args, kwargs, error, message):
    with pytest.raises(error) as raised:
        cf.approximate(*args, **kwargs)
    assert message in str(raised.value)


@pytest.mark.parametrize("expression", ["sin(", "x*z", "foo(x)", ""])
def test_bad_expressions_give_the_message_of_the_tool(compactfn, expression):
    tool = subprocess.run([compactfn, "approx", "--f", expression], capture_output=True, text=True)
    assert tool.returncode != 0
    with pytest.raises(ValueError) as raised:
        cf.approximate(expression, EXAMPLE_RECT, EXAMPLE_TOL)
    assert tool.stderr.strip() == "compactfn: " + str(raised.value)


class Raised(Exception):
    pass


@pytest.mark.parametrize("name, fail_at", [("f", 1), ("f", 200), ("fx", 3), ("fy", 400), ("fxy", 417)])
def test_an_exception_of_a_callable_propagates_unchanged(name, fail_at):
    error = Raised("from " + name)
    callables = counted_example(**{name: (fail_at, error)})
    # Trusted, the derivatives are not checked first: the calls are the engine's.
    with pytest.raises(Raised) as raised:
        approximate_callables(callables, trust_derivatives=True)
    assert raised.value is error
    # Python is not called again once a callable has failed.
    assert callables[name].calls == fail_at
    assert all(c.calls <= fail_at for c in callables.values())


@pytest.mark.parametrize("name", ["f", "fx", "fy", "fxy"])
def test_an_exception_while_the_derivatives_are_checked_propagates_unchanged(name):
    error = Raised("from " + name)
    callables = counted_example(**{name: (2, error)})
    with pytest.raises(Raised) as raised:
        approximate_callables(callables)
    assert raised.value is error
    assert callables[name].calls == 2


def test_a_failed_approximation_keeps_nothing_alive():
    callables = counted_example(fy=(10, Raised("once")))
    watched = weakref.ref(callables["fy"])
    with pytest.raises(Raised):
        approximate_callables(callables)
    del callables
    gc.collect()
    assert watched() is None


@pytest.mark.parametrize("name, bad, shown", [("f", math.nan, "nan"), ("fx", math.inf, "inf"),
                                              ("fxy", -math.inf, "-inf")])
def test_a_result_that_is_not_finite_names_the_point(name, bad, shown):
    callables = example_callables()
    good = callables[name]
    callables[name] = lambda x, y: bad if (x, y) == (1.0, 0.5) else good(x, y)
    with pytest.raises(ValueError) as raised:
        approximate_callables(callables)
    assert f"{name} returned {shown} at (x, y) = (1.0, 0.5)" in str(raised.value)


@pytest.mark.parametrize("expression, message", [
    ("log(x)", "f returned -inf at (x, y) = (0.0, 0.0)"),
    ("1/(x-0.5)", "f returned inf at (x, y) = (0.5, 0.0)"),
    ("sqrt(y-0.25)", "f returned nan at (x, y) = (0.0, 0.0)"),
])
def test_an_expression_that_is_not_finite_names_the_point(expression, message):
    with pytest.raises(ValueError) as raised:
        cf.approximate(expression, (0, 1, 0, 1), 1e-3)
    assert str(raised.value).startswith(message)


def test_a_result_that_is_not_a_number_raises_type_error():
    callables = example_callables()
    callables["fy"] = lambda x, y: "0.5"
    with pytest.raises(TypeError):
        approximate_callables(callables)


def test_approximations_on_several_python_threads_give_one_function(example):
    results = [None] * 4

    def approximate(k):
        results[k] = cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL).to_bytes()

    threads = [threading.Thread(target=approximate, args=(k,)) for k in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [example.to_bytes()] * len(results)
