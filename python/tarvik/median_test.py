"""The Brown-Mood median test of k samples, exact or by Monte Carlo."""

from __future__ import annotations

from ctypes import c_double
from typing import Any, List, Optional

from . import _checks
from ._library import call, doubles
from ._results import MedianTestResult

__all__ = ["median_test"]


def grand_median(values: List[float]) -> float:
    """The middle value, or the mean of the two middle values (their sum
    times 0.5), as the library takes it."""
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) * 0.5


def chi_square(above: List[int], sizes: List[int]) -> float:
    """Pearson's chi-square of the 2 x k table of counts above the median and
    the others; a cell with no expected count adds nothing."""
    n = sum(sizes)
    c = sum(above)
    statistic = 0.0
    for a, size in zip(above, sizes):
        for observed, share in ((a, c), (size - a, n - c)):
            expected = share * size / n
            if expected > 0:
                statistic += (observed - expected) ** 2 / expected
    return statistic


def median_test(
    *samples: Any,
    ties: str = "below",
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> MedianTestResult:
    """The Brown-Mood median test of k independent samples.

    The pooled values are split at their grand median and counted per
    sample above it. Given the sample sizes and the total above the median
    the counts are multivariate hypergeometric: the exact method sums the
    probability of every count vector whose statistic reaches the observed
    one, the Monte Carlo method deals random permutations of the pooled
    values back to the samples.

    Parameters
    ----------
    *samples : sequences of float
        Two or more non-empty samples without NaN. The Monte Carlo method
        takes at most 1000 values in all.
    ties : {"below", "above"}, keyword-only
        Where values equal to the median count: "below" counts only values
        strictly above it, "above" those at or above it (as in scipy).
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
    MedianTestResult
        ``statistic`` (Pearson's chi-square of the 2 x k table, as scipy's
        with ``correction=False``), ``pvalue``, ``median``, ``table``, and
        for the exact method ``brown_mood_statistic``. With every value on
        one side of the median the statistic is 0 and the p-value 1.

    Raises
    ------
    InvalidInputError
        Fewer than two samples, an empty sample, NaN, ties not "below" or
        "above".
    SizeLimitError
        More than 1000 samples; more than 1000 values (Monte Carlo).
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.median_test([6, 7, 8, 9, 10], [1, 2, 3, 4, 5])
    >>> res.median, res.table
    (5.5, ((5, 0), (0, 5)))
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (10.0, 0.007937)
    """
    groups = _checks.samples(samples, "samples", 2)
    rule = _checks.choice(ties, "ties", ("below", "above"))
    o = _checks.options(method, draws, seed, time_limit)
    pool = [v for g in groups for v in g]
    m = grand_median(pool)
    above = [sum(1 for v in g if (v >= m if rule == "above" else v > m)) for g in groups]
    sizes = [len(g) for g in groups]
    table = (tuple(above), tuple(s - a for s, a in zip(sizes, above)))
    data, group_sizes, k = doubles(pool), doubles(sizes), c_double(len(groups))
    # Time limit, start ticks, and the median switch: 1 counts at or above.
    budget = doubles([o.time_limit, 0, 1 if rule == "above" else 0])
    results = doubles([0, 0])
    if o.method == "exact":
        call("mb_exact", data, group_sizes, k, None, results, budget)
        return MedianTestResult(
            chi_square(above, sizes), results[0], median=m, table=table, ties=rule,
            brown_mood_statistic=results[1], method=o.method,
        )
    call(
        "mb_mc", data, group_sizes, k, None, results, c_double(o.draws), c_double(o.seed), budget,
        monte_carlo=True,
    )
    return MedianTestResult(
        results[1], results[0], median=m, table=table, ties=rule, method=o.method, draws=o.draws, seed=o.seed
    )
