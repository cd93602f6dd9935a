"""Tests on contingency tables: Fisher's exact test on r x c tables (and on
many 2 x 2 tables at once) and the test of a chi-square or linear statistic
on 2 x c tables."""

from __future__ import annotations

import ctypes
import math
from array import array
from typing import Any, Callable, Optional, Sequence, Union

from . import _arrays
from ._library import call
from ._results import FisherExactManyResult, FisherExactResult, Table2xcResult, common, optional

__all__ = ["fisher_exact", "table_2xc"]

_D = ctypes.POINTER(ctypes.c_double)


def fisher_exact(
    table: Any,
    alternative: str = "two-sided",
    *,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Optional[Callable[[Optional[float]], Any]] = None,
) -> Union[FisherExactResult, FisherExactManyResult]:
    """Fisher's exact test of independence on an r x c table of counts, or on
    many 2 x 2 tables at once.

    The p-value is the total probability, given the row and column totals,
    of the tables that are not more probable than the observed one (within
    a relative 3.45254e-7 of the log-probabilities); for a 2 x 2 table the
    one-sided alternatives are those of the odds ratio. The exact method
    sums a 2 x 2 table directly, at any total, and so it does margins that
    admit few tables; other tables it walks by the network of tables. The
    Monte Carlo method draws random tables with the observed totals.

    Parameters
    ----------
    table : array_like of int, shape (r, c) or (n, 2, 2)
        The counts, one sequence per row. An array of n 2 x 2 tables is
        tested in one call of the library, exactly, and gives arrays.
    alternative : {"two-sided", "less", "greater"}
        For 2 x 2 tables ``[[a, b], [c, d]]``: "less" is ``P(X <= a)``, the
        odds ratio below 1; "greater" ``P(X >= a)``; X hypergeometric, as in
        scipy. Larger tables are two-sided only.
    method : {"auto", "exact", "monte_carlo"}, keyword-only
        "auto" (the default) means exact, else Monte Carlo: the exact search
        gets half the time limit and the memory limit, and if it cannot end
        within them a Monte Carlo estimate answers (``note`` says why). It
        is not scipy's exact-or-asymptotic "auto".
    draws : int, keyword-only
        Monte Carlo: the number of random tables.
    seed : int, optional, keyword-only
        Monte Carlo: the seed, from 0 to 2**64 - 1; a fresh one when None,
        reported in the result. A seed reproduces its result.
    time_limit : float or None, keyword-only
        Seconds the test may take; None (or 0) for no limit.
    memory_limit : int, optional, keyword-only
        Bytes of working memory the test may use; 1 GiB when None.
    pvalue_confidence_level : float, keyword-only
        Monte Carlo: the level of ``pvalue_interval``.
    progress : callable, optional, keyword-only
        Called about every 100 ms of a long call, on the calling thread, with
        the share done (or None when not known); a true return cancels the
        call with :class:`CancelledError`.

    Returns
    -------
    FisherExactResult or FisherExactManyResult
        ``statistic, pvalue``; ``statistic`` is the odds ratio of a 2 x 2
        table (as in scipy) and the observed table's probability otherwise.
        Also ``table_probability``, ``odds_ratio``, the three tails of a
        2 x 2 table, ``pvalue_interval`` and, for Monte Carlo, ``draws`` and
        ``exceedances``. For many tables, arrays of statistics and p-values.

    Raises
    ------
    InvalidInputError
        A table that is not a rectangle of whole non-negative counts with a
        total of at least 1; a one-sided alternative for a larger table;
        Monte Carlo for many tables.
    SizeLimitError
        The exact search needs more than the memory limit (and auto cannot
        draw), or totals beyond 2**31 - 1.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.fisher_exact([[3, 1], [1, 3]])
    >>> res.statistic, round(res.pvalue, 6), res.method
    (9.0, 0.485714, 'exact')
    >>> round(tarvik.fisher_exact([[3, 1], [1, 3]], "greater").pvalue, 6)
    0.242857
    >>> round(tarvik.fisher_exact([[3, 1, 2], [1, 3, 0]]).pvalue, 6)
    0.371429
    >>> many = tarvik.fisher_exact([[[3, 1], [1, 3]], [[5, 0], [0, 5]]])
    >>> [round(p, 6) for p in many.pvalue]
    [0.485714, 0.007937]
    """
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, alternative)
    table = _arrays.listed(table)
    if _arrays.depth(table) == 3:
        return _many(table, c, alternative, progress)
    cells = _arrays.doubles(table, "table", 2)
    rows, columns = cells.shape
    r = call("tarvik_fisher_exact", cells.pointer, rows, columns, options=c.options, progress=progress)
    return FisherExactResult(
        r.statistic, r.pvalue, table_probability=r.table_probability,
        odds_ratio=r.statistic if (rows, columns) == (2, 2) else None, alternative=alternative,
        pvalue_less=optional(r.pvalue_less), pvalue_greater=optional(r.pvalue_greater),
        pvalue_two_sided=optional(r.pvalue_two_sided), **common(r, c.seed),
    )


