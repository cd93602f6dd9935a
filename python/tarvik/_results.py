"""The result objects: frozen, unpacking as ``statistic, pvalue`` like scipy's."""

from __future__ import annotations

from dataclasses import dataclass, fields
from typing import Any, Dict, Iterator, Optional, Tuple, Union

from ._library import METHOD_NAMES, Record

_NAN = "nan"


@dataclass(frozen=True, repr=False, eq=False)
class Result:
    """What a test found: the statistic and its p-value, and more by name.

    ``statistic, pvalue = result`` unpacks the first two, as with the results
    of ``scipy.stats``. Every result also says how far its p-value can be
    trusted, and which method gave it.

    Attributes
    ----------
    statistic : float
        The observed statistic.
    pvalue : float
        The p-value, never above 1.
    method : str
        The method that answered: ``"exact"`` or ``"monte_carlo"``. With
        ``method="auto"`` it is ``"monte_carlo"`` when the exact search gave
        way, and ``note`` says why.
    pvalue_interval : (float, float)
        ``(pvalue, pvalue)`` for an exact answer; for a Monte Carlo one the
        Clopper-Pearson interval of the true p-value at
        ``pvalue_confidence_level``.
    pvalue_confidence_level : float or None
        Monte Carlo: the level of ``pvalue_interval``.
    draws, exceedances : int or None
        Monte Carlo: the draws made (m) and those that reached the observed
        statistic (b); ``pvalue`` is b / m.
    seed : int or None
        Monte Carlo: the seed, which reproduces the draws.
    time_limited : bool or None
        Monte Carlo: the time limit stopped the draws before ``draws`` were
        made (``draws`` says how many were).
    note : str
        The library's remarks: why auto fell back to Monte Carlo, how ties
        were handled; ``""`` when there are none.
    """

    statistic: float
    pvalue: float
    method: str = "exact"
    pvalue_interval: Tuple[float, float] = (float("nan"), float("nan"))
    pvalue_confidence_level: Optional[float] = None
    draws: Optional[int] = None
    exceedances: Optional[int] = None
    seed: Optional[int] = None
    time_limited: Optional[bool] = None
    note: str = ""

    _FIRST = 2  # statistic and pvalue unpack
    _COMMON = ("method", "pvalue_interval", "pvalue_confidence_level", "draws", "exceedances", "seed",
               "time_limited", "note")

    def _unpacked(self) -> tuple:
        return tuple(getattr(self, f.name) for f in fields(self)[: self._FIRST])

    def __iter__(self) -> Iterator[Any]:
        return iter(self._unpacked())

    def __len__(self) -> int:
        return self._FIRST

    def __getitem__(self, index: Union[int, slice]):  # type: ignore[no-untyped-def]
        return self._unpacked()[index]

    def _values(self) -> tuple:
        # NaN stands for the same outcome wherever it appears.
        def same(v: Any) -> Any:
            if isinstance(v, tuple):
                return tuple(same(u) for u in v)
            return _NAN if v != v else v

        return tuple(same(getattr(self, f.name)) for f in fields(self))

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self._values() == other._values()  # type: ignore[attr-defined]

    def __hash__(self) -> int:
        return hash((type(self), self._values()))

    def __repr__(self) -> str:
        names = [f.name for f in fields(self)]
        own = [n for n in names if n not in self._COMMON]
        shown = ", ".join(
            f"{n}={getattr(self, n)!r}" for n in own + list(self._COMMON)
            if getattr(self, n) is not None and getattr(self, n) != ""
        )
        return f"{type(self).__name__}({shown})"


def optional(value: float) -> Optional[float]:
    """A field the library left NaN (a test does not give it) as None."""
    return None if value != value else value


def common(record: Record, seed: int) -> Dict[str, Any]:
    """The fields every result takes from the library's record."""
    method = METHOD_NAMES.get(record.method, "exact")
    out: Dict[str, Any] = {"method": method, "note": record.note_text}
    if method == "monte_carlo":
        out.update(
            pvalue_interval=(record.pvalue_low, record.pvalue_high),
            pvalue_confidence_level=record.confidence_level,
            draws=int(record.draws),
            exceedances=int(record.exceedances),
            seed=seed,
            time_limited=bool(record.time_limited),
        )
    else:
        out["pvalue_interval"] = (record.pvalue, record.pvalue)
    return out


