"""Prints the 2 x 2 references of fisher_exact_api_test.cpp (mpmath, 60 digits).

For [[a, b], [c, d]], X is the first cell given the margins. P(X = x) comes
from log-gamma at the mode and from exact ratios of neighbouring terms
elsewhere; each side is summed until its terms fall below 1e-50 of the
observed term. Two-sided counts the x with log P(x) <= log P(a) + 3.45254e-7.
"""
import mpmath as m

m.mp.dps = 60
BAND = m.mpf("3.45254e-7")

CASES = [
    (3, 1, 1, 3),
    (1, 9, 11, 3),
    (10, 11, 12, 11),
    (0, 5, 5, 0),
    (2, 7, 8, 2),
    (2, 30, 40, 10),
    (100, 3, 2, 100),
    (1000, 999, 998, 1003),
    (500, 520, 480, 510),
    (61, 39, 43, 57),
    (20000, 20037, 19950, 20000),
    (30000, 30037, 29950, 30000),
    (2501500, 2498500, 2498500, 2501500),
    (2480000, 2520000, 2520000, 2480000),
    (5829225, 5692693, 5760959, 5760959),
    (7, 0, 0, 1),
    (1, 200, 300, 2),
]


def lf(n):
    return m.loggamma(m.mpf(n) + 1)


def references(a, b, c, d):
    n, k, total = a + b, a + c, a + b + c + d
    lo, hi = max(0, n + k - total), min(n, k)

    def up(x):  # P(x + 1) / P(x)
        return m.mpf((n - x) * (k - x)) / ((x + 1) * (total - n - k + x + 1))

    mode = ((n + 1) * (k + 1)) // (total + 2)
    mode = min(max(mode, lo), hi)
    log_mode = lf(k) - lf(mode) - lf(k - mode) + lf(total - k) - lf(n - mode) - lf(total - k - n + mode) \
        - lf(total) + lf(n) + lf(total - n)
    terms = {mode: m.mpf(1)}
    x, t = mode, m.mpf(1)
    while x < hi:
        t *= up(x)
        x += 1
        terms[x] = t
        if x > a and x > mode + 10 and t < terms.get(a, t) * m.mpf("1e-50"):
            break
    x, t = mode, m.mpf(1)
    while x > lo:
        t /= up(x - 1)
        x -= 1
        terms[x] = t
        if x < a and x < mode - 10 and t < terms.get(a, t) * m.mpf("1e-50"):
            break
    if a not in terms:
        raise SystemExit("the walk did not reach a")
    scale = m.exp(log_mode)
    ta = terms[a]
    limit = ta * m.exp(BAND)
    less = sum(t for x, t in terms.items() if x <= a) * scale
    greater = sum(t for x, t in terms.items() if x >= a) * scale
    two = sum(t for t in terms.values() if t <= limit) * scale
    return less, greater, two, ta * scale


def two_by_three(first, second):
    """Two-sided, every table of the 2 x 3 margins (the first row's first two cells)."""
    r1, r2 = sum(first), sum(second)
    c = [x + y for x, y in zip(first, second)]
    total = r1 + r2
    const = lf(r1) + lf(r2) + sum(lf(x) for x in c) - lf(total)

    def lp(x0, x1):
        x2 = r1 - x0 - x1
        return const - lf(x0) - lf(x1) - lf(x2) - lf(c[0] - x0) - lf(c[1] - x1) - lf(c[2] - x2)

    observed = lp(first[0], first[1])
    p = m.mpf(0)
    for x0 in range(0, min(c[0], r1) + 1):
        for x1 in range(max(0, r1 - x0 - c[2]), min(c[1], r1 - x0) + 1):
            lpx = lp(x0, x1)
            if lpx <= observed + BAND:
                p += m.exp(lpx)
    return p


def two_by_three_walk(first, second):
    """Two-sided, as two_by_three, for totals where every table is too many:
    for each first cell, the terms of the second from their mode outwards by
    exact ratios, each walk stopped once its terms fall below 1e-45 of both
    its mode and the observed term (what is left is below 1e-40 of p)."""
    r1 = sum(first)
    c = [x + y for x, y in zip(first, second)]
    total = r1 + sum(second)
    const = lf(r1) + lf(total - r1) + sum(lf(x) for x in c) - lf(total)

    def lp(x0, x1):
        x2 = r1 - x0 - x1
        return const - lf(x0) - lf(x1) - lf(x2) - lf(c[0] - x0) - lf(c[1] - x1) - lf(c[2] - x2)

    limit = m.exp(lp(first[0], first[1]) + BAND)
    tiny = m.mpf("1e-45")
    p = m.mpf(0)
    for x0 in range(0, min(c[0], r1) + 1):
        lo, hi = max(0, r1 - x0 - c[2]), min(c[1], r1 - x0)
        if lo > hi:
            continue

        def up(x1):  # P(x1 + 1) / P(x1)
            x2 = r1 - x0 - x1
            return m.mpf(x2 * (c[1] - x1)) / ((x1 + 1) * (c[2] - x2 + 1))

        a, b = lo, hi
        while a < b:
            mid = (a + b) // 2
            if up(mid) >= 1:
                a = mid + 1
            else:
                b = mid
        top = m.exp(lp(x0, a))
        if top < tiny * limit:
            continue  # the whole walk lies below that
        term, x1 = top, a
        while True:
            if term <= limit:
                p += term
            if (term < tiny * top and term < tiny * limit) or x1 == hi:
                break
            term *= up(x1)
            x1 += 1
        term, x1 = top, a
        while x1 > lo:
            x1 -= 1
            term /= up(x1)
            if term <= limit:
                p += term
            if term < tiny * top and term < tiny * limit:
                break
    return p


for first, second in (([2, 8, 49990], [8, 3, 49989]), ([20, 5, 3], [20000000, 13, 7]),
                      ([1, 2, 3], [20000000, 1, 2]), ([40, 30, 25], [900000, 800000, 700000]),
                      ([0, 3, 9], [1500000, 40, 2])):
    print(first, second, m.nstr(two_by_three(first, second), 20))
for first, second in (([200, 800, 49000], [800, 300, 48700]), ([1300, 800, 700], [10000000, 5000000, 4997500]),
                      ([700, 560, 250], [640, 620, 230]), ([1200, 300, 80], [1150, 350, 60]),
                      ([12000, 3000, 800], [11500, 3500, 600]), ([7000, 5600, 2500], [6400, 6200, 2300])):
    print(first, second, m.nstr(two_by_three_walk(first, second), 20))
for case in CASES:
    less, greater, two, p = references(*case)
    print("{%s, %s, %s, %s, %s, %s, %s, %s}," % (*case, *(m.nstr(v, 20) for v in (less, greater, two, p))))
