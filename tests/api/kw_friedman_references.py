"""Prints the exact p-values of kruskal_wallis_api_test.cpp and friedman_api_test.cpp.

The cases are built so that the statistic is a function of one count with a
known distribution, and the p-value is a ratio of integers, exact here.
"""
from fractions import Fraction
from math import comb


def kw_two_levels(first, second, lower, x):
    """Two groups of `first` and `second` values, `lower` of them at the lower
    of two levels, x of those in the first group: H grows with |X - E X| for X
    hypergeometric, so p = P(|X - E X| >= |x - E X|)."""
    n = first + second
    mean = Fraction(first * lower, n)
    total = comb(n, first)
    tail = sum(comb(lower, j) * comb(n - lower, first - j)
               for j in range(0, min(first, lower) + 1)
               if abs(j - mean) >= abs(x - mean))
    return Fraction(tail, total)


def friedman_two_treatments(untied, difference):
    """Two treatments: each untied block adds +1 or -1 to R1 - R2, and S
    grows with |R1 - R2|, so p = P(|2X - m| >= |d|) for X ~ Bin(m, 1/2)."""
    tail = sum(comb(untied, x) for x in range(untied + 1)
               if abs(2 * x - untied) >= abs(difference))
    return Fraction(tail, 2 ** untied)


for case in [(400, 600, 500, 185), (400, 600, 500, 120), (500, 700, 600, 230),
             (500, 700, 600, 0)]:
    print("kw", case, repr(float(kw_two_levels(*case))))
for case in [(1400, 60), (1400, 0), (1400, 400)]:
    print("friedman", case, repr(float(friedman_two_treatments(*case))))
