"""The Brown-Mood median test of k samples, exact or by Monte Carlo."""

from __future__ import annotations

import ctypes
from typing import Any, Callable, Optional

from . import _arrays
from ._library import call
from ._results import MedianTestResult, common, optional

__all__ = ["median_test"]

_TIES = {"below": 0, "above": 1}


def median_test(
    *samples: Any,
    ties: str = "below",
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Optional[Callable[[Optional[float]], Any]] = None,
) -> MedianTestResult:
    """The Brown-Mood median test of k independent samples.

    The pooled values are split at their grand median and counted per
    sample above it. Given the sample sizes and the total above the median
    the counts are multivariate hypergeometric: the exact method sums the
    probability of every count vector whose statistic reaches the observed
    one, the Monte Carlo method deals the labels out at random.

    Parameters
    ----------
    *samples : array_like of float
        The samples, of finite values. The library sees them one after
        another, so its messages name a value by its place in them all
        (``data[7]``).
    ties : {"below", "above"}, keyword-only
        Where values equal to the median count: "below" counts only values
        strictly above it, "above" those at or above it (as in scipy).
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto", the default, means exact, else
        Monte Carlo).

    Returns
    -------
    MedianTestResult
        ``statistic, pvalue, median, table = result``, as scipy's unpacks:
        Pearson's chi-square of the 2 x k table (scipy's
        ``correction=False``), the p-value, the grand median and the table;
        also ``pvalue_interval`` and for the exact method
        ``brown_mood_statistic``. With every value on one side of the median
        the statistic is 0 and the p-value 1.

    Raises
    ------
    InvalidInputError
        No values, a value that is not finite, ties not "below" or "above".
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> statistic, pvalue, median, table = tarvik.median_test([6, 7, 8, 9, 10], [1, 2, 3, 4, 5])
    >>> median, table
    (5.5, ((5, 0), (0, 5)))
    >>> round(statistic, 6), round(pvalue, 6)
    (10.0, 0.007937)
    """
    rule = _arrays.choice(ties, "ties", tuple(_TIES))
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level)
    pool, counts = _arrays.pooled(samples, "samples")
    k = len(counts)
    table = (ctypes.c_double * max(1, 2 * k))()
    r = call("tarvik_median_test", pool.pointer, _arrays.sizes(counts), k, _TIES[rule], table,
             options=c.options, progress=progress)
    rows = (tuple(int(v) for v in table[:k]), tuple(int(v) for v in table[k:2 * k]))
    return MedianTestResult(
        r.statistic, r.pvalue, median=r.median, table=rows, ties=rule,
        brown_mood_statistic=optional(r.brown_mood_t), **common(r, c.seed),
    )
