"""Tests on contingency tables: Fisher's exact test on r x c tables and the
exact test of a chi-square or linear statistic on 2 x c tables."""

from __future__ import annotations

import math
from ctypes import c_double
from typing import Any, List, Optional, Sequence, Tuple

from . import _checks
from ._library import call, doubles
from ._results import FisherExactResult, Table2xcResult

__all__ = ["fisher_exact", "table_2xc"]


def _odds_ratio(t: List[List[float]]) -> float:
    (a, b), (c, d) = t
    num, den = a * d, b * c
    if den == 0:
        return math.inf if num > 0 else math.nan
    return num / den


def fisher_exact(
    table: Any,
    *,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
    workspace: int = 2_000_000,
    approximation: Optional[Tuple[float, float, float]] = None,
) -> FisherExactResult:
    """Fisher's exact test of independence on an r x c table of counts.

    The p-value is the total probability, given the row and column totals,
    of the tables that are not more probable than the observed one. The
    exact method walks the network of tables (the FEXACT algorithm); the
    Monte Carlo method draws random tables with the observed totals.

    Parameters
    ----------
    table : two-dimensional sequence of int
        The counts, one sequence per row; at most 1000 cells, and for the
        Monte Carlo method a total of at most 5000.
    method : {"exact", "monte_carlo"}, keyword-only
        How the p-value is found.
    draws : int, keyword-only
        Monte Carlo method: the number of random tables.
    seed : int, optional, keyword-only
        Monte Carlo method: the seed (a 32-bit integer); a fresh one when
        None, reported in the result. A seed reproduces its result.
    time_limit : float, keyword-only
        Seconds the test may take. The exact method also stops a table whose
        longer side is 3 or more after a little over 7 seconds.
    workspace : int, keyword-only
        Exact method: the first work block in 4-byte units. When it is too
        small the library retries with twice as much, up to 20 attempts.
    approximation : (expected, percent, minimum), optional, keyword-only
        Exact method: settle a sub-table by the chi-square approximation
        when at least ``percent`` % of its cells expect ``expected`` or more
        and none expects ``minimum`` or less (for example ``(5, 80, 1)``).
        None computes the exact p-value.

    Returns
    -------
    FisherExactResult
        ``statistic, pvalue``; ``statistic`` is the odds ratio of a 2 x 2
        table (as in scipy) and the observed table's probability otherwise.
        Also ``table_probability``, ``odds_ratio``, and for Monte Carlo
        ``draws`` and ``seed``.

    Raises
    ------
    InvalidInputError
        A table that is not a rectangle of whole non-negative counts, or
        that holds only zeros; for the exact method a single cell.
    SizeLimitError
        More than 1000 cells; a Monte Carlo total above 5000.
    WorkspaceError
        The workspace did not suffice after 20 attempts.
    TimeLimitError
        The time limit ran out.

    Notes
    -----
    The library writes the text of the exact method's errors, and the notes
    of attempts it retried, to standard output; the package sends them to
    standard error.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.fisher_exact([[3, 1], [1, 3]])
    >>> res.statistic, round(res.pvalue, 6)
    (9.0, 0.485714)
    >>> round(tarvik.fisher_exact([[3, 1, 2], [1, 3, 0]]).pvalue, 6)
    0.371429
    """
    t = _checks.table(table, "table")
    rows, cols = len(t), len(t[0])
    o = _checks.options(method, draws, seed, time_limit)
    units = _checks.positive_whole(workspace, "workspace")
    if approximation is None:
        hybrid = [0.0, 80.0, 1.0]
    else:
        hybrid = _checks.numbers(approximation, "approximation", 3)
        if hybrid[0] <= 0:
            raise _checks.refuse("approximation", "the expected count must be positive; use None for the exact p-value")
    odds = _odds_ratio(t) if (rows, cols) == (2, 2) else None
    budget = doubles([o.time_limit, 0])
    if o.method == "exact":
        # fexact wants two columns or more; a table's transpose has the same
        # p-value, so a single column goes as a single row.
        cells = t if cols > 1 or rows == 1 else [[row[0] for row in t]]
        nrow, ncol = len(cells), len(cells[0])
        by_column = [cells[i][j] for j in range(ncol) for i in range(nrow)]
        observed, p_value = c_double(0), c_double(0)
        call(
            "fexact", c_double(nrow), c_double(ncol), doubles(by_column), c_double(nrow),
            c_double(hybrid[0]), c_double(hybrid[1]), c_double(hybrid[2]),
            observed, p_value, c_double(units), budget, None, printing=True,
        )
        probability, pvalue = observed.value, p_value.value
        extra = {}
    else:
        cells = [v for row in t for v in row]
        row_totals = [sum(row) for row in t]
        col_totals = [sum(t[i][j] for i in range(rows)) for j in range(cols)]
        results = doubles([0, 0])
        call(
            "fisher_mc", doubles(cells), doubles(row_totals), doubles(col_totals),
            c_double(rows), c_double(cols), results, c_double(o.draws), c_double(o.seed),
            budget, monte_carlo=True,
        )
        probability, pvalue = results[1], results[0]
        extra = {"draws": o.draws, "seed": o.seed}
    return FisherExactResult(
        odds if odds is not None else probability, pvalue,
        table_probability=probability, odds_ratio=odds, method=o.method, **extra,
    )


