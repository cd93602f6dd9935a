"""Prints the references of median_test_api_test.cpp.

Exact p-values of the median test: every count vector a with sum c (group by
group, merging vectors of one exact statistic), weighed by the exact integers
prod C(n_j, a_j) over C(N, c), in rationals; printed to 40 digits by mpmath.
A vector counts when its statistic T reaches the observed one less the
tolerance sqrt(2.23e-16), T compared exactly. Where the groups are too large
for integers, the weights come from mpmath's log-gamma at 60 digits. Also
scipy's statistic, median and table for a few samples (scipy as a black box).

Run with Debian's python3 (python3-mpmath, python3-scipy).
"""
from fractions import Fraction
import math

import mpmath as m

m.mp.dps = 60
TOLERANCE = Fraction(math.sqrt(2.23e-16))


def statistic(a, n, c):
    """T = ((N - 1) N) / ((N - c) c) sum_j ((a_j - c n_j) / N)^2 / n_j, exactly."""
    total = sum(n)
    s = sum(Fraction((aj - c * nj) ** 2, nj) for aj, nj in zip(a, n) if nj > 0)
    return Fraction((total - 1) * total, (total - c) * c) * s / total ** 2


def exact_p(n, a):
    """(p, gap): the p-value, and how near any vector's T comes to the
    threshold relative to T (far above rounding, so the library decides every
    vector as the exact arithmetic does)."""
    c, total = sum(a), sum(n)
    threshold = statistic(a, n, c) - TOLERANCE
    # (a_j - c n_j)^2 / n_j in units of 1 / L: whole numbers.
    common = math.lcm(*[nj for nj in n if nj > 0])
    term = lambda aj, nj: (aj - c * nj) ** 2 * (common // nj) if nj else 0
    # states: (placed, scaled sum of the terms) -> summed weight; the last
    # group takes what is left.
    states = {(0, 0): 1}
    for nj in n[:-1]:
        nxt = {}
        for (placed, s), w in states.items():
            for aj in range(0, min(nj, c - placed) + 1):
                key = (placed + aj, s + term(aj, nj))
                nxt[key] = nxt.get(key, 0) + w * math.comb(nj, aj)
        states = nxt
    factor = Fraction((total - 1) * total, (total - c) * c) / (total ** 2 * common)
    tail, gap, last = 0, None, n[-1]
    for (placed, s), w in states.items():
        rest = c - placed
        if rest > last:
            continue
        t = factor * (s + term(rest, last))
        g = abs(t - threshold) / threshold
        gap = g if gap is None else min(gap, g)
        if t >= threshold:
            tail += w * math.comb(last, rest)
    return Fraction(tail, math.comb(total, c)), gap


def two_groups_p(n1, n2, a1, a2):
    """The same for two large groups, weights from log-gamma."""
    n, a = [n1, n2], [a1, a2]
    c, total = a1 + a2, n1 + n2
    threshold = statistic(a, n, c) - TOLERANCE
    lf = lambda x: m.loggamma(x + 1)
    base = lf(n1) + lf(n2) - lf(total) + lf(c) + lf(total - c)
    tail, gap = m.mpf(0), None
    for x in range(max(0, c - n2), min(c, n1) + 1):
        t = statistic([x, c - x], n, c)
        g = abs(t - threshold) / threshold
        gap = g if gap is None else min(gap, g)
        if t >= threshold:
            tail += m.exp(base - lf(x) - lf(n1 - x) - lf(c - x) - lf(n2 - c + x))
    return tail, gap


def show(name, p, gap=None):
    note = "" if gap is None else f"  (nearest vector {float(gap):.1e} of T from the threshold)"
    print(f"{name}: {m.nstr(m.mpf(p.numerator) / p.denominator if isinstance(p, Fraction) else p, 40)}{note}")


CASES = [
    ("three groups of 8, balanced", [8, 8, 8], [4, 4, 4]),
    ("two groups of five, 4 and 1", [5, 5], [4, 1]),
    ("unequal sizes", [3, 9, 1, 7, 4], [1, 6, 0, 2, 3]),
    ("empty groups among others", [0, 5, 0, 4, 3, 0], [0, 1, 0, 4, 0, 0]),
    ("statistics closer than the tolerance", [31, 32, 29, 908], [20, 11, 19, 450]),
    ("three groups of 300 near p = 0.05", [300, 300, 300], [165, 150, 135]),
    ("three groups of 300, far in the tail", [300, 300, 300], [260, 150, 40]),
    ("two groups of 500, separated", [500, 500], [500, 0]),
    ("1200 groups of 2, five above", [2] * 1200, [1, 0, 2] + [0] * 1193 + [1, 1, 0, 0]),
    ("five groups of 12 to 16", [12, 13, 14, 15, 16], [10, 8, 5, 3, 9]),
]

for name, n, a in CASES:
    p, gap = exact_p(n, a)
    show(name, p, gap)

for n1, n2, a1, a2 in [(2500, 2500, 1400, 1100), (1000, 1000, 560, 440)]:
    show(f"two groups of {n1} and {n2}, {a1} and {a2}", *two_groups_p(n1, n2, a1, a2))

try:
    from scipy.stats import median_test

    samples = [[1, 2, 3, 10], [4, 5, 6], [7, 8, 9, 9.5, 11]]
    tied = [[2, 2, 5, 6], [2, 1, 7], [2, 9, 2, 3, 3, 2]]
    for name, groups in [("distinct", samples), ("tied", tied)]:
        for ties in ("below", "above"):
            s, p, med, table = median_test(*groups, correction=False, ties=ties)
            print(f"scipy {name}, ties {ties}: statistic {s!r} median {med!r} table {table.tolist()}")
except ImportError:
    pass
