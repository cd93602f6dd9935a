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
        assert (res.pvalue_less, res.pvalue_greater, res.pvalue_two_sided) == pytest.approx((lower, upper, two))
        assert res.alternative == alt


@pytest.mark.parametrize("x, y", TWO_SAMPLES)
def test_mannwhitneyu_monte_carlo_replays_the_entry_with_the_exact_rank_sum(entries, x, y):
    res = tarvik.mannwhitneyu(x, y, "less", method="monte_carlo", draws=4000, seed=-3)
    exact = tarvik.mannwhitneyu(x, y)
    assert res.rank_sum == exact.rank_sum  # the package's W is the entry's, bit for bit
    entries.mt19937()
    results = entries.array([0] * 4)
    n1, n2 = float(len(x)), float(len(y))
    assert entries.call("mw_mc", entries.array(x), entries.array(y), exact.rank_sum, n1, n2, None,
                        results, 4000.0, -3.0, entries.array([60, 0])) == (0, "")
    assert (res.pvalue_greater, res.pvalue_less, res.pvalue_two_sided, res.rank_sum) == tuple(results)
    assert res.pvalue == res.pvalue_less and (res.draws, res.seed) == (4000, -3)
    for got, want in ((res.pvalue_less, exact.pvalue_less), (res.pvalue_greater, exact.pvalue_greater)):
        assert abs(got - want) <= 5 * (want * (1 - want) / 4000) ** 0.5 + 1e-12


@pytest.mark.parametrize("seed", [1, 2])
def test_mannwhitneyu_without_ties_agrees_with_scipy(stats, seed):
    import random
    rng = random.Random(seed)
    x = [rng.random() for _ in range(7)]
    y = [rng.random() for _ in range(9)]
    for alt in ("two-sided", "less", "greater"):
        want = stats.mannwhitneyu(x, y, alternative=alt, method="exact")
        got = tarvik.mannwhitneyu(x, y, alt)
        assert got.statistic == want.statistic
        assert got.pvalue == pytest.approx(want.pvalue, rel=1e-9)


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


def test_kruskal_monte_carlo_replays_the_entry(entries):
    groups = GROUPS[0]
    res = tarvik.kruskal(*groups, method="monte_carlo", draws=3000, seed=9)
    entries.mt19937()
    results = entries.array([0, 0])
    entries.call("kw_mc", entries.array([v for g in groups for v in g]), entries.array([3, 2, 3]), 3.0,
                 None, results, 3000.0, 9.0, entries.array([60, 0]))
    assert (res.pvalue, res.statistic) == tuple(results)
    want = tarvik.kruskal(*groups).pvalue
    assert abs(res.pvalue - want) < 5 * (want * (1 - want) / 3000) ** 0.5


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
    by_treatment = tarvik.friedmanchisquare(*zip(*blocks))
    assert by_treatment == res


def test_friedman_monte_carlo_replays_the_entry(entries):
    blocks = BLOCKS[1]
    res = tarvik.friedman(blocks, method="monte_carlo", draws=2000, seed=4)
    entries.mt19937()
    results = entries.array([0, 0])
    entries.call("friedman_mc", entries.array([v for b in blocks for v in b]), 2.0, 4.0, None, results,
                 2000.0, 4.0, entries.array([60, 0]))
    assert (res.pvalue, res.statistic) == tuple(results)
    assert res == tarvik.friedmanchisquare(*zip(*blocks), method="monte_carlo", draws=2000, seed=4)


@pytest.mark.parametrize("blocks", BLOCKS[:4])
def test_friedman_statistic_agrees_with_scipy(stats, blocks):
    if len(blocks[0]) < 3:
        pytest.skip("scipy takes three treatments or more")
    want = stats.friedmanchisquare(*zip(*blocks)).statistic
    assert tarvik.friedman(blocks).statistic == pytest.approx(want, rel=1e-12)
