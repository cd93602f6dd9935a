"""Brute-force answers on small inputs, written from the definitions of the
tests alone: every arrangement is enumerated and its statistic recomputed."""

from __future__ import annotations

import itertools
import math
from fractions import Fraction
from typing import Iterator, List, Sequence, Tuple

TOL = 1e-7  # a statistic this close to the observed one counts as equal


def mid_ranks(values: Sequence[float]) -> List[float]:
    """Rank from 1; tied values share the mean of their places."""
    return [sum(u < v for u in values) + (sum(u == v for u in values) + 1) / 2 for v in values]


# -- goodness of fit ---------------------------------------------------------

def chisq(observed: Sequence[float], props: Sequence[float]) -> float:
    n = sum(observed)
    return sum((o - n * p) ** 2 / (n * p) for o, p in zip(observed, props))


def _compositions(n: int, k: int) -> Iterator[Tuple[int, ...]]:
    if k == 1:
        yield (n,)
        return
    for first in range(n + 1):
        for rest in _compositions(n - first, k - 1):
            yield (first,) + rest


def chisquare_exact(observed: Sequence[int], props: Sequence[float]) -> float:
    n = int(sum(observed))
    x_obs = chisq(observed, props)
    p = 0.0
    for x in _compositions(n, len(observed)):
        if chisq(x, props) >= x_obs - TOL:
            weight = math.factorial(n)
            for xi in x:
                weight //= math.factorial(xi)
            p += weight * math.prod(pi**xi for pi, xi in zip(props, x))
    return p


# -- contingency tables ------------------------------------------------------

def _tables(rows: Sequence[int], cols: Sequence[int]) -> Iterator[List[List[int]]]:
    """Every table of non-negative counts with these margins."""
    if len(rows) == 1:
        yield [list(cols)]
        return
    def first_rows(j: int, left: int) -> Iterator[List[int]]:
        if j == len(cols) - 1:
            if left <= cols[j]:
                yield [left]
            return
        for v in range(min(left, cols[j]) + 1):
            for rest in first_rows(j + 1, left - v):
                yield [v] + rest
    for top in first_rows(0, rows[0]):
        for rest in _tables(rows[1:], [c - v for c, v in zip(cols, top)]):
            yield [top] + rest


def table_probability(t: Sequence[Sequence[int]]) -> Fraction:
    rows = [sum(r) for r in t]
    cols = [sum(c) for c in zip(*t)]
    num = math.prod(math.factorial(v) for v in rows + cols)
    den = math.factorial(sum(rows)) * math.prod(math.factorial(v) for r in t for v in r)
    return Fraction(num, den)


def fisher(t: Sequence[Sequence[int]]) -> Tuple[float, float]:
    """(p-value, observed probability): tables not more probable than t."""
    p_obs = table_probability(t)
    rows = [sum(r) for r in t]
    cols = [sum(c) for c in zip(*t)]
    total = sum((p for p in map(table_probability, _tables(rows, cols)) if p <= p_obs), Fraction(0))
    return float(total), float(p_obs)


def two_by_c(first: Sequence[int], second: Sequence[int], statistic) -> List[Tuple[float, float]]:
    """(statistic, probability) of every 2 x c table with the margins."""
    cols = [a + b for a, b in zip(first, second)]
    b, n = sum(first), sum(cols)
    out = []
    for x in itertools.product(*(range(c + 1) for c in cols)):
        if sum(x) == b:
            weight = math.prod(math.comb(c, xi) for c, xi in zip(cols, x))
            out.append((statistic(x, cols), weight / math.comb(n, b)))
    return out


def tails(dist: List[Tuple[float, float]], observed: float) -> Tuple[float, float, float]:
    below = sum(p for s, p in dist if s < observed - TOL)
    above = sum(p for s, p in dist if s > observed + TOL)
    return below, 1 - below - above, above


# -- rank tests --------------------------------------------------------------

def _splits(pool: Sequence[float], n1: int) -> Iterator[Tuple[List[float], List[float]]]:
    for chosen in itertools.combinations(range(len(pool)), n1):
        picked = set(chosen)
        yield [pool[i] for i in chosen], [pool[i] for i in range(len(pool)) if i not in picked]


def mann_whitney(x: Sequence[float], y: Sequence[float]) -> Tuple[float, float, float, float]:
    """(W, P(S <= W), P(S >= W), P(|S - E| >= |W - E|)) over all splits of the ranks."""
    ranks = mid_ranks(list(x) + list(y))
    n1 = len(x)
    w = sum(ranks[:n1])
    e = (len(ranks) + 1) * n1 / 2
    sums = [sum(c) for c in itertools.combinations(ranks, n1)]
    m = len(sums)
    return (
        w,
        sum(s <= w + TOL for s in sums) / m,
        sum(s >= w - TOL for s in sums) / m,
        sum(abs(s - e) >= abs(w - e) - TOL for s in sums) / m,
    )


