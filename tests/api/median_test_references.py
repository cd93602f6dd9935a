"""Prints the references of median_test_api_test.cpp.

Exact p-values of the median test: the count vectors a with sum c, weighed by
the exact integers prod C(n_j, a_j) over C(N, c), in rationals; printed to 40
digits by mpmath. A vector counts when its chi-square

    X^2 = (1 / (c (N - c))) sum_j (N a_j - c n_j)^2 / n_j

reaches the observed one less the tolerance sqrt(2.23e-16), compared
exactly. The groups but the last two are walked with states (count placed,
sum of their terms) that merge vectors of one exact sum; for each count left
to the last two groups, X^2 is a convex quadratic in the first one's count, so
the vectors that fall short form one run, found by integer arithmetic, and
prefix sums of C(n_{k-1}, x) C(n_k, r - x) weigh it. Two groups are also
checked against P(|A - E| >= |a - E|) of a hypergeometric A in mpmath.
Also scipy's statistic, median and table for a few samples (scipy as a black
box). The largest case takes some minutes; a part of a name as argument
prints only the cases whose names hold it.

Run with Debian's python3 (python3-mpmath, python3-scipy).
"""
from fractions import Fraction
import math
import sys

import mpmath as m

m.mp.dps = 60
TOLERANCE = Fraction(math.sqrt(2.23e-16))


