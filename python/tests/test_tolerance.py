"""What approximate promises: the stored form within the tolerance, the report, the warning when a
function misses it, given derivatives checked, limits and Ctrl-C."""
import json
import math
import os
import re
import signal
import subprocess
import tempfile
import threading
import time
import warnings

import numpy as np
import pytest

import compactfunction as cf
from conftest import EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL, tight_grid

CASES = [
    ("sin(3*x)*cos(2*y)", (-1, 1, 0, 1), 2e-3, lambda x, y: np.sin(3 * x) * np.cos(2 * y)),
    ("exp(x*y)", (0, 2, -1, 1), 1e-4, lambda x, y: np.exp(x * y)),
    ("1/(1+x^2+y^2)", (-2, 2, -2, 2), 1e-4, lambda x, y: 1 / (1 + x * x + y * y)),
    ("exp(-20*(x^2+y^2))", (-1, 1, -1, 1), 1e-3, lambda x, y: np.exp(-20 * (x * x + y * y))),
    ("tanh(10*(x+y-1))", (0, 1, 0, 1), 1e-5, lambda x, y: np.tanh(10 * (x + y - 1))),
]


def grid_error(function, reference, rect, n=401):
    x, y = np.meshgrid(np.linspace(rect[0], rect[1], n), np.linspace(rect[2], rect[3], n))
    return float(np.max(np.abs(function(x, y) - reference(x, y))))


@pytest.mark.parametrize("expression, rect, tol, reference", CASES)
def test_what_is_stored_and_read_back_meets_the_tolerance(expression, rect, tol, reference):
    with warnings.catch_warnings():
        warnings.simplefilter("error", cf.ToleranceWarning)
        f, report = cf.approximate(expression, rect, tol, with_report=True)
    assert report["stored"]["certified"]
    assert report["check"]["value"]["max_error"] + report["stored"]["quantisation_bound"] <= tol
    for format in ("bits", "compact"):
        stored = cf.from_bytes(f.to_bytes(format))
        assert stored.quantum == f.quantum == report["quantum"]
        assert grid_error(stored, reference, rect) <= tol


def test_the_half_tolerance_quantum_warns_when_the_stored_form_misses():
    with pytest.warns(cf.ToleranceWarning, match="of the stored form"):
        f, report = cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL, quantum="half-tolerance", with_report=True)
    assert f.quantum == EXAMPLE_TOL / 2
    assert not report["check"]["within_tolerance"]
    assert report["stored"]["value"]["max_error"] > EXAMPLE_TOL


def test_the_report_is_the_tools(compactfn):
    _, report = cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL, with_report=True)
    tool = json.loads(subprocess.run([compactfn, "approx", "--json"], capture_output=True, text=True,
                                     check=True).stdout)
    for key in ("tolerance", "quantum", "examined", "host_evaluations", "check", "stored", "depth_limit"):
        assert report[key] == tool[key], key


def test_a_run_stopped_by_the_depth_limit_warns_and_says_where():
    with pytest.warns(cf.ToleranceWarning, match="depth limit of 12 levels near") as caught:
        f, report = cf.approximate("max(x,y)", (0, 1, 0, 1), 1e-5, with_report=True)
    assert len(caught) == 1
    assert report["depth_limit"]["nodes"] > 0
    assert abs(report["depth_limit"]["x"] - report["depth_limit"]["y"]) < 1e-3
    assert len(f) == report["nodes"]


@pytest.mark.parametrize("given, name", [(("0", "x", "1"), "fx"), (("y", "0", "1"), "fy"),
                                         (("y", "x", "0"), "fxy")])
def test_wrong_derivatives_are_refused_unless_trusted(given, name):
    fx, fy, fxy = given
    with pytest.raises(ValueError, match=f"the given {name} does not match f at"):
        cf.approximate("x*y", (0, 1, 0, 1), 1e-2, fx=fx, fy=fy, fxy=fxy)
    with pytest.raises(ValueError, match=f"the given {name} does not match f at"):
        cf.approximate(lambda x, y: x * y, (0, 1, 0, 1), 1e-2,
                       **{k: (lambda e: (lambda x, y: eval(e, {"x": x, "y": y})))(e)
                          for k, e in zip(("fx", "fy", "fxy"), given)})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", cf.ToleranceWarning)
        assert len(cf.approximate("x*y", (0, 1, 0, 1), 1e-2, fx=fx, fy=fy, fxy=fxy, trust_derivatives=True)) > 4


