"""Rank tests for location: Mann-Whitney, Kruskal-Wallis and Friedman."""

from __future__ import annotations

from typing import Any, Callable, Optional

from . import _arrays
from ._library import call
from ._results import FriedmanResult, KruskalResult, MannwhitneyuResult, common

__all__ = ["mannwhitneyu", "kruskal", "friedmanchisquare", "friedman"]

Progress = Optional[Callable[[Optional[float]], Any]]


def mannwhitneyu(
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
    progress: Progress = None,
) -> MannwhitneyuResult:
    """The Mann-Whitney rank-sum test of two independent samples.

    The pooled data are ranked with mid-ranks for ties; the exact method
    takes every choice of len(x) of the pooled ranks as equally likely, the
    Monte Carlo method draws random choices. Ties enter only through the
    mid-ranks (scipy's exact method, which ignores ties, differs there).

    Parameters
    ----------
    x, y : array_like of float
        The two samples, each of at least one finite value.
    alternative : {"two-sided", "less", "greater"}
        "less": the values of x tend to be smaller than those of y, with the
        p-value P(W <= observed); "greater" the opposite; "two-sided" the
        probability of a rank sum at least as far from its expectation.
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto", the default, means exact, else
        Monte Carlo).

    Returns
    -------
    MannwhitneyuResult
        ``statistic`` is U of x as in scipy (``rank_sum - n1 (n1 + 1) / 2``);
        ``pvalue`` the tail of the alternative; ``rank_sum`` is W, and
        ``pvalue_less``, ``pvalue_greater``, ``pvalue_two_sided`` all three
        tails; ``pvalue_interval``.

    Raises
    ------
    InvalidInputError
        An empty sample, a value that is not finite.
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
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, alternative)
    xs, ys = _arrays.doubles(x, "x"), _arrays.doubles(y, "y")
    r = call("tarvik_mannwhitneyu", xs.pointer, xs.shape[0], ys.pointer, ys.shape[0], options=c.options,
             progress=progress)
    return MannwhitneyuResult(
        r.statistic, r.pvalue, rank_sum=r.rank_sum, expectation=r.expectation, pvalue_less=r.pvalue_less,
        pvalue_greater=r.pvalue_greater, pvalue_two_sided=r.pvalue_two_sided, alternative=alternative,
        **common(r, c.seed),
    )


def kruskal(
    *samples: Any,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Progress = None,
) -> KruskalResult:
    """The Kruskal-Wallis test of k independent samples.

    H is computed from the mid-ranks of the pooled data and corrected for
    ties. The exact method counts every assignment of the pooled values to
    groups of the samples' sizes; the Monte Carlo method draws random ones.
    Only the upper tail counts.

    Parameters
    ----------
    *samples : array_like of float
        The samples, of finite values (an empty one takes no part). The
        library sees them one after another, so its messages name a value by
        its place in them all (``data[7]``).
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto", the default, means exact, else
        Monte Carlo).

    Returns
    -------
    KruskalResult
        ``statistic`` (H), ``pvalue`` and ``pvalue_interval``. Data that are
        all tied, or a single sample, give H = 0 and p = 1.

    Raises
    ------
    InvalidInputError
        No sample, no values, a value that is not finite.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.kruskal([1.2, 3.4, 2.2], [5.1, 4.8], [6.0, 5.5, 7.1])
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (6.25, 0.010714)
    """
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level)
    pool, counts = _arrays.pooled(samples, "samples")
    r = call("tarvik_kruskal", pool.pointer, _arrays.sizes(counts), len(counts), options=c.options,
             progress=progress)
    return KruskalResult(r.statistic, r.pvalue, **common(r, c.seed))


def _friedman(data: _arrays.Doubles, c: _arrays.Controls, progress: Progress) -> FriedmanResult:
    blocks, treatments = data.shape
    r = call("tarvik_friedman", data.pointer, blocks, treatments, options=c.options, progress=progress)
    return FriedmanResult(r.statistic, r.pvalue, **common(r, c.seed))


def friedman(
    data: Any,
    *,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Progress = None,
) -> FriedmanResult:
    """The Friedman test of a blocks-by-treatments array.

    Each block (row) is ranked on its own, with mid-ranks for ties. The exact
    method counts the combinations of within-block rearrangements whose S
    reaches the observed one; the Monte Carlo method shuffles every block at
    random.

    Parameters
    ----------
    data : array_like of float, shape (blocks, treatments)
        One row per block, one column per treatment; finite values.
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`fisher_exact` ("auto", the default, means exact, else
        Monte Carlo).

    Returns
    -------
    FriedmanResult
        ``statistic`` (S), ``pvalue`` and ``pvalue_interval``. Blocks that
        are all wholly tied, or a single treatment, give S = 0 and p = 1.

    Raises
    ------
    InvalidInputError
        A ragged array, no blocks or no treatments, a value that is not
        finite.
    TimeLimitError
        The time limit ran out.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.friedman([[1, 2, 3], [1, 3, 2], [1, 2, 3]])
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (4.666667, 0.194444)
    """
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level)
    return _friedman(_arrays.doubles(data, "data", 2), c, progress)


def friedmanchisquare(
    *treatments: Any,
    method: str = "auto",
    draws: int = 10_000,
    seed: Optional[int] = None,
    time_limit: Optional[float] = 60.0,
    memory_limit: Optional[int] = None,
    pvalue_confidence_level: float = 0.99,
    progress: Progress = None,
) -> FriedmanResult:
    """The Friedman test, one argument per treatment as in scipy.

    Parameters
    ----------
    *treatments : array_like of float
        Each treatment's measurements over the same blocks: the i-th value
        of every argument belongs to block i. Of equal length. The library
        sees them as blocks by treatments, so its messages name a value as
        ``data[block][treatment]``.
    method, draws, seed, time_limit, memory_limit, pvalue_confidence_level, progress : keyword-only
        As for :func:`friedman`.

    Returns
    -------
    FriedmanResult
        As for :func:`friedman`.

    Raises
    ------
    InvalidInputError
        No treatments, or treatments of unequal length.
    TimeLimitError
        As for :func:`friedman`.

    Examples
    --------
    >>> import tarvik
    >>> res = tarvik.friedmanchisquare([1, 1, 1], [2, 3, 2], [3, 2, 3])
    >>> round(res.statistic, 6), round(res.pvalue, 6)
    (4.666667, 0.194444)
    """
    c = _arrays.controls(method, draws, seed, time_limit, memory_limit, pvalue_confidence_level)
    columns = [_arrays.doubles(t, f"treatments[{i}]") for i, t in enumerate(treatments)]
    blocks = columns[0].shape[0] if columns else 0
    for i, column in enumerate(columns):
        if column.shape[0] != blocks:
            raise _arrays.refuse(
                f"The treatment treatments[{i}] has {column.shape[0]} values where treatments[0] has "
                f"{blocks}; every treatment needs one value per block."
            )
    values = [column.pointer[b] for b in range(blocks) for column in columns]
    return _friedman(_arrays.from_values(values, (blocks, len(columns))), c, progress)