def kruskal_h(groups: Sequence[Sequence[float]]) -> float:
    pool = [v for g in groups for v in g]
    ranks = mid_ranks(pool)
    n = len(pool)
    h, at = 0.0, 0
    for g in groups:
        r = sum(ranks[at:at + len(g)])
        at += len(g)
        h += r * r / len(g)
    h = 12 / (n * (n + 1)) * h - 3 * (n + 1)
    ties = sum(t**3 - t for t in (pool.count(v) for v in set(pool)))
    return 0.0 if ties == n**3 - n else h / (1 - ties / (n**3 - n))


def kruskal(groups: Sequence[Sequence[float]]) -> Tuple[float, float]:
    pool = [v for g in groups for v in g]
    sizes = [len(g) for g in groups]
    h_obs = kruskal_h(groups)
    labels = [i for i, s in enumerate(sizes) for _ in range(s)]
    hits = total = 0
    for arrangement in set(itertools.permutations(labels)):
        regrouped = [[v for v, lab in zip(pool, arrangement) if lab == i] for i in range(len(sizes))]
        total += 1
        hits += kruskal_h(regrouped) >= h_obs - TOL
    return h_obs, hits / total


def friedman_s(blocks: Sequence[Sequence[float]]) -> float:
    b, k = len(blocks), len(blocks[0])
    ranks = [mid_ranks(block) for block in blocks]
    sums = [sum(r[i] for r in ranks) for i in range(k)]
    spread = sum((s - b * (k + 1) / 2) ** 2 for s in sums)
    denominator = sum(v * v for r in ranks for v in r) - b * k * (k + 1) ** 2 / 4
    return 0.0 if denominator == 0 else (k - 1) * spread / denominator


def friedman(blocks: Sequence[Sequence[float]]) -> Tuple[float, float]:
    s_obs = friedman_s(blocks)
    hits = total = 0
    for shuffled in itertools.product(*(itertools.permutations(block) for block in blocks)):
        total += 1
        hits += friedman_s(shuffled) >= s_obs - TOL
    return s_obs, hits / total


# -- Kolmogorov-Smirnov ------------------------------------------------------

def ks_distance(x: Sequence[float], y: Sequence[float], alternative: str) -> float:
    points = sorted(set(x) | set(y))
    diffs = [sum(v <= t for v in x) / len(x) - sum(v <= t for v in y) / len(y) for t in points]
    if alternative == "greater":
        return max(diffs)
    if alternative == "less":
        return max(-d for d in diffs)
    return max(abs(d) for d in diffs)


def ks(x: Sequence[float], y: Sequence[float], alternative: str) -> Tuple[float, float]:
    d_obs = ks_distance(x, y, alternative)
    ds = [ks_distance(a, b, alternative) for a, b in _splits(list(x) + list(y), len(x))]
    return d_obs, sum(d >= d_obs - TOL for d in ds) / len(ds)


# -- median test -------------------------------------------------------------

def median_chisq(groups: Sequence[Sequence[float]], median: float, at_or_above: bool) -> float:
    above = [sum((v >= median) if at_or_above else (v > median) for v in g) for g in groups]
    n, c = sum(map(len, groups)), sum(above)
    stat = 0.0
    for a, g in zip(above, groups):
        for o, share in ((a, c), (len(g) - a, n - c)):
            e = share * len(g) / n
            if e > 0:
                stat += (o - e) ** 2 / e
    return stat


def median_test(groups: Sequence[Sequence[float]], at_or_above: bool) -> Tuple[float, float, float]:
    """(median, chi-square, p) over every assignment of the pool to the groups."""
    pool = sorted(v for g in groups for v in g)
    n = len(pool)
    median = pool[n // 2] if n % 2 else (pool[n // 2 - 1] + pool[n // 2]) / 2
    obs = median_chisq(groups, median, at_or_above)
    flat = [v for g in groups for v in g]
    sizes = [len(g) for g in groups]
    labels = [i for i, s in enumerate(sizes) for _ in range(s)]
    hits = total = 0
    # Every assignment of the values to groups of the sizes, equally likely.
    for arrangement in set(itertools.permutations(labels)):
        regrouped = [[v for v, lab in zip(flat, arrangement) if lab == i] for i in range(len(sizes))]
        total += 1
        hits += median_chisq(regrouped, median, at_or_above) >= obs - TOL
    return median, obs, hits / total
