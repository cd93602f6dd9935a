"""Rank tests for location: Mann-Whitney, Kruskal-Wallis and Friedman."""

from __future__ import annotations

import ctypes
import functools
import itertools
from array import array
from ctypes import c_double
from typing import Any, List, Optional, Sequence

from . import _checks
from ._library import call, doubles
from ._results import FriedmanResult, KruskalResult, MannwhitneyuResult
from .errors import SizeLimitError

__all__ = ["mannwhitneyu", "kruskal", "friedmanchisquare", "friedman"]

# The exact Friedman test hands the library all k! rearrangements of a block
# and visits (k!)^b of them; past this not even two blocks finish.
MOST_EXACT_TREATMENTS = 9


def rank_sum(x: Sequence[float], y: Sequence[float]) -> float:
    """W: the sum of the first sample's mid-ranks (from 1) in the pooled data.

    Summed in the first sample's order, as the library sums it.
    """
    pool = list(x) + list(y)
    order = sorted(range(len(pool)), key=pool.__getitem__)
    ranks = [0.0] * len(pool)
    first = 0
    while first < len(order):
        last = first + 1
        while last < len(order) and pool[order[last]] == pool[order[first]]:
            last += 1
        for i in order[first:last]:
            ranks[i] = (first + last + 1) * 0.5
        first = last
    w = 0.0
    for i in range(len(x)):
        w += ranks[i]
    return w


