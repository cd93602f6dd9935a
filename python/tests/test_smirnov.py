import random
import warnings

import pytest

import oracles
import tarvik

SAMPLES = [
    ([1, 2, 3], [4, 5, 6]),
    ([0.3, 2.5, 1.1, 4.0], [2.0, 0.7, 3.3]),
    ([1.5, 0.2, 3.3, 2.8, 0.9], [1.0, 2.2, 0.1, 3.9, 4.4, 2.5]),
    ([2.0], [1.0, 3.0]),
    ([1, 2, 2, 3], [2, 3, 3, 5]),  # ties
]


@pytest.mark.parametrize("x, y", SAMPLES)
@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_exact_against_every_split(x, y, alternative):
    d, p = oracles.ks(x, y, alternative)
    res = tarvik.ks_2samp(x, y, alternative)
    assert res.statistic == pytest.approx(d, rel=1e-15, abs=1e-15)
    assert res.pvalue == pytest.approx(p, rel=1e-9, abs=1e-14)
    assert res.method == "exact" and res.alternative == alternative


def test_tied_data_say_how_the_ties_were_handled():
    tied = tarvik.ks_2samp([1, 2, 2, 3], [2, 3, 3, 5])
    assert "tied values" in tied.note and "tied values" in repr(tied)
    assert tarvik.ks_2samp([1, 2, 3], [4, 5, 6]).note == ""


def test_less_means_the_first_sample_tends_to_be_larger():
    # x above y: F below G, so "less" (max(G - F)) is the small tail, the
    # opposite of Mann-Whitney's "less".
    x, y = [5, 6, 7, 8, 9], [1, 2, 3, 4]
    assert tarvik.ks_2samp(x, y, "less").pvalue == pytest.approx(1 / 126)
    assert tarvik.ks_2samp(x, y, "greater").pvalue == 1
    assert tarvik.mannwhitneyu(x, y, "greater").pvalue == pytest.approx(1 / 126)


@pytest.mark.parametrize("sizes", [(5, 7), (12, 10), (30, 25), (40, 60)])
@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_exact_agrees_with_scipy_where_scipy_stays_exact(stats, sizes, alternative):
    rng = random.Random(sum(sizes))
    x = [rng.gauss(0, 1) for _ in range(sizes[0])]
    y = [rng.gauss(0.5, 1) for _ in range(sizes[1])]
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        try:
            want = stats.ks_2samp(x, y, alternative=alternative, method="exact")
        except RuntimeWarning:
            pytest.skip("scipy switched to the asymptotic distribution: no oracle")
    got = tarvik.ks_2samp(x, y, alternative)
    assert got.statistic == pytest.approx(want.statistic, rel=1e-14)
    assert got.pvalue == pytest.approx(want.pvalue, rel=1e-8, abs=1e-14)


@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_monte_carlo_interval_covers_the_exact_value(alternative):
    x, y = SAMPLES[2]
    exact = tarvik.ks_2samp(x, y, alternative)
    res = tarvik.ks_2samp(x, y, alternative, method="monte_carlo", draws=20_000, seed=2)
    assert res.statistic == exact.statistic and res.method == "monte_carlo"
    low, high = res.pvalue_interval
    assert low <= exact.pvalue <= high
