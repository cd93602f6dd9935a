"""Pearson's chi-square goodness-of-fit test, exact or by Monte Carlo."""

from __future__ import annotations

import math
from typing import Any, Callable, Optional

from . import _arrays
from ._library import call
from ._results import ChisquareResult, common, optional

__all__ = ["chisquare"]

# scipy's check that observed and expected counts have the same total.
_TOTALS_TOLERANCE = 1e-8


def chisquare(
    f_obs: Any,
    proportions: Optional[Any] = None,
    *,
    f_exp: Optional[Any] = None,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Optional[Callable[[Optional[float]], Any]] = None,
) -> ChisquareResult:
    """Chi-square goodness-of-fit test of counts against category proportions.

    The exact method sums the multinomial probability of every count vector
    with the observed total whose chi-square statistic reaches the observed
    one (within 1.4933e-8); the Monte Carlo method draws multinomial vectors
    and counts those.

    Parameters
    ----------
    f_obs : array_like of int
        The observed counts of the k categories (whole, not negative, a
        total of at least 1).
    proportions : array_like of float, optional
        The categories' probabilities under the null hypothesis: positive,
        finite and summing to 1 within 1e-9. Equal proportions by default.
    f_exp : array_like of float, optional, keyword-only
        Expected counts instead, as scipy takes them: their total must agree
        with that of ``f_obs`` within 1e-8 relative (scipy's check), and
        ``f_exp / sum(f_exp)`` are the proportions.
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto", the default, means exact, else
        Monte Carlo).

    The library's messages name the counts ``observed`` and the
    proportions, also those made from ``f_exp``, ``proportions``.

    Returns
    -------
    ChisquareResult
        ``statistic, pvalue``, ``pvalue_interval``, and
        ``subtrees_accepted_whole`` (exact) or ``draws`` and ``exceedances``
        (Monte Carlo).

    Raises
    ------
    InvalidInputError
        Counts or proportions that are not valid; both ``proportions`` and
        ``f_exp``; totals of ``f_obs`` and ``f_exp`` that disagree.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.chisquare([0, 3, 7], [0.2, 0.3, 0.5])
    >>> round(res.statistic, 6), round(res.pvalue, 7)
    (2.8, 0.2585114)
    >>> tarvik.chisquare([0, 3, 7], f_exp=[2, 3, 5]).pvalue == res.pvalue
    True
    """
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level)
    observed = _arrays.doubles(f_obs, "f_obs")
    (k,) = observed.shape
    shares = None
    if f_exp is not None:
        if proportions is not None:
            raise _arrays.refuse("Give proportions or f_exp, not both.")
        shares = _arrays.doubles(f_exp, "f_exp")
        _check_totals(observed, shares)
        c.options.rescale_proportions = 1  # f_exp / sum(f_exp)
    elif proportions is not None:
        shares = _arrays.doubles(proportions, "proportions")
    if shares is not None and shares.shape != (k,):
        raise _arrays.refuse(f"The proportions are {shares.shape[0]}; f_obs has {k} counts.")
    r = call("tarvik_chisquare", observed.pointer, None if shares is None else shares.pointer, k,
             options=c.options, progress=progress)
    return ChisquareResult(r.statistic, r.pvalue, subtrees_accepted_whole=optional(r.subtrees_accepted),
                           **common(r, c.seed))


def _check_totals(observed: _arrays.Doubles, expected: _arrays.Doubles) -> None:
    n = observed.shape[0]
    if expected.shape[0] != n:
        raise _arrays.refuse(f"The expected counts f_exp are {expected.shape[0]}; f_obs has {n} counts.")
    total_obs = math.fsum(observed.pointer[i] for i in range(n))
    total_exp = math.fsum(expected.pointer[i] for i in range(n))
    # Totals that are not finite numbers, or not positive, are the library's
    # to refuse, with the values that make them so.
    if not (math.isfinite(total_obs) and math.isfinite(total_exp) and min(total_obs, total_exp) > 0):
        return
    if abs(total_obs - total_exp) / min(total_obs, total_exp) > _TOTALS_TOLERANCE:
        raise _arrays.refuse(
            f"The expected counts f_exp add up to {total_exp!r} and the observed ones to "
            f"{total_obs!r}; they must agree within 1e-8 relative."
        )
