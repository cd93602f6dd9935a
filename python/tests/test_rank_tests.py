import random

import pytest

import oracles
import tarvik

TWO_SAMPLES = [
    ([1, 2, 3], [4, 5, 6]),
    ([4.1, 1.5, 3.3, 2.0], [2.9, 5.5, 0.3]),
    ([1, 2, 2, 3], [2, 3, 3, 5, 1]),  # ties: mid-ranks
    ([7], [1, 2, 3]),
    ([5, 5], [5, 5, 5]),  # all tied
]


@pytest.mark.parametrize("x, y", TWO_SAMPLES)
def test_mannwhitneyu_exact_against_every_split(x, y):
    w, lower, upper, two = oracles.mann_whitney(x, y)
    results = {alt: tarvik.mannwhitneyu(x, y, alt) for alt in ("two-sided", "less", "greater")}
    for alt, want in (("two-sided", two), ("less", lower), ("greater", upper)):
        res = results[alt]
        assert res.pvalue == pytest.approx(want, rel=1e-12)
        assert res.rank_sum == w and res.statistic == w - len(x) * (len(x) + 1) / 2
        assert res.expectation == len(x) * (len(x) + len(y) + 1) / 2
        assert (res.pvalue_less, res.pvalue_greater, res.pvalue_two_sided) == pytest.approx((lower, upper, two))
        assert res.alternative == alt and res.method == "exact"


@pytest.mark.parametrize("sizes", [(7, 9), (1, 12), (15, 13)])
def test_mannwhitneyu_without_ties_agrees_with_scipy(stats, sizes):
    # Only untied data: with ties scipy's exact method ignores them.
    rng = random.Random(sum(sizes))
    x = [rng.random() for _ in range(sizes[0])]
    y = [rng.random() + 0.2 for _ in range(sizes[1])]
    for alt in ("two-sided", "less", "greater"):
        want = stats.mannwhitneyu(x, y, alternative=alt, method="exact")
        got = tarvik.mannwhitneyu(x, y, alt)
        assert got.statistic == want.statistic
        assert got.pvalue == pytest.approx(want.pvalue, rel=1e-9)


def test_mannwhitneyu_beyond_the_old_size_limit():
    # 600 + 401 values once gave status 8; the native test has no such limit.
    res = tarvik.mannwhitneyu(range(600), [v + 0.5 for v in range(300, 701)], method="exact")
    assert 0 < res.pvalue < 1e-40


@pytest.mark.parametrize("x, y", TWO_SAMPLES[1:3])
def test_mannwhitneyu_monte_carlo_estimates_every_tail(x, y):
    exact = tarvik.mannwhitneyu(x, y)
    res = tarvik.mannwhitneyu(x, y, "less", method="monte_carlo", draws=20_000, seed=3)
    assert res.rank_sum == exact.rank_sum and res.statistic == exact.statistic
    assert res.pvalue == res.pvalue_less == res.exceedances / res.draws
    for got, want in ((res.pvalue_less, exact.pvalue_less), (res.pvalue_greater, exact.pvalue_greater),
                      (res.pvalue_two_sided, exact.pvalue_two_sided)):
        assert abs(got - want) <= 5 * (want * (1 - want) / 20_000) ** 0.5 + 1e-12
    low, high = res.pvalue_interval
    assert low <= exact.pvalue_less <= high


GROUPS = [
    ([1.2, 3.4, 2.2], [5.1, 4.8], [6.0, 5.5, 7.1]),
    ([1, 2, 2], [2, 3], [1, 3, 3]),  # ties
    ([3, 1], [2, 4]),
    ([1, 1], [1]),  # all tied: H = 0, p = 1
]


@pytest.mark.parametrize("groups", GROUPS)
def test_kruskal_exact_against_every_assignment(groups):
    h, p = oracles.kruskal(groups)
    res = tarvik.kruskal(*groups)
    assert res.statistic == pytest.approx(h, rel=1e-12, abs=1e-12)
    assert res.pvalue == pytest.approx(p, rel=1e-12)


def test_kruskal_monte_carlo_interval_covers_the_exact_value():
    exact = tarvik.kruskal(*GROUPS[0]).pvalue
    res = tarvik.kruskal(*GROUPS[0], method="monte_carlo", draws=20_000, seed=9)
    low, high = res.pvalue_interval
    assert low < exact < high and res.draws == 20_000


@pytest.mark.parametrize("groups", GROUPS[:3])
def test_kruskal_statistic_agrees_with_scipy(stats, groups):
    assert tarvik.kruskal(*groups).statistic == pytest.approx(stats.kruskal(*groups).statistic, rel=1e-12)


BLOCKS = [
    [[1, 2, 3], [1, 3, 2], [1, 2, 3]],
    [[3.1, 2.2, 5.0, 1.4], [2.0, 2.5, 4.1, 3.3]],
    [[1, 1, 2], [2, 3, 1], [5, 4, 4]],  # ties within blocks
    [[1, 2], [2, 1], [1, 2], [1, 2]],
    [[4, 4, 4], [1, 1, 1]],  # every block tied: S = 0, p = 1
]


@pytest.mark.parametrize("blocks", BLOCKS)
def test_friedman_exact_against_every_rearrangement(blocks):
    s, p = oracles.friedman(blocks)
    res = tarvik.friedman(blocks)
    assert res.statistic == pytest.approx(s, rel=1e-12, abs=1e-12)
    assert res.pvalue == pytest.approx(p, rel=1e-12)
    assert tarvik.friedmanchisquare(*zip(*blocks)) == res


def test_friedman_monte_carlo_by_blocks_or_by_treatments():
    blocks = BLOCKS[1]
    res = tarvik.friedman(blocks, method="monte_carlo", draws=2000, seed=4)
    assert res == tarvik.friedmanchisquare(*zip(*blocks), method="monte_carlo", draws=2000, seed=4)
    assert res.method == "monte_carlo" and res.draws == 2000


@pytest.mark.parametrize("blocks", BLOCKS[:4])
def test_friedman_statistic_agrees_with_scipy(stats, blocks):
    if len(blocks[0]) < 3:
        pytest.skip("scipy takes three treatments or more")
    want = stats.friedmanchisquare(*zip(*blocks)).statistic
    assert tarvik.friedman(blocks).statistic == pytest.approx(want, rel=1e-12)