@dataclass(frozen=True, repr=False, eq=False)
class ChisquareResult(Result):
    """Result of :func:`tarvik.chisquare`.

    Attributes
    ----------
    statistic : float
        Pearson's chi-square of the counts against the proportions.
    pvalue : float
        The probability of a count vector whose chi-square reaches it.
    subtrees_accepted_whole : float or None
        Exact method: the partial vectors its search accepted whole (its
        work).
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """

    subtrees_accepted_whole: Optional[float] = None


@dataclass(frozen=True, repr=False, eq=False)
class FisherExactResult(Result):
    """Result of :func:`tarvik.fisher_exact` on one table.

    Attributes
    ----------
    statistic : float
        For a 2 x 2 table the sample odds ratio ``(a d) / (b c)``, as scipy
        gives it (infinite where ``b c`` is 0, NaN where a row or a column is
        empty); for any other table the probability of the observed table,
        which orders the tables of the test.
    pvalue : float
        The p-value of ``alternative``: two-sided, the probability of the
        tables with the observed margins that are not more probable than the
        observed one.
    table_probability : float
        The probability of the observed table given its margins.
    odds_ratio : float or None
        The sample odds ratio of a 2 x 2 table, else None.
    alternative : str
        ``"two-sided"``, ``"less"`` or ``"greater"`` (the last two for 2 x 2
        tables only).
    pvalue_less, pvalue_greater, pvalue_two_sided : float or None
        A 2 x 2 table: all three tails, ``P(X <= a)``, ``P(X >= a)`` and the
        two-sided p-value, X the first cell.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """

    table_probability: float = float("nan")
    odds_ratio: Optional[float] = None
    alternative: str = "two-sided"
    pvalue_less: Optional[float] = None
    pvalue_greater: Optional[float] = None
    pvalue_two_sided: Optional[float] = None


@dataclass(frozen=True, repr=False, eq=False)
class FisherExactManyResult:
    """Result of :func:`tarvik.fisher_exact` on an array of n 2 x 2 tables.

    ``statistic, pvalue = result`` unpacks the two arrays (numpy arrays when
    numpy is installed, else ``array.array("d")``).

    Attributes
    ----------
    statistic : array of float
        The n sample odds ratios, as for one table.
    pvalue : array of float
        The n exact p-values of ``alternative``.
    alternative : str
        The alternative of every p-value.
    method : str
        ``"exact"``: the many-tables call is exact only.
    """

    statistic: Any
    pvalue: Any
    alternative: str = "two-sided"
    method: str = "exact"

    @property
    def pvalue_interval(self) -> Tuple[Any, Any]:
        """``(pvalue, pvalue)``: every p-value is exact."""
        return (self.pvalue, self.pvalue)

    def __iter__(self) -> Iterator[Any]:
        return iter((self.statistic, self.pvalue))

    def __len__(self) -> int:
        return 2

    def __getitem__(self, index: Union[int, slice]):  # type: ignore[no-untyped-def]
        return (self.statistic, self.pvalue)[index]

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        def values(r: "FisherExactManyResult") -> tuple:
            return ([_NAN if v != v else v for v in r.statistic], list(r.pvalue), r.alternative, r.method)
        return values(self) == values(other)  # type: ignore[arg-type]

    __hash__ = None  # type: ignore[assignment]  # it holds arrays

    def __repr__(self) -> str:
        return (f"{type(self).__name__}(statistic={self.statistic!r}, pvalue={self.pvalue!r}, "
                f"alternative={self.alternative!r}, method={self.method!r})")


@dataclass(frozen=True, repr=False, eq=False)
class Table2xcResult(Result):
    """Result of :func:`tarvik.table_2xc`.

    Attributes
    ----------
    statistic : float
        The observed chi-square, or the linear statistic sum_j x_j s_j of the
        first row's counts x_j and the column scores s_j.
    pvalue : float
        The p-value of the alternative.
    kind : str
        ``"chisq"`` or ``"linear"``.
    alternative : str
        ``"greater"``, ``"less"`` or ``"two-sided"``.
    below, equal, above : float or None
        Exact and one-sided: the probabilities of a statistic below, equal
        to (within 1.4933e-8) and above the observed one.
    pvalue_less, pvalue_greater, pvalue_two_sided : float or None
        The linear statistic: the tails ``P(T <= t)`` and ``P(T >= t)``, and
        for the two-sided test ``P(|T - centre| >= |t - centre|)``.
    centre : float or None
        The centre of a two-sided linear test.
    expectation : float or None
        The linear statistic's null expectation.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """

    kind: str = "chisq"
    alternative: str = "greater"
    below: Optional[float] = None
    equal: Optional[float] = None
    above: Optional[float] = None
    pvalue_less: Optional[float] = None
    pvalue_greater: Optional[float] = None
    pvalue_two_sided: Optional[float] = None
    centre: Optional[float] = None
    expectation: Optional[float] = None