def table_2xc(
    table: Any,
    statistic: str = "chisq",
    scores: Optional[Sequence[float]] = None,
    alternative: Optional[str] = None,
    *,
    centre: Optional[float] = None,
    method: str = "exact",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: float = 60.0,
) -> Table2xcResult:
    """Exact test on a 2 x c table with both margins fixed.

    Given the row and column totals, the tables follow the hypergeometric
    distribution; the test gives the probabilities that a statistic of the
    first row's counts x_j falls below, at or above its observed value. The
    statistic is Pearson's chi-square (upper tail) or the linear statistic
    sum_j x_j s_j with column scores s_j, a test for trend.

    Parameters
    ----------
    table : two-dimensional sequence of int
        Two rows of c counts each (c at most 1000).
    statistic : {"chisq", "linear"}
        The chi-square leaves out the columns without observations and needs
        observations in both rows.
    scores : sequence of float, optional
        The linear statistic's column scores; 1, 2, ..., c by default.
    alternative : {"greater", "less", "two-sided"}, optional
        For the chi-square only "greater" (the default). For the linear
        statistic "greater" is P(T >= observed), "less" P(T <= observed) and
        "two-sided" (the default) P(|T - centre| >= |observed - centre|).
    centre : float, optional, keyword-only
        The centre of the two-sided linear test; its null expectation
        b/N sum_j s_j c_j by default.
    method : {"exact"}, keyword-only
        The test is exact only.
    draws, seed : keyword-only
        Not used; accepted for a uniform call.
    time_limit : float, keyword-only
        Seconds the test may take.

    Returns
    -------
    Table2xcResult
        ``statistic, pvalue``, and ``below``, ``equal``, ``above`` (except for
        a two-sided test), ``centre``, ``expectation``.

    Raises
    ------
    InvalidInputError
        A table that is not two rows of counts; scores that are not c finite
        numbers; an option that does not fit the statistic.
    SizeLimitError
        A network beyond the library's limits (for example 1000 or more
        tables of one stage).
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
    t = _checks.table(table, "table")
    if len(t) != 2:
        raise _checks.refuse("table", f"expected two rows, got {len(t)}")
    kind = _checks.choice(statistic, "statistic", ("chisq", "linear"))
    o = _checks.options(method, draws, seed, time_limit, allowed=("exact",))
    first = t[0]
    totals = [a + b for a, b in zip(t[0], t[1])]
    expectation: Optional[float] = None
    if kind == "chisq":
        if scores is not None:
            raise _checks.refuse("scores", "go with the linear statistic only")
        if centre is not None:
            raise _checks.refuse("centre", "goes with the linear statistic only")
        side = _checks.choice("greater" if alternative is None else alternative, "alternative", ("greater",))
        # A column without observations has no expected counts; it adds
        # nothing to the statistic nor to a table's probability.
        kept = [j for j, total in enumerate(totals) if total > 0]
        first = [first[j] for j in kept]
        totals = [totals[j] for j in kept]
        b, n = _total(first), _total(totals)
        if b == 0 or b == n:
            raise _checks.refuse("table", "the chi-square needs observations in both rows")
        coefficients = [b * c / n for c in totals] + [(n - b) * c / n for c in totals]
        c = len(totals)
        observed = 0.0
        for j in range(c):
            e1, e2 = coefficients[j], coefficients[c + j]
            d2, d1 = (totals[j] - first[j]) - e2, first[j] - e1
            observed = observed + (d2 * d2 / e2 + d1 * d1 / e1)
        middle = 0.0
    else:
        c = len(totals)
        side = _checks.choice(
            "two-sided" if alternative is None else alternative, "alternative", ("two-sided", "less", "greater")
        )
        coefficients = [float(j + 1) for j in range(c)] if scores is None else _checks.numbers(scores, "scores", c)
        b, n = _total(first), _total(totals)
        if n == 0:
            raise _checks.refuse("table", "all counts are zero")
        observed = 0.0
        weighted = 0.0
        for j in range(c):
            observed = observed + first[j] * coefficients[j]
            weighted += coefficients[j] * totals[j]
        expectation = weighted * b / n
        if centre is None:
            middle = expectation
        elif side != "two-sided":
            raise _checks.refuse("centre", "goes with the two-sided alternative only")
        else:
            middle = _checks.numbers([centre], "centre", 1)[0]
    two_sided = side == "two-sided"
    results = doubles([0] * 5)
    # Time limit, start ticks, three unused, statistic, centre, two-sided flag.
    record = doubles([o.time_limit, 0, 0, 0, 0, 1 if kind == "chisq" else 2, middle, 1 if two_sided else 0])
    call(
        "exact_ct", doubles(coefficients), c_double(observed), c_double(2), c_double(len(totals)),
        doubles([b, n - b]), doubles(totals), results, record,
    )
    if two_sided:
        return Table2xcResult(
            observed, results[4], kind=kind, alternative=side, centre=middle, expectation=expectation
        )
    below, equal, above = results[0], results[1], results[2]
    pvalue = results[3] if kind == "chisq" else (below + equal if side == "less" else above + equal)
    return Table2xcResult(
        observed, pvalue, kind=kind, alternative=side, below=below, equal=equal, above=above,
        expectation=expectation,
    )


def _total(values: Sequence[float]) -> float:
    total = 0.0
    for v in values:
        total += v
    return total
