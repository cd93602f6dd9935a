"""The two-sample Kolmogorov-Smirnov test, exact or by Monte Carlo."""

from __future__ import annotations

from typing import Any, Callable, Optional

from . import _arrays
from ._library import call
from ._results import KS2SampResult, common

__all__ = ["ks_2samp"]


def ks_2samp(
    x: Any,
    y: Any,
    alternative: str = "two-sided",
    *,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Optional[Callable[[Optional[float]], Any]] = None,
) -> KS2SampResult:
    """The two-sample Kolmogorov-Smirnov test.

    The p-value is the probability, over the equally likely splits of the
    pooled values into samples of the two sizes, that the statistic reaches
    the observed one: exact for every alternative, or estimated from random
    splits. Tied values are handled exactly (the distribution functions are
    compared only where the pooled values change), and ``note`` says so.

    Parameters
    ----------
    x, y : array_like of float
        The two samples, each of at least one finite value.
    alternative : {"two-sided", "less", "greater"}
        With F and G the empirical distribution functions of x and y, the
        statistic is max |F - G|, max (G - F) ("less": F lies below G
        somewhere, so x tends to be larger, the opposite of the Mann-Whitney
        "less") or max (F - G) ("greater"), as in scipy.
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto", the default, means exact, else
        Monte Carlo; not scipy's exact-or-asymptotic).

    Returns
    -------
    KS2SampResult
        ``statistic`` (D), ``pvalue``, ``pvalue_interval``, and ``note`` on
        tied data.

    Raises
    ------
    InvalidInputError
        An empty sample, a value that is not finite.
    SizeLimitError
        The samples need more than the memory limit.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.ks_2samp([1, 2, 3], [4, 5, 6])
    >>> res.statistic, round(res.pvalue, 6)
    (1.0, 0.1)
    >>> round(tarvik.ks_2samp([1, 2, 3], [4, 5, 6], "greater").pvalue, 6)
    0.05
    """
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, alternative)
    xs, ys = _arrays.doubles(x, "x"), _arrays.doubles(y, "y")
    r = call("tarvik_ks_2samp", xs.pointer, xs.shape[0], ys.pointer, ys.shape[0], options=c.options,
             progress=progress)
    return KS2SampResult(r.statistic, r.pvalue, alternative=alternative, **common(r, c.seed))