def mannwhitneyu(
    x: Any,
    y: Any,
    alternative: str = "two-sided",
    *,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> MannwhitneyuResult:
    """The Mann-Whitney rank-sum test of two independent samples.

    The pooled data are ranked with mid-ranks for ties; the exact method
    takes every choice of len(x) of the pooled ranks as equally likely, the
    Monte Carlo method draws random permutations of them. Ties enter only
    through the mid-ranks.

    Parameters
    ----------
    x, y : sequence of float
        The two samples, non-empty, without NaN; at most 1000 values in all.
    alternative : {"two-sided", "less", "greater"}
        "less": the values of x tend to be smaller than those of y, with the
        p-value P(W <= observed); "greater" the opposite; "two-sided" the
        probability of a rank sum at least as far from its expectation.
    method : {"exact", "monte_carlo"}, keyword-only
        How the p-value is found.
    draws : int, keyword-only
        Monte Carlo method: the number of permutations.
    seed : int, optional, keyword-only
        Monte Carlo method: the seed (a 32-bit integer); a fresh one when
        None, reported in the result. A seed reproduces its result.
    time_limit : float, keyword-only
        Seconds the test may take.

    Returns
    -------
    MannwhitneyuResult
        ``statistic`` is U of x as in scipy (``rank_sum - n1 (n1 + 1) / 2``);
        ``pvalue`` the tail of the alternative; ``rank_sum`` is W, and
        ``pvalue_less``, ``pvalue_greater``, ``pvalue_two_sided`` all three
        tails.

    Raises
    ------
    InvalidInputError
        An empty sample, NaN or a value that is not a number.
    SizeLimitError
        More than 1000 values in all.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.mannwhitneyu([1, 2, 3], [4, 5, 6])
    >>> res.statistic, res.pvalue, res.rank_sum
    (0.0, 0.1, 6.0)
    >>> tarvik.mannwhitneyu([1, 2, 3], [4, 5, 6], "less").pvalue
    0.05
    """
    xs, ys = _checks.sample(x, "x"), _checks.sample(y, "y")
    side = _checks.choice(alternative, "alternative", ("two-sided", "less", "greater"))
    o = _checks.options(method, draws, seed, time_limit)
    n1, n2 = c_double(len(xs)), c_double(len(ys))
    budget = doubles([o.time_limit, 0])
    results = doubles([0] * 4)
    if o.method == "exact":
        call("mw_exact", doubles(xs), doubles(ys), n1, n2, c_double(0), results, budget)
        w, lower, upper, two = results[0], results[1], results[2], results[3]
        extra = {}
    else:
        call(
            "mw_mc", doubles(xs), doubles(ys), c_double(rank_sum(xs, ys)), n1, n2, None, results,
            c_double(o.draws), c_double(o.seed), budget, monte_carlo=True,
        )
        upper, lower, two, w = results[0], results[1], results[2], results[3]
        extra = {"draws": o.draws, "seed": o.seed}
    pvalue = {"two-sided": two, "less": lower, "greater": upper}[side]
    u = w - len(xs) * (len(xs) + 1) / 2
    return MannwhitneyuResult(
        u, pvalue, rank_sum=w, pvalue_less=lower, pvalue_greater=upper, pvalue_two_sided=two,
        alternative=side, method=o.method, **extra,
    )


def kruskal(
    *samples: Any,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> KruskalResult:
    """The Kruskal-Wallis test of k independent samples.

    H is computed from the mid-ranks of the pooled data and corrected for
    ties. The exact method visits every assignment of the pooled values to
    groups of the samples' sizes; the Monte Carlo method draws random ones.
    Only the upper tail counts.

    Parameters
    ----------
    *samples : sequences of float
        Two or more non-empty samples without NaN; at most 1000 values in
        all.
    method : {"exact", "monte_carlo"}, keyword-only
        How the p-value is found.
    draws : int, keyword-only
        Monte Carlo method: the number of permutations.
    seed : int, optional, keyword-only
        Monte Carlo method: the seed (a 32-bit integer); a fresh one when
        None, reported in the result. A seed reproduces its result.
    time_limit : float, keyword-only
        Seconds the test may take.

    Returns
    -------
    KruskalResult
        ``statistic`` (H) and ``pvalue``, and ``draws`` and ``seed`` for Monte
        Carlo. Data that are all tied give H = 0 and p = 1.

    Raises
    ------
    InvalidInputError
        Fewer than two samples, an empty sample, NaN.
    SizeLimitError
        More than 1000 values, or more than 1000 samples.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.kruskal([1.2, 3.4, 2.2], [5.1, 4.8], [6.0, 5.5, 7.1])
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (6.25, 0.010714)
    """
    groups = _checks.samples(samples, "samples", 2)
    o = _checks.options(method, draws, seed, time_limit)
    data = doubles(v for g in groups for v in g)
    sizes = doubles(len(g) for g in groups)
    k = c_double(len(groups))
    budget = doubles([o.time_limit, 0])
    results = doubles([0, 0])
    if o.method == "exact":
        call("kw_exact", data, sizes, k, None, results, budget)
        return KruskalResult(results[1], results[0], method=o.method)
    call(
        "kw_mc", data, sizes, k, None, results, c_double(o.draws), c_double(o.seed), budget,
        monte_carlo=True,
    )
    return KruskalResult(results[1], results[0], method=o.method, draws=o.draws, seed=o.seed)


@functools.lru_cache(maxsize=4)
def _permutation_table(k: int) -> array:
    # Every permutation of 1..k, one row each; shared read-only by calls.
    return array("d", itertools.chain.from_iterable(itertools.permutations(range(1, k + 1))))


def _friedman(blocks: List[List[float]], o: _checks.Options) -> FriedmanResult:
    b, k = len(blocks), len(blocks[0])
    if k < 2:
        raise _checks.refuse("treatments", f"at least two treatments are needed, got {k}")
    data = doubles(v for block in blocks for v in block)
    budget = doubles([o.time_limit, 0])
    results = doubles([0, 0])
    if o.method == "exact":
        if k > MOST_EXACT_TREATMENTS:
            raise SizeLimitError(
                8,
                f"treatments: the exact method takes at most {MOST_EXACT_TREATMENTS} treatments, "
                f"as it visits (k!)^b rearrangements; got {k}, use method='monte_carlo'",
            )
        table = _permutation_table(k)
        rows = (ctypes.c_double * len(table)).from_buffer(table)
        call("friedman_exact", data, rows, c_double(b), c_double(k), None, results, budget)
        return FriedmanResult(results[1], results[0], method=o.method)
    call(
        "friedman_mc", data, c_double(b), c_double(k), None, results, c_double(o.draws),
        c_double(o.seed), budget, monte_carlo=True,
    )
    return FriedmanResult(results[1], results[0], method=o.method, draws=o.draws, seed=o.seed)


def friedman(
    data: Any,
    *,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> FriedmanResult:
    """The Friedman test of a blocks-by-treatments array.

    Each block (row) is ranked on its own, with mid-ranks for ties. The exact
    method visits every combination of within-block rearrangements, (k!)^b of
    them; the Monte Carlo method shuffles every block at random.

    Parameters
    ----------
    data : two-dimensional sequence of float
        One row per block, one column per treatment; no NaN. At least two
        treatments, and at most 9 for the exact method.
    method : {"exact", "monte_carlo"}, keyword-only
        How the p-value is found.
    draws : int, keyword-only
        Monte Carlo method: the number of shuffles.
    seed : int, optional, keyword-only
        Monte Carlo method: the seed (a 32-bit integer); a fresh one when
        None, reported in the result. A seed reproduces its result.
    time_limit : float, keyword-only
        Seconds the test may take.

    Returns
    -------
    FriedmanResult
        ``statistic`` (S) and ``pvalue``, and ``draws`` and ``seed`` for Monte
        Carlo. Blocks that are all wholly tied give S = 0 and p = 1.

    Raises
    ------
    InvalidInputError
        A ragged array, NaN, fewer than two treatments.
    SizeLimitError
        More than 9 treatments for the exact method, more than 1000 for the
        Monte Carlo method.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.friedman([[1, 2, 3], [1, 3, 2], [1, 2, 3]])
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (4.666667, 0.194444)
    """
    blocks = _checks.matrix(data, "data")
    return _friedman(blocks, _checks.options(method, draws, seed, time_limit))


def friedmanchisquare(
    *treatments: Any,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> FriedmanResult:
    """The Friedman test, one argument per treatment as in scipy.

    Parameters
    ----------
    *treatments : sequences of float
        Each treatment's measurements over the same blocks: the i-th value
        of every argument belongs to block i. Two or more, of equal length,
        without NaN.
    method, draws, seed, time_limit : keyword-only
        As for :func:`friedman`.

    Returns
    -------
    FriedmanResult
        As for :func:`friedman`.

    Raises
    ------
    InvalidInputError
        Fewer than two treatments, or treatments of unequal length.
    SizeLimitError, TimeLimitError
        As for :func:`friedman`.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.friedmanchisquare([1, 1, 1], [2, 3, 2], [3, 2, 3])
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (4.666667, 0.194444)
    """
    columns = _checks.samples(treatments, "treatments", 2)
    for i, column in enumerate(columns):
        if len(column) != len(columns[0]):
            raise _checks.refuse(
                f"treatments[{i}]", f"has {len(column)} values where treatments[0] has {len(columns[0])}"
            )
    blocks = [list(block) for block in zip(*columns)]
    return _friedman(blocks, _checks.options(method, draws, seed, time_limit))
