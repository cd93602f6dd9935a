"""Prints the references of table_2xc_api_test.cpp: every first row of each
table enumerated with exact rational probabilities and statistics (small
tables), or the hypergeometric tails summed in mpmath at 50 digits (large
tables whose statistic is a function of one count), with the tie band of
1.4933e-8 applied exactly."""
from fractions import Fraction as F
import itertools
import math

import mpmath as m

m.mp.dps = 50
TOL = F(math.sqrt(2.23e-16))


def first_rows(totals, b):
    ranges = [range(0, t + 1) for t in totals]
    for x in itertools.product(*ranges):
        if sum(x) == b:
            yield x


def statistic(x, totals, b, kind, scores):
    n = sum(totals)
    if kind == 1:
        t = F(0)
        for xj, cj in zip(x, totals):
            if cj == 0:
                continue
            e1, e2 = F(b * cj, n), F((n - b) * cj, n)
            t += (xj - e1) ** 2 / e1 + (cj - xj - e2) ** 2 / e2
        return t
    return sum(F(s) * xj for s, xj in zip(scores, x))


def weight(x, totals):
    w = 1
    for xj, cj in zip(x, totals):
        w *= math.comb(cj, xj)
    return w


def tails(t, obs, centre):
    """(below, equal, above, two-sided) memberships of a statistic t."""
    below = t < obs - TOL
    above = t > obs + TOL
    two = centre is not None and abs(t - centre) >= abs(obs - centre) - TOL
    return below, not below and not above, above, two


def show(v):
    return m.nstr(m.mpf(v.numerator) / v.denominator if isinstance(v, F) else v, 40)


def small(name, table, kind, scores=None, centre=None):
    first, second = table
    totals = [a + c for a, c in zip(first, second)]
    b, n = sum(first), sum(totals)
    if kind == 2 and scores is None:
        scores = list(range(1, len(totals) + 1))
    obs = statistic(first, totals, b, kind, scores)
    if kind == 2 and centre is None:
        centre = F(b, n) * sum(F(s) * c for s, c in zip(scores, totals))
    sums = [0, 0, 0, 0]
    for x in first_rows(totals, b):
        w = weight(x, totals)
        for k, member in enumerate(tails(statistic(x, totals, b, kind, scores), obs, centre)):
            if member:
                sums[k] += w
    g = math.comb(n, b)
    below, equal, above, two = (F(s, g) for s in sums)
    print("    // %s" % name)
    print("    {%s, %s, %s, %s}," % (show(below), show(equal), show(above), show(two)))


def one_count(name, table, scores, column, centre=None):
    """A linear statistic that is a function of the total x of the columns in
    `column` (scores 1 there, 0 elsewhere): x is hypergeometric."""
    first, second = table
    totals = [a + c for a, c in zip(first, second)]
    b, n = sum(first), sum(totals)
    k = sum(totals[j] for j in column)
    obs = sum(first[j] for j in column)
    if centre is None:
        centre = F(b * k, n)
    lo, hi = max(0, b - (n - k)), min(k, b)
    # Beyond 60 standard deviations of the mean the terms are below e^-1800.
    sd = math.sqrt(b * k * (n - k) * (n - b) / (n ** 2 * max(n - 1, 1)))
    mean = b * k / n
    lo, hi = max(lo, math.floor(mean - 60 * sd - 1)), min(hi, math.ceil(mean + 60 * sd + 1))
    # P(x) by the ratio of neighbouring terms from an exact anchor at lo.
    p = m.binomial(k, lo) * m.binomial(n - k, b - lo) / m.binomial(n, b)
    sums = [m.mpf(0)] * 4
    for x in range(lo, hi + 1):
        for j, member in enumerate(tails(F(x), F(obs), centre)):
            if member:
                sums[j] += p
        p = p * (k - x) * (b - x) / ((x + 1) * (n - k - b + x + 1))
    print("    // %s" % name)
    print("    {%s, %s, %s, %s}," % tuple(m.nstr(s, 40) for s in sums))


print("  // small tables, every first row")
small("chi-square [[3, 1, 4], [2, 5, 1]]", ([3, 1, 4], [2, 5, 1]), 1)
small("chi-square, a column of 0", ([2, 0, 3, 1], [1, 0, 2, 4]), 1)
small("chi-square 2 x 2", ([10, 11], [12, 11]), 1)
small("linear, scores 1..4", ([1, 2, 3, 4], [4, 3, 2, 1]), 2)
small("linear, scores 1..4, centre 9.5", ([1, 2, 3, 4], [4, 3, 2, 1]), 2, centre=F(19, 2))
small("linear, fractional scores", ([1, 2, 0, 2], [1, 1, 2, 2]), 2, [F(1, 2), F(-5, 4), 2, F(15, 4)])
small("linear, tied scores", ([2, 1, 0, 3, 1], [1, 2, 3, 0, 2]), 2, [0, 1, 1, 2, 2])
small("linear, one column", ([2], [3]), 2)
print("  // large tables, one hypergeometric count")
one_count("2 x 2, N = 2e5", ([50300, 49700], [49800, 50200]), [0, 1], [1])
one_count("2 x 2, N = 2e5, p near 1e-150", ([52900, 47100], [47100, 52900]), [0, 1], [1])
one_count("2 x 2, N = 2.4e7", ([6002000, 5998000], [5999000, 6001000]), [0, 1], [1])
one_count("2 x 5, N = 20000, scores (0, 1, 0, 1, 1)",
          ([2100, 1900, 2050, 1950, 2000], [1900, 2100, 1950, 2050, 2000]), [0, 1, 0, 1, 1],
          [1, 3, 4])