def _many(tables: Any, c: _arrays.Controls, side: str, progress: Any) -> FisherExactManyResult:
    cells = _arrays.doubles(tables, "tables", 3)
    count, rows, columns = cells.shape
    if count and (rows, columns) != (2, 2):
        raise _arrays.refuse(
            f"The array tables has shape {cells.shape}; many tables at once must be 2 x 2, shape (n, 2, 2)."
        )
    np = _arrays._numpy()
    if np is not None:
        statistics, pvalues = np.empty(count), np.empty(count)
        out = (statistics.ctypes.data_as(_D), pvalues.ctypes.data_as(_D))
    else:
        statistics, pvalues = array("d", bytes(8 * count)), array("d", bytes(8 * count))
        out = tuple(
            (ctypes.c_double * max(1, count)).from_buffer(a) if count else (ctypes.c_double * 1)()
            for a in (statistics, pvalues)
        )
    call("tarvik_fisher_exact_2x2_many", cells.pointer, count, *out, options=c.options, progress=progress,
         options_at=2)
    return FisherExactManyResult(statistics, pvalues, alternative=side)


def table_2xc(
    table: Any,
    statistic: str = "chisq",
    scores: Optional[Sequence[float]] = None,
    alternative: Optional[str] = None,
    *,
    centre: Optional[float] = None,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Optional[Callable[[Optional[float]], Any]] = None,
) -> Table2xcResult:
    """The test of a statistic of a 2 x c table with both margins fixed.

    Given the row and column totals, the first row's counts x_j follow the
    multivariate hypergeometric distribution; the test gives the
    probability that a statistic of them reaches its observed value. The
    statistic is Pearson's chi-square (upper tail) or the linear statistic
    sum_j x_j s_j with column scores s_j, a test for trend.

    Parameters
    ----------
    table : array_like of int, shape (2, c)
        Two rows of c counts each.
    statistic : {"chisq", "linear"}
        The chi-square leaves out the columns without observations and needs
        observations in both rows.
    scores : sequence of float, optional
        The linear statistic's column scores; 1, 2, ..., c by default.
    alternative : {"greater", "less", "two-sided"}, optional
        For the chi-square "greater" (the default; "two-sided" is the same).
        For the linear statistic "greater" is P(T >= observed), "less"
        P(T <= observed) and "two-sided" (the default)
        P(|T - centre| >= |observed - centre|).
    centre : float, optional, keyword-only
        The centre of the two-sided linear test; its null expectation
        b/N sum_j s_j c_j by default.
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto": exact, else Monte Carlo).

    Returns
    -------
    Table2xcResult
        ``statistic, pvalue``, and ``below``, ``equal``, ``above`` (exact and
        one-sided), the linear statistic's tails, ``centre``,
        ``expectation``, ``pvalue_interval``.

    Raises
    ------
    InvalidInputError
        A table that is not two rows of counts; scores that are not c finite
        numbers; an option that does not fit the statistic.
    SizeLimitError
        Column totals beyond 2**31 - 1, or the search past the memory limit.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> t = [[2, 5, 8], [9, 6, 3]]
    >>> res = tarvik.table_2xc(t)
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (6.6, 0.045615)
    >>> res = tarvik.table_2xc(t, "linear", alternative="greater")
    >>> res.statistic, round(res.pvalue, 6)
    (36.0, 0.009117)
    """
    kind = _arrays.choice(statistic, "statistic", ("chisq", "linear"))
    if alternative is None:
        alternative = "greater" if kind == "chisq" else "two-sided"
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, alternative)
    cells = _arrays.doubles(table, "table", 2)
    rows, columns = cells.shape
    if rows != 2:
        raise _arrays.refuse(f"The table has {rows} rows; the test takes a 2 x c table.")
    weights = None if scores is None else _arrays.doubles(scores, "scores")
    if weights is not None and weights.shape != (columns,):
        raise _arrays.refuse(f"The scores are {weights.shape[0]}; the table has {columns} columns.")
    middle = math.nan if centre is None else _number(centre)
    r = call(
        "tarvik_table_2xc", cells.pointer, columns, 1 if kind == "chisq" else 2,
        None if weights is None else weights.pointer, middle, options=c.options, progress=progress,
    )
    return Table2xcResult(
        r.statistic, r.pvalue, kind=kind, alternative=alternative,
        below=optional(r.probability_below), equal=optional(r.probability_equal),
        above=optional(r.probability_above), pvalue_less=optional(r.pvalue_less),
        pvalue_greater=optional(r.pvalue_greater), pvalue_two_sided=optional(r.pvalue_two_sided),
        centre=optional(r.centre), expectation=optional(r.expectation), **common(r, c.seed),
    )


def _number(v: Any) -> float:
    if not isinstance(v, (str, bytes, bytearray)):
        try:
            return float(v)
        except (TypeError, ValueError, OverflowError):
            pass
    raise _arrays.refuse(f"The centre - {v!r} - is not a number.")
