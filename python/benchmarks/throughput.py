#!/usr/bin/env python3
"""NumPy evaluation throughput of a compact function, on one thread and on all cores, against
scipy.interpolate.RectBivariateSpline on a grid that reaches the same error.

A measurement, not a test: it prints a Markdown table of points per second (best of several runs)
for scattered points in the rectangle. --quick runs it once on few points.

    PYTHONPATH=build/release/python /usr/bin/python3 python/benchmarks/throughput.py
"""
import argparse
import os
import time

import numpy as np

import compactfunction as cf

EXPRESSION = "sin(3*x)*cos(2*y)"
RECT = (-1.0, 1.0, 0.0, 1.0)
TOLERANCE = 2e-3


def exact(x, y):
    return np.sin(3 * x) * np.cos(2 * y)


def check_grid(points_per_side):
    x, y = np.meshgrid(np.linspace(RECT[0], RECT[1], points_per_side), np.linspace(RECT[2], RECT[3], points_per_side))
    return x.ravel(), y.ravel()


def largest_error(evaluate, points_per_side):
    x, y = check_grid(points_per_side)
    return float(np.max(np.abs(evaluate(x, y) - exact(x, y))))


def matching_spline(target_error, points_per_side):
    """The coarsest cubic interpolating spline on an n x n grid whose error is at most target_error."""
    from scipy.interpolate import RectBivariateSpline

    for n in range(4, 2000):
        xs, ys = np.linspace(RECT[0], RECT[1], n), np.linspace(RECT[2], RECT[3], n)
        spline = RectBivariateSpline(xs, ys, exact(xs[:, None], ys[None, :]), kx=3, ky=3, s=0)
        error = largest_error(lambda x, y: spline.ev(x, y), points_per_side)
        if error <= target_error:
            return spline, n, error
    raise RuntimeError("no grid reaches the error")


def points_per_second(evaluate, x, y, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        evaluate(x, y)
        best = min(best, time.perf_counter() - start)
    return x.size / best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=2_000_000, help="scattered points per evaluation")
    parser.add_argument("--repeats", type=int, default=5, help="runs per measurement; the best counts")
    parser.add_argument("--quick", action="store_true", help="one run on few points, as the test script does")
    options = parser.parse_args()
    if options.quick:
        options.points, options.repeats = 20_000, 1
    side = 101 if options.quick else 401

    function = cf.approximate(EXPRESSION, RECT, TOLERANCE)
    error = largest_error(function, side)
    rng = np.random.default_rng(1)
    x, y = rng.uniform(RECT[0], RECT[1], options.points), rng.uniform(RECT[2], RECT[3], options.points)
    cores = os.cpu_count()

    rows = [
        (f"compact function, 1 thread ({len(function)} nodes)", error,
         points_per_second(lambda a, b: function(a, b, threads=1), x, y, options.repeats)),
        (f"compact function, {cores} threads", error,
         points_per_second(lambda a, b: function(a, b), x, y, options.repeats)),
    ]
    try:
        spline, n, spline_error = matching_spline(error, side)
        rows.append((f"RectBivariateSpline, cubic on {n} x {n} grid", spline_error,
                     points_per_second(lambda a, b: spline.ev(a, b), x, y, options.repeats)))
    except ImportError:
        print("(SciPy is not installed: no comparison)")

    print(f"{EXPRESSION} on {RECT}, tolerance {TOLERANCE}; {options.points} scattered points, "
          f"error measured on a {side} x {side} grid")
    print("| evaluator | max error | points per second |")
    print("|---|---|---|")
    for name, row_error, rate in rows:
        print(f"| {name} | {row_error:.3g} | {rate:.3g} |")


if __name__ == "__main__":
    main()