@dataclass(frozen=True, repr=False, eq=False)
class MannwhitneyuResult(Result):
    """Result of :func:`tarvik.mannwhitneyu`.

    Attributes
    ----------
    statistic : float
        U of the first sample, ``rank_sum - n1 (n1 + 1) / 2``, as scipy
        defines it.
    pvalue : float
        The p-value of the alternative chosen.
    rank_sum : float
        W, the sum of the first sample's mid-ranks in the pooled data.
    expectation : float
        E = n1 (N + 1) / 2, W's null mean.
    pvalue_less, pvalue_greater, pvalue_two_sided : float
        All three tails: rank sums at most W, at least W, and as far from E
        as W or farther (for Monte Carlo, estimated from the same draws).
    alternative : str
        The alternative of ``pvalue``.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """

    rank_sum: float = float("nan")
    expectation: float = float("nan")
    pvalue_less: float = float("nan")
    pvalue_greater: float = float("nan")
    pvalue_two_sided: float = float("nan")
    alternative: str = "two-sided"


@dataclass(frozen=True, repr=False, eq=False)
class KruskalResult(Result):
    """Result of :func:`tarvik.kruskal`.

    Attributes
    ----------
    statistic : float
        H, corrected for ties.
    pvalue : float
        The share of assignments of the pooled values to the groups whose H
        reaches the observed one.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """


@dataclass(frozen=True, repr=False, eq=False)
class FriedmanResult(Result):
    """Result of :func:`tarvik.friedmanchisquare` and :func:`tarvik.friedman`.

    Attributes
    ----------
    statistic : float
        Friedman's S, corrected for ties within blocks.
    pvalue : float
        The share of within-block rearrangements whose S reaches the
        observed one.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """


@dataclass(frozen=True, repr=False, eq=False)
class KS2SampResult(Result):
    """Result of :func:`tarvik.ks_2samp`.

    Attributes
    ----------
    statistic : float
        D: max |F - G| (two-sided), max (F - G) (greater) or max (G - F)
        (less), F and G the empirical distribution functions of the first
        and second sample.
    pvalue : float
        The probability that D reaches the observed value.
    alternative : str
        ``"two-sided"``, ``"less"`` or ``"greater"``.
    note : str
        With tied values, how the exact test handled them.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited
        As for every result (:class:`tarvik.Result`).
    """

    alternative: str = "two-sided"


@dataclass(frozen=True, repr=False, eq=False)
class MedianTestResult(Result):
    """Result of :func:`tarvik.median_test`.

    ``statistic, pvalue, median, table = result`` unpacks four values, as
    scipy's does.

    Attributes
    ----------
    statistic : float
        Pearson's chi-square of the 2 x k table, without continuity
        correction (scipy's ``correction=False``); cells with no expected
        count add nothing.
    pvalue : float
        The probability, given the group sizes and the total above the
        median, of counts whose statistic reaches the observed one.
    median : float
        The grand median of the pooled samples.
    table : tuple of two tuples of int
        Per sample, the counts above the median (row 0; with
        ``ties="above"`` at or above it) and the others (row 1).
    ties : str
        ``"below"`` or ``"above"``.
    brown_mood_statistic : float or None
        Exact method: the library's statistic T, which orders the count
        vectors as the chi-square does.
    method, pvalue_interval, pvalue_confidence_level, draws, exceedances, seed, time_limited, note
        As for every result (:class:`tarvik.Result`).
    """

    median: float = float("nan")
    table: Tuple[Tuple[int, ...], Tuple[int, ...]] = ((), ())
    ties: str = "below"
    brown_mood_statistic: Optional[float] = None

    _FIRST = 4

    def _unpacked(self) -> tuple:
        return (self.statistic, self.pvalue, self.median, self.table)
