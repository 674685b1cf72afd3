"""What the bit format would need if the samples lay on the dyadic grid of their rectangle.

A measurement behind docs/data.md ("The bit format's floor"), not a test. The raster is placed on a
rectangle of 2^L sample intervals each way (padded, so that sample k sits on grid line k) and a plain
coarse-to-fine hierarchical interpolation with value-only nodes is run: at each level pair (a, b), in
order of a + b, every sample whose own node position is (a, b) and whose residual exceeds the bound gets
a node whose value is the residual rounded to whole quanta (the largest power of two at most the
bound). A node's shape is 1 at its position and 0 on every other grid line of its levels and coarser
ones, so each sample is met by its own node and the result is within the bound at every sample. The
bits are counted as the bit format writes them: every node present (the placed ones and their zero
ancestors), one presence bit per child slot, a value field of n + 6 bits (1 when zero) and three zero
slopes, and 40 bytes of header.

Usage: /usr/bin/python3 dyadic_floor.py RASTER.npz [BOUND ...]
(the first array of the .npz; bounds 5 and 20 when none is given)
"""
import math
import sys

import numpy as np


def shape(t):
    t = np.abs(t)
    return np.where(t <= 1, 1 - 3 * t * t + 2 * t**3, 0.0)


def own_level(i, levels):
    """The coarsest level whose grid holds line i of the finest grid (2^levels intervals)."""
    if i in (0, 1 << levels):
        return 0
    level = levels
    while i % 2 == 0:
        i //= 2
        level -= 1
    return level


def fit(z, bound, quantum):
    rows, columns = z.shape
    levels = max(math.ceil(math.log2(max(rows, columns) - 1)), 1)
    n = 1 << levels
    residual = np.full((n + 1, n + 1), np.nan)
    residual[:rows, :columns] = z
    level_of = [own_level(i, levels) for i in range(n + 1)]
    lines = {l: np.array([i for i in range(n + 1) if level_of[i] == l]) for l in range(levels + 1)}
    grid = np.arange(n + 1)
    shapes = {l: shape((grid[:, None] - lines[l][None, :]) / (n >> l if l else n)) for l in lines}
    values = {}
    for total in range(2 * levels + 1):
        for a in range(levels + 1):
            b = total - a
            if not 0 <= b <= levels:
                continue
            r = residual[np.ix_(lines[b], lines[a])]
            off = np.isfinite(r) & (np.abs(r) > bound)
            c = np.where(off, np.round(np.where(off, r, 0.0) / quantum) * quantum, 0.0)
            for j, i in zip(*np.nonzero(c)):
                values[(int(lines[a][i]), int(lines[b][j]))] = c[j, i]
            if np.any(c):
                residual -= shapes[b] @ c @ shapes[a].T
    error = np.nanmax(np.abs(residual[:rows, :columns]))
    return values, level_of, n, error


def parent(x, y, level_of, n):
    a, b = level_of[x], level_of[y]
    if (a, b) in ((0, 0), (1, 0), (0, 1), (1, 1)):
        return None

    def up(p, level):
        step = n >> level
        return next(q for q in (p - step, p + step) if level_of[q] == level - 1)

    if a > b:
        return up(x, a), y
    if b > a:
        return x, up(y, b)
    return up(x, a), up(y, b)


def bits(values, level_of, n, quantum):
    present = set()
    for key in values:
        while key is not None and key not in present:
            present.add(key)
            key = parent(*key, level_of, n)
    total = 9  # the root's slots
    for x, y in present:
        a, b = level_of[x], level_of[y]
        code = int(abs(values.get((x, y), 0.0)) / quantum)
        total += (1 if code == 0 else 6 + code.bit_length()) + 3
        total += 8 if a == b >= 1 else 0 if a == b == 0 else 2
    return total, len(present)


def main():
    data = np.load(sys.argv[1])
    z = np.asarray(data[data.files[0]], dtype=float)
    for bound in [float(b) for b in sys.argv[2:]] or [5.0, 20.0]:
        quantum = 2.0 ** math.floor(math.log2(bound))
        values, level_of, n, error = fit(z, bound, quantum)
        total, nodes = bits(values, level_of, n, quantum)
        print(f"bound {bound:g}: {nodes} nodes ({nodes / z.size:.3f} a sample), "
              f"{total / 8 + 40:.0f} bytes, max error {error:.4g}")


if __name__ == "__main__":
    main()
