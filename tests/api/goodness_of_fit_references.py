#!/usr/bin/env python3
"""Exact p-values of Pearson's goodness-of-fit test for the native tests.

Every count vector of the observed total is enumerated (for equal
proportions, every partition with its number of arrangements); a vector
counts when its chi-square statistic, in exact rational arithmetic, is at
least the observed one less the library's tie band sqrt(2.23e-16) (taken as
the double it is). Probabilities are exact rationals, printed to 40 digits
with mpmath. Prints the rows of the table in goodness_of_fit_api_test.cpp.
"""
from fractions import Fraction
from math import comb, factorial, sqrt

import mpmath

mpmath.mp.dps = 50
TOL = Fraction(sqrt(2.23e-16))


def statistic(x, p, n):
    return sum((Fraction(c) - n * q) ** 2 / (n * q) for c, q in zip(x, p))


def multinomial(x, p):
    n = sum(x)
    coefficient = factorial(n)
    prob = Fraction(1)
    for c, q in zip(x, p):
        coefficient //= factorial(c)
        prob *= q ** c
    return coefficient * prob


def compositions(n, k):
    if k == 1:
        yield (n,)
        return
    for m in range(n + 1):
        for rest in compositions(n - m, k - 1):
            yield (m,) + rest


def partitions(n, k, largest=None):
    """Non-increasing tuples of k counts summing to n."""
    if largest is None:
        largest = n
    if k == 0:
        if n == 0:
            yield ()
        return
    for m in range(min(n, largest), -1, -1):
        if m * k < n:
            break
        for rest in partitions(n - m, k - 1, m):
            yield (m,) + rest


def p_value(observed, weights):
    total = sum(weights)
    p = [Fraction(w, total) for w in weights]
    n = sum(observed)
    reach = statistic(observed, p, n) - TOL
    k = len(observed)
    if len(set(weights)) == 1:
        q = Fraction(1, k)
        tail = Fraction(0)
        for part in partitions(n, k):
            if statistic(part, [q] * k, n) >= reach:
                arrangements = factorial(k)
                for value in set(part):
                    arrangements //= factorial(part.count(value))
                tail += arrangements * multinomial(part, [q] * k)
        return tail
    return sum(
        (multinomial(x, p) for x in compositions(n, k) if statistic(x, p, n) >= reach), Fraction(0)
    )


CASES = [
    ([0, 3, 7], [2, 3, 5]),
    ([5, 0, 5], [5, 3, 2]),
    ([2, 4, 1, 6, 3, 5, 8, 1, 3, 4], [1] * 10),
    ([9, 17, 12, 8, 15, 11, 18, 10], [1] * 8),
    ([1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 5], [1] * 12),
    ([5200, 4800], [1, 1]),
    ([40, 110, 150], [1, 2, 3]),
    ([150, 30, 20], [1, 1, 1]),
    ([4, 9, 2, 8, 7], [8, 12, 15, 18, 21]),
    ([0, 0, 100], [1, 1, 1]),
    ([900, 0], [1, 1]),
]

for observed, weights in CASES:
    p = p_value(observed, weights)
    text = mpmath.nstr(mpmath.mpf(p.numerator) / p.denominator, 40, min_fixed=0, max_fixed=0)
    print("    {{%s}, {%s}, %s}," % (", ".join(map(str, observed)), ", ".join(map(str, weights)), text))