@pytest.mark.parametrize("kwargs, message", [
    ({"max_nodes": 100}, "more than 100 refinement nodes"),
    ({"max_seconds": 1e-6}, "took more than 1e-06 s"),
])
def test_limits_stop_the_run(kwargs, message):
    with pytest.raises(ValueError, match=message):
        cf.approximate("tanh(10*(x+y-1))", (0, 1, 0, 1), 1e-7, **kwargs)


@pytest.mark.parametrize("kwargs, message", [
    ({"max_nodes": 0}, "max_nodes"), ({"max_seconds": 0.0}, "max_seconds"), ({"max_seconds": math.nan}, "max_seconds"),
    ({"quantum": "half"}, "quantum"), ({"check_grid": 1}, "check_grid"),
])
def test_bad_options_are_refused(kwargs, message):
    with pytest.raises(ValueError, match=message):
        cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL, **kwargs)


def interrupt_after(seconds):
    timer = threading.Timer(seconds, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    return timer


# A function that refines down to the last level nearly everywhere: minutes of work.
NOISY = "1e-4*sin(1000*x*y)"


@pytest.mark.parametrize("f, kwargs", [
    (NOISY, {}),
    (lambda x, y: 1e-4 * math.sin(1000 * x * y),
     {"fx": lambda x, y: 0.1 * y * math.cos(1000 * x * y), "fy": lambda x, y: 0.1 * x * math.cos(1000 * x * y),
      "fxy": lambda x, y: 0.1 * math.cos(1000 * x * y) - 100 * x * y * math.sin(1000 * x * y)}),
])
def test_ctrl_c_interrupts_promptly(f, kwargs):
    # Python's own handler, which a process started in the background of a shell lacks: SIGINT comes
    # ignored from there.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    timer = interrupt_after(0.3)
    start = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            cf.approximate(f, (0, 1, 0, 1), 1e-5, max_seconds=600.0, **kwargs)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, previous)
    assert time.monotonic() - start < 5.0


def test_info_describes_the_stored_form(example):
    info = example.info()
    assert info["quantum"] == example.quantum
    for format in ("bits", "compact"):
        assert info["encodings"][format]["file_bytes"] == len(example.to_bytes(format))


def tight_mosaic():
    with tempfile.TemporaryDirectory() as folder:
        cf.Mosaic.build(tight_grid(), 1.0, tile=(3, 3), out=folder)


# Every way to a function that can miss its tolerance, with what its warning names.
MISSES = [
    ("approximate", lambda: cf.approximate("max(x,y)", (0, 1, 0, 1), 1e-5),
     r"^the error of the value measured on the check grid, \S+ at \(x, y\) = \(\S+, \S+\), exceeds the tolerance "
     r"1e-05: refinement stopped at the depth limit of 12 levels near \(x, y\) = \(\S+, \S+\)$"),
    ("from_grid", lambda: cf.from_grid(np.linspace(0, 1, 65), np.linspace(0, 1, 65),
                                       np.sin(40 * np.add.outer(np.linspace(0, 1, 65), np.linspace(0, 1, 65))), 1e-6),
     r"^the error of the stored function measured at the samples, \S+ at \(x, y\) = \(\S+, \S+\), exceeds the "
     r"tolerance 1e-06$"),
    ("from_values", lambda: cf.from_values(lambda x, y: np.sin(40 * x) * np.cos(40 * y), (0, 1, 0, 1), 1e-6,
                                           max_samples=17),
     r"^the error of the stored function measured at the (samples|cells' midpoints), \S+ at \(x, y\) = \(\S+, \S+\), "
     r"exceeds the tolerance 1e-06$"),
    ("Surface", lambda: cf.Surface("x", "y", "0.01*sin(20000*x)", (0.0, 1.5, 0.0, 3.0), 1e-5),
     r"^the 3-D distance measured on the check grid, \S+ at \(u, v\) = \(\S+, \S+\), exceeds the tolerance 1e-05$"),
    ("Mosaic", tight_mosaic,
     r"^the mosaic's largest error at the samples, as stored, 1000\.0 at \(x, y\) = \(1e-13, 3\.0\), exceeds the "
     r"tolerance 1\.0: in tile \(1, 0\), 1 of 4 tiles above it$"),
]


@pytest.mark.parametrize("make, pattern", [case[1:] for case in MISSES], ids=[case[0] for case in MISSES])
def test_every_missed_tolerance_warns_in_one_shape_at_the_callers_line(make, pattern):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", cf.ToleranceWarning)
        make()
    misses = [w for w in caught if issubclass(w.category, cf.ToleranceWarning)]
    assert len(misses) == 1
    assert re.match(pattern, str(misses[0].message)), str(misses[0].message)
    # The lambda above made the call: the warning points at this file, not at pytest's.
    assert misses[0].filename == __file__
