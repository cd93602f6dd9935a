"""The result objects: frozen, unpacking as ``statistic, pvalue`` like scipy's."""

from __future__ import annotations

from dataclasses import dataclass, fields
from typing import Iterator, Optional, Tuple, Union

_NAN = "nan"


@dataclass(frozen=True, repr=False, eq=False)
class Result:
    """What a test found: the statistic and its p-value, and more by name.

    ``statistic, pvalue = result`` unpacks the first two, as with the results
    of ``scipy.stats``. A Monte Carlo run also names its ``draws`` and its
    ``seed``, which reproduces it.
    """

    statistic: float
    pvalue: float

    def __iter__(self) -> Iterator[float]:
        return iter((self.statistic, self.pvalue))

    def __len__(self) -> int:
        return 2

    def __getitem__(self, index: Union[int, slice]):  # type: ignore[no-untyped-def]
        return (self.statistic, self.pvalue)[index]

    def _values(self) -> tuple:
        # NaN stands for the same outcome wherever it appears.
        return tuple(_NAN if v != v else v for v in (getattr(self, f.name) for f in fields(self)))

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self._values() == other._values()  # type: ignore[attr-defined]

    def __hash__(self) -> int:
        return hash((type(self), self._values()))

    def __repr__(self) -> str:
        shown = ", ".join(
            f"{f.name}={getattr(self, f.name)!r}" for f in fields(self) if getattr(self, f.name) is not None
        )
        return f"{type(self).__name__}({shown})"


@dataclass(frozen=True, repr=False, eq=False)
class ChisquareResult(Result):
    """Result of :func:`tarvik.chisquare`.

    Attributes
    ----------
    statistic : float
        Pearson's chi-square of the counts against the proportions.
    pvalue : float
        The probability of a count vector whose chi-square reaches it.
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    subtrees_accepted_whole : float or None
        Exact method: the subtrees its search accepted at once (its work).
    draws, seed : int or None
        Monte Carlo method: the vectors drawn and the seed.
    """

    method: str = "exact"
    subtrees_accepted_whole: Optional[float] = None
    draws: Optional[int] = None
    seed: Optional[int] = None


@dataclass(frozen=True, repr=False, eq=False)
class FisherExactResult(Result):
    """Result of :func:`tarvik.fisher_exact`.

    Attributes
    ----------
    statistic : float
        For a 2 x 2 table the sample odds ratio ``(a d) / (b c)``, as
        scipy gives it; for any other table the probability of the
        observed table, which orders the tables of the test.
    pvalue : float
        The probability of the tables with the observed margins that are not
        more probable than the observed one.
    table_probability : float
        The probability of the observed table given its margins. The exact
        method reports it with the factor exp(3.45254e-7) of its comparison
        tolerance, as the library does.
    odds_ratio : float or None
        The sample odds ratio of a 2 x 2 table, else None.
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    draws, seed : int or None
        Monte Carlo method: the tables drawn and the seed.
    """

    table_probability: float = float("nan")
    odds_ratio: Optional[float] = None
    method: str = "exact"
    draws: Optional[int] = None
    seed: Optional[int] = None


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
        The probabilities of a statistic below, equal to (within 1.4933e-8)
        and above the observed one. A two-sided test about a centre gives
        none.
    centre : float or None
        The centre of a two-sided test.
    expectation : float or None
        The linear statistic's null expectation.
    """

    kind: str = "chisq"
    alternative: str = "greater"
    below: Optional[float] = None
    equal: Optional[float] = None
    above: Optional[float] = None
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
    pvalue_less, pvalue_greater, pvalue_two_sided : float
        All three tails: rank sums at most W, at least W, and as far from
        their expectation as W or farther.
    alternative : str
        The alternative of ``pvalue``.
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    draws, seed : int or None
        Monte Carlo method: the permutations drawn and the seed.
    """

    rank_sum: float = float("nan")
    pvalue_less: float = float("nan")
    pvalue_greater: float = float("nan")
    pvalue_two_sided: float = float("nan")
    alternative: str = "two-sided"
    method: str = "exact"
    draws: Optional[int] = None
    seed: Optional[int] = None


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
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    draws, seed : int or None
        Monte Carlo method: the permutations drawn and the seed.
    """

    method: str = "exact"
    draws: Optional[int] = None
    seed: Optional[int] = None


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
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    draws, seed : int or None
        Monte Carlo method: the shuffles drawn and the seed.
    """

    method: str = "exact"
    draws: Optional[int] = None
    seed: Optional[int] = None


@dataclass(frozen=True, repr=False, eq=False)
class KS2SampResult(Result):
    """Result of :func:`tarvik.ks_2samp`.

    Attributes
    ----------
    statistic : float
        D: max |F1 - F2| (two-sided), max (F1 - F2) (greater) or
        max (F2 - F1) (less), F1 and F2 the empirical distribution functions
        of the first and second sample.
    pvalue : float
        The probability that D reaches the observed value.
    alternative : str
        ``"two-sided"``, ``"less"`` or ``"greater"``.
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    draws, seed : int or None
        Monte Carlo method: the splits drawn and the seed.
    """

    alternative: str = "two-sided"
    method: str = "exact"
    draws: Optional[int] = None
    seed: Optional[int] = None


@dataclass(frozen=True, repr=False, eq=False)
class MedianTestResult(Result):
    """Result of :func:`tarvik.median_test`.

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
    method : str
        ``"exact"`` or ``"monte_carlo"``.
    draws, seed : int or None
        Monte Carlo method: the permutations drawn and the seed.
    """

    median: float = float("nan")
    table: Tuple[Tuple[int, ...], Tuple[int, ...]] = ((), ())
    ties: str = "below"
    brown_mood_statistic: Optional[float] = None
    method: str = "exact"
    draws: Optional[int] = None
    seed: Optional[int] = None
