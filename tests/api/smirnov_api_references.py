#!/usr/bin/env python3
"""Prints the exact p-values of tarvik_ks_2samp's reference table, from
path counts in Python integers, to 25 digits with mpmath.

Each case's samples are x_k = sx ((a k) % m) + ox for k < nx and
y_k = sy ((b k + c) % m) + oy for k < ny: whole numbers, made alike by the
test. A split is a lattice path over the runs of equal pooled values;
it reaches the observed statistic where, at the end of a run,
g = i ny - j nx (or -g, or either) is at least the observed value less
floor(sqrt(2.23e-16) nx ny). The p-value is the share of the C(N, nx) splits
that do: C(N, nx) minus the paths that never do, exactly, over C(N, nx).
"""
import math

import mpmath

mpmath.mp.dps = 60

# name, nx, ny, a, b, c, m, sx, ox, sy, oy
CASES = [
    ("no shift", 30, 40, 7, 11, 3, 41, 2, 0, 2, 1),
    ("moderate, no ties", 30, 40, 7, 11, 3, 41, 2, 0, 2, 21),
    ("moderate, x larger", 30, 40, 7, 11, 3, 41, 2, 0, 2, -21),
    ("ties, 13 values", 100, 120, 5, 7, 2, 13, 1, 0, 1, 2),
    ("ties, x larger", 100, 120, 5, 7, 2, 13, 1, 0, 1, -3),
    ("ties, 9 values", 60, 45, 3, 4, 1, 9, 1, 0, 1, 2),
    ("unequal sizes", 7, 500, 3, 5, 0, 503, 2, 0, 2, 41),
    ("where 1 - P loses digits", 1000, 1007, 1, 1, 0, 1008, 2014, 1, 2000, 302100),
    ("far tail, no ties", 400, 400, 7, 11, 0, 401, 2, 0, 2, 421),
    ("far tail, ties, x larger", 300, 250, 7, 3, 1, 61, 1, 0, 1, -29),
    ("very far tail", 1000, 1000, 7, 11, 0, 1009, 2, 0, 2, 1521),
]
SIDES = ("two_sided", "less", "greater")


def samples(nx, ny, a, b, c, m, sx, ox, sy, oy):
    x = [sx * ((a * k) % m) + ox for k in range(nx)]
    y = [sy * ((b * k + c) % m) + oy for k in range(ny)]
    return x, y


def runs(x, y):
    values = sorted(set(x) | set(y))
    cx = {v: 0 for v in values}
    cy = {v: 0 for v in values}
    for v in x:
        cx[v] += 1
    for v in y:
        cy[v] += 1
    return [(cx[v], cy[v]) for v in values]


def excursions(rs, nx, ny):
    i = j = 0
    above = below = 0
    for rx, ry in rs:
        i += rx
        j += ry
        g = i * ny - j * nx
        above = max(above, g)
        below = max(below, -g)
    return above, below


def staying(rs, nx, ny, top, bottom):
    """Paths whose g stays within -bottom..top at every end of a run."""
    cur = [0] * (nx + 1)
    cur[0] = 1
    t = 0
    for rx, ry in rs:
        s = rx + ry
        nxt = [0] * (nx + 1)
        for i in range(max(0, t - ny), min(nx, t) + 1):
            count = cur[i]
            if not count:
                continue
            j = t - i
            for add in range(max(0, s - (ny - j)), min(s, nx - i) + 1):
                nxt[i + add] += count * math.comb(s, add)
        t += s
        for i in range(nx + 1):
            g = i * ny - (t - i) * nx
            if g > top or -g > bottom:
                nxt[i] = 0
        cur = nxt
    return cur[nx]


def main():
    tol = math.sqrt(2.23e-16)
    for name, nx, ny, a, b, c, m, sx, ox, sy, oy in CASES:
        x, y = samples(nx, ny, a, b, c, m, sx, ox, sy, oy)
        rs = runs(x, y)
        above, below = excursions(rs, nx, ny)
        steps = math.floor(tol * nx * ny)
        never = nx * ny + 1
        reach = {
            "two_sided": (max(above, below) - steps,) * 2,
            "greater": (above - steps, never),
            "less": (never, below - steps),
        }
        total = math.comb(nx + ny, nx)
        ps = []
        for side in SIDES:
            up, down = reach[side]
            if up <= 0 or down <= 0:
                ps.append(mpmath.mpf(1))
                continue
            stay = staying(rs, nx, ny, up - 1, down - 1)
            ps.append(mpmath.mpf(total - stay) / total)
        cells = ", ".join(mpmath.nstr(p, 25, min_fixed=1, max_fixed=0) for p in ps)
        print(f'    {{"{name}", {nx}, {ny}, {a}, {b}, {c}, {m}, {sx}, {ox}, {sy}, {oy}, '
              f"{len(rs) < nx + ny:d}, {{{cells}}}}},")


if __name__ == "__main__":
    main()
