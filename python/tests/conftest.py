import math
import os
import pathlib
import shutil

import numpy as np
import pytest

import compactfunction as cf

# The example of the command line: 25 nodes, 413 refinement nodes examined.
EXAMPLE = "sin(3*x)*cos(2*y)"
EXAMPLE_RECT = (-1.0, 1.0, 0.0, 1.0)
EXAMPLE_TOL = 2e-3


def example_callables():
    """The example and its derivatives as Python callables, factors in the order of the derived expressions."""
    return dict(
        f=lambda x, y: math.sin(3 * x) * math.cos(2 * y),
        fx=lambda x, y: 3 * math.cos(2 * y) * math.cos(3 * x),
        fy=lambda x, y: -2 * math.sin(2 * y) * math.sin(3 * x),
        fxy=lambda x, y: -6 * math.cos(3 * x) * math.sin(2 * y),
    )


def tight_grid():
    """(x, y, z) whose mosaic in tiles of 3 x 3 misses in tile (1, 0) only, by 1000 at (1e-13, 3): two
    samples closer together than the fit's depth limit resolves."""
    x = np.array([0.0, 1e-13, 1.0, 2.0, 3.0])
    y = np.arange(5.0)
    z = np.zeros((5, 5))
    z[3:, 1] = 1000.0
    return x, y, z


@pytest.fixture(scope="session")
def example():
    return cf.approximate(EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL)


@pytest.fixture(scope="session")
def compactfn():
    """The command-line tool of the same build, for comparisons with the C++ side."""
    path = os.environ.get("COMPACTFN_EXECUTABLE") or shutil.which("compactfn")
    if not path:
        pytest.skip("set COMPACTFN_EXECUTABLE to the compactfn tool to compare with it")
    return str(pathlib.Path(path).resolve())