def exact_p(n, a, tolerance=TOLERANCE):
    """(p, gap): the p-value, and how near any vector's X^2 comes to the
    threshold relative to it (far above rounding, so the library decides
    every vector as the exact arithmetic does)."""
    # Empty groups add nothing to X^2 and a factor 1 to the weights.
    n, a = [nj for nj in n if nj], [aj for aj, nj in zip(a, n) if nj]
    k, c, total = len(n), sum(a), sum(n)
    if k < 2 or c == 0 or c == total:
        return Fraction(1), None
    common = math.lcm(*n)
    # X^2 c (N - c) L in whole numbers: sum_j (N a_j - c n_j)^2 (L / n_j).
    term = lambda aj, nj: (total * aj - c * nj) ** 2 * (common // nj)
    observed = sum(term(aj, nj) for aj, nj in zip(a, n))
    band = tolerance * c * (total - c) * common
    least = observed - math.floor(band)  # a vector counts when its sum is >= this
    # How far a sum lies from the threshold, relative to it (in doubles:
    # enough for a distance, not for a decision).
    threshold = float(observed - band)
    distance = lambda key: abs(float(key - observed) + float(band)) / abs(threshold)

    # Groups 0 .. k - 4 walked, merging equal states; group k - 3 takes
    # what the last two leave.
    states = {(0, 0): 1}
    for nj in n[: max(0, k - 3)]:
        nxt = {}
        for (placed, s), w in states.items():
            for aj in range(0, min(nj, c - placed) + 1):
                key = (placed + aj, s + term(aj, nj))
                nxt[key] = nxt.get(key, 0) + w * math.comb(nj, aj)
        states = nxt
    by_placed = {}
    for (placed, s), w in states.items():
        by_placed.setdefault(placed, []).append((s, w))
    forced = n[k - 3] if k >= 3 else 0
    u, v = n[k - 2], n[k - 1]
    cu = [math.comb(u, x) for x in range(u + 1)]
    cv = [math.comb(v, y) for y in range(v + 1)]
    cf = [math.comb(forced, x) for x in range(forced + 1)]
    pu, qv = common // u, common // v
    tail, gap = 0, None
    for r in range(0, min(c, u + v) + 1):
        lowest, highest = max(0, r - v), min(u, r)
        if lowest > highest:
            continue
        # prefix[i]: the weight of x = lowest .. lowest + i - 1.
        prefix = [0]
        for x in range(lowest, highest + 1):
            prefix.append(prefix[-1] + cu[x] * cv[r - x])
        # The last two groups' terms: A x^2 + B x + C0.
        shift = total * r - c * v
        big_a = total * total * (pu + qv)
        big_b = -2 * total * (pu * c * u + qv * shift)
        c0 = pu * (c * u) ** 2 + qv * shift**2
        # The whole number nearest the vertex -B / 2A, in range.
        centre = min(max((-big_b + big_a) // (2 * big_a), lowest), highest)
        for placed_before in range(max(0, c - r - forced), c - r + 1):
            for s, w in by_placed.get(placed_before, ()):
                aj = c - r - placed_before
                if k >= 3:
                    s += term(aj, forced)
                    w *= cf[aj]
                value = lambda x: s + big_a * x * x + big_b * x + c0
                # x falls short when A x^2 + B x + C < 0, C = C0 + s - least:
                # (2 A x + B)^2 < D = B^2 - 4 A C.
                disc = big_b * big_b - 4 * big_a * (c0 + s - least)
                near = {centre}
                counted = prefix[-1]
                if disc > 0:
                    root = math.isqrt(disc)
                    if root * root == disc:
                        root -= 1
                    lo = max(lowest, -((root + big_b) // (2 * big_a)))
                    hi = min(highest, (root - big_b) // (2 * big_a))
                    if lo <= hi:
                        counted -= prefix[hi - lowest + 1] - prefix[lo - lowest]
                        near |= {lo - 1, lo, hi, hi + 1}
                for x in near:
                    if lowest <= x <= highest:
                        g = distance(value(x))
                        gap = g if gap is None else min(gap, g)
                tail += w * counted
    return Fraction(tail, math.comb(total, c)), gap


def hypergeometric_two_sided(n1, n2, a1, a2):
    c, total = a1 + a2, n1 + n2
    # |A - E| >= |a1 - E| with E = c n1 / N, compared in integers.
    far = abs(total * a1 - c * n1)
    tail = m.mpf(0)
    for x in range(max(0, c - n2), min(c, n1) + 1):
        if abs(total * x - c * n1) >= far:
            tail += m.binomial(n1, x) * m.binomial(n2, c - x)
    return tail / m.binomial(total, c)


def show(name, p, gap=None):
    note = "" if gap is None else f"  (nearest vector {float(gap):.1e} of X^2 from the threshold)"
    print(f"{name}: {m.nstr(m.mpf(p.numerator) / p.denominator, 40)}{note}", flush=True)


CASES = [
    ("three groups of 8, balanced", [8, 8, 8], [4, 4, 4]),
    ("two groups of five, 4 and 1", [5, 5], [4, 1]),
    ("unequal sizes", [3, 9, 1, 7, 4], [1, 6, 0, 2, 3]),
    ("empty groups among others", [0, 5, 0, 4, 3, 0], [0, 1, 0, 4, 0, 0]),
    ("statistics close together", [31, 32, 29, 908], [20, 11, 19, 450]),
    ("three groups of 300 near p = 0.05", [300, 300, 300], [165, 150, 135]),
    ("three groups of 300, far in the tail", [300, 300, 300], [260, 150, 40]),
    ("two groups of 500, separated", [500, 500], [500, 0]),
    ("1200 groups of 2, five above", [2] * 1200, [1, 0, 2] + [0] * 1193 + [1, 1, 0, 0]),
    ("five groups of 12 to 16", [12, 13, 14, 15, 16], [10, 8, 5, 3, 9]),
    ("two groups of 2500", [2500, 2500], [1400, 1100]),
    ("two groups of 1000", [1000, 1000], [560, 440]),
    # Where a tolerance on T, about N in size, tied vectors that differ.
    ("two groups of 5000, 2553 and 2447", [5000, 5000], [2553, 2447]),
    ("two groups of 5000, 2595 and 2405", [5000, 5000], [2595, 2405]),
    ("three groups of 1000", [1000, 1000, 1000], [520, 490, 490]),
    ("three groups of 3000", [3000, 3000, 3000], [1525, 1490, 1485]),
    ("four groups of 2500", [2500] * 4, [1340, 1190, 1215, 1255]),
    ("seven unequal groups, 87 observations", [11, 9, 10, 14, 15, 13, 15], [0, 3, 0, 2, 10, 0, 8]),
    # (903, 1173, 920) has a chi-square 0.13 tolerances below the observed.
    ("a vector within the tolerance below", [1997, 1999, 2003], [826, 1114, 1056]),
]

for name, n, a in CASES:
    if len(sys.argv) > 1 and sys.argv[1] not in name:
        continue
    p, gap = exact_p(n, a)
    if len(n) == 2:
        check = hypergeometric_two_sided(n[0], n[1], a[0], a[1])
        assert abs(check - m.mpf(p.numerator) / p.denominator) < m.mpf(10) ** -45 * check, name
    show(name, p, gap)
    if "within the tolerance" in name:
        show("  ordered without the tolerance", exact_p(n, a, 0)[0])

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
