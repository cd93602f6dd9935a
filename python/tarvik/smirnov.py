"""The two-sample Kolmogorov-Smirnov test, exact (two-sided) or by Monte Carlo."""

from __future__ import annotations

import math
from ctypes import c_double
from typing import Any, List, Optional

from . import _checks
from ._library import call, call_plain, doubles
from ._results import KS2SampResult
from .errors import SizeLimitError

__all__ = ["ks_2samp"]

# ks_mc's alternative: 1 for max (F2 - F1), -1 for max (F1 - F2), else |F1 - F2|.
_SIDES = {"two-sided": 0.0, "greater": -1.0, "less": 1.0}


def observed_distance(x: List[float], y: List[float]) -> float:
    """D = max |F1 - F2|, exactly: m n D is the largest |i n - j m| over the
    pooled values, i and j the values of each sample up to it."""
    xs, ys = sorted(x), sorted(y)
    m, n = len(xs), len(ys)
    i = j = largest = 0
    while i < m or j < n:
        v = xs[i] if j == n or (i < m and xs[i] <= ys[j]) else ys[j]
        while i < m and xs[i] == v:
            i += 1
        while j < n and ys[j] == v:
            j += 1
        largest = max(largest, abs(i * n - j * m))
    return largest / (m * n)


def ks_2samp(
    x: Any,
    y: Any,
    alternative: str = "two-sided",
    *,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> KS2SampResult:
    """The two-sample Kolmogorov-Smirnov test.

    The exact method gives the two-sided p-value P(D >= observed) over the
    equally likely interleavings of two samples without ties (with ties it
    is that of the untied distribution). The Monte Carlo method splits the
    pooled data at random into parts of the two sizes and serves all three
    alternatives.

    Parameters
    ----------
    x, y : sequence of float
        The two samples, non-empty, without NaN. The Monte Carlo method takes
        at most 1000 distinct pooled values.
    alternative : {"two-sided", "less", "greater"}
        The statistic: max |F1 - F2|, max (F2 - F1) ("less": the distribution
        of x lies below that of y somewhere) or max (F1 - F2) ("greater"),
        F1 and F2 the empirical distribution functions of x and y. The exact
        method is two-sided only.
    method : {"exact", "monte_carlo"}, keyword-only
        How the p-value is found.
    draws : int, keyword-only
        Monte Carlo method: the number of random splits.
    seed : int, optional, keyword-only
        Monte Carlo method: the seed (a 32-bit integer); a fresh one when
        None, reported in the result. A seed reproduces its result.
    time_limit : float, keyword-only
        Seconds the Monte Carlo test may take (the exact method, whose time
        grows as len(x) len(y), has no limit).

    Returns
    -------
    KS2SampResult
        ``statistic`` (D) and ``pvalue``, and ``draws`` and ``seed`` for Monte
        Carlo.

    Raises
    ------
    InvalidInputError
        An empty sample, NaN; a one-sided alternative with the exact method.
    SizeLimitError
        More than 1000 distinct pooled values (Monte Carlo); memory short.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.ks_2samp([1, 2, 3], [4, 5, 6])
    >>> res.statistic, round(res.pvalue, 6)
    (1.0, 0.1)
    """
    xs, ys = _checks.sample(x, "x"), _checks.sample(y, "y")
    side = _checks.choice(alternative, "alternative", tuple(_SIDES))
    o = _checks.options(method, draws, seed, time_limit)
    if o.method == "exact":
        if side != "two-sided":
            raise _checks.refuse(
                "alternative",
                f"the exact method is two-sided only, not {side!r}; use method='monte_carlo' for a one-sided test",
            )
        d = observed_distance(xs, ys)
        below = c_double(0)
        call_plain("psmirnov2x", c_double(d), c_double(len(xs)), c_double(len(ys)), below)
        if math.isnan(below.value):
            raise SizeLimitError(8, "Memory allocation failed.  Job aborted")
        return KS2SampResult(d, 1.0 - below.value, alternative=side, method=o.method)
    pool = xs + ys
    values = sorted(set(pool))
    results = doubles([0, 0])
    call(
        "ks_mc", doubles(pool), c_double(len(xs)), c_double(len(ys)), doubles(values),
        c_double(len(values)), c_double(_SIDES[side]), results, c_double(o.draws), c_double(o.seed),
        doubles([o.time_limit, 0]), monte_carlo=True,
    )
    return KS2SampResult(
        results[1], results[0], alternative=side, method=o.method, draws=o.draws, seed=o.seed
    )
