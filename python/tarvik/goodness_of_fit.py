"""Pearson's chi-square goodness-of-fit test, exact or by Monte Carlo."""

from __future__ import annotations

import math
from ctypes import c_double
from typing import Any, Optional

from . import _checks
from ._library import call, doubles
from ._results import ChisquareResult

__all__ = ["chisquare"]

# Proportions are used as given; a sum this far from 1 is a mistake.
_SUM_TOLERANCE = 1e-9


def chisquare(
    f_obs: Any,
    proportions: Optional[Any] = None,
    *,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> ChisquareResult:
    """Chi-square goodness-of-fit test of counts against category proportions.

    The exact method sums the multinomial probability of every count vector
    with the observed total whose chi-square statistic is at least the
    observed one (less 1.4933e-8); the Monte Carlo method draws multinomial
    vectors and counts those.

    Parameters
    ----------
    f_obs : sequence of int
        The observed counts of the k categories (whole, not negative), at
        most 1000 categories.
    proportions : sequence of float, optional
        The categories' probabilities under the null hypothesis, positive and
        summing to 1. Equal proportions by default.
    method : {"exact", "monte_carlo"}, keyword-only
        How the p-value is found.
    draws : int, keyword-only
        Monte Carlo method: the number of vectors drawn.
    seed : int, optional, keyword-only
        Monte Carlo method: the seed (a 32-bit integer); a fresh one when
        None, reported in the result. A seed reproduces its result.
    time_limit : float, keyword-only
        Seconds the test may take.

    Returns
    -------
    ChisquareResult
        ``statistic, pvalue``, and ``subtrees_accepted_whole`` (exact) or
        ``draws`` and ``seed`` (Monte Carlo).

    Raises
    ------
    InvalidInputError
        Counts or proportions that are not valid; more than 1000 categories.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.chisquare([0, 3, 7], [0.2, 0.3, 0.5])
    >>> round(res.statistic, 6), round(res.pvalue, 7)
    (2.8, 0.2585114)
    >>> res = tarvik.chisquare([0, 3, 7], [0.2, 0.3, 0.5], method="monte_carlo", seed=1)
    >>> res.draws, res.seed
    (10000, 1)
    """
    observed = _checks.counts(f_obs, "f_obs")
    k = len(observed)
    if not any(observed):
        raise _checks.refuse("f_obs", "the counts add up to 0; there is nothing to test")
    if proportions is None:
        props = [1.0 / k] * k
    else:
        props = _checks.numbers(proportions, "proportions", k)
        for i, p in enumerate(props):
            if p <= 0:
                raise _checks.refuse("proportions", f"element {i} is {p!r}; every proportion must be positive")
        total = math.fsum(props)
        if abs(total - 1) > _SUM_TOLERANCE:
            raise _checks.refuse("proportions", f"must sum to 1, not {total!r}")
    o = _checks.options(method, draws, seed, time_limit)
    budget = doubles([o.time_limit, 0])
    if o.method == "exact":
        results = doubles([0, 0, 0])
        call("chisq_exact", doubles(observed), doubles(props), c_double(k), results, budget)
        return ChisquareResult(results[2], results[1], method=o.method, subtrees_accepted_whole=results[0])
    results = doubles([0, 0])
    call(
        "chisq_mc", doubles(observed), doubles(props), c_double(k), results,
        c_double(o.draws), c_double(o.seed), budget, monte_carlo=True,
    )
    return ChisquareResult(results[1], results[0], method=o.method, draws=o.draws, seed=o.seed)
