import random

import pytest

import oracles
import tarvik

SAMPLES = [
    ([1, 2, 3], [4, 5, 6]),
    ([0.3, 2.5, 1.1, 4.0], [2.0, 0.7, 3.3]),
    ([1.5, 0.2, 3.3, 2.8, 0.9], [1.0, 2.2, 0.1, 3.9, 4.4, 2.5]),
    ([2.0], [1.0, 3.0]),
]


@pytest.mark.parametrize("x, y", SAMPLES)
def test_exact_two_sided_against_every_split(x, y):
    d, p = oracles.ks(x, y, "two-sided")
    res = tarvik.ks_2samp(x, y)
    assert res.statistic == pytest.approx(d, rel=1e-15)
    assert res.pvalue == pytest.approx(p, rel=1e-9, abs=1e-14)


@pytest.mark.parametrize("x, y", SAMPLES[1:3])
@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_monte_carlo_statistic_and_estimate_for_each_alternative(entries, x, y, alternative):
    d, p = oracles.ks(x, y, alternative)
    res = tarvik.ks_2samp(x, y, alternative, method="monte_carlo", draws=20000, seed=2)
    assert res.statistic == pytest.approx(d, rel=1e-12)
    assert abs(res.pvalue - p) < 5 * (p * (1 - p) / 20000) ** 0.5 + 1e-12
    entries.mt19937()
    results = entries.array([0, 0])
    code = {"two-sided": 0.0, "greater": -1.0, "less": 1.0}[alternative]
    values = sorted(set(x + y))
    entries.call("ks_mc", entries.array(x + y), float(len(x)), float(len(y)), entries.array(values),
                 float(len(values)), code, results, 20000.0, 2.0, entries.array([60, 0]))
    assert (res.pvalue, res.statistic) == tuple(results)


@pytest.mark.parametrize("sizes", [(5, 7), (12, 10), (30, 25)])
def test_exact_agrees_with_scipy(stats, sizes):
    rng = random.Random(sum(sizes))
    x = [rng.gauss(0, 1) for _ in range(sizes[0])]
    y = [rng.gauss(0.5, 1) for _ in range(sizes[1])]
    want = stats.ks_2samp(x, y, method="exact")
    got = tarvik.ks_2samp(x, y)
    assert got.statistic == pytest.approx(want.statistic, rel=1e-14)
    assert got.pvalue == pytest.approx(want.pvalue, rel=1e-8, abs=1e-14)
