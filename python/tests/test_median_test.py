import pytest

import oracles
import tarvik

GROUPS = [
    ([6, 7, 8, 9, 10], [1, 2, 3, 4, 5]),
    ([1, 5, 3], [2, 4], [6, 0, 7]),
    ([1, 2, 2], [2, 3, 2], [2, 1]),  # ties at the median
    ([4, 4], [4, 4, 4]),  # everything at the median
]


@pytest.mark.parametrize("groups", GROUPS)
@pytest.mark.parametrize("ties", ["below", "above"])
def test_exact_against_every_assignment(groups, ties):
    median, chi, p = oracles.median_test(groups, ties == "above")
    res = tarvik.median_test(*groups, ties=ties)
    assert res.median == median
    assert res.statistic == pytest.approx(chi, rel=1e-12, abs=1e-12)
    assert res.pvalue == pytest.approx(p, rel=1e-9)
    above = [sum((v >= median) if ties == "above" else (v > median) for v in g) for g in groups]
    assert res.table == (tuple(above), tuple(len(g) - a for g, a in zip(groups, above)))
    assert res.method == "exact" and res.pvalue_interval == (res.pvalue, res.pvalue)


def test_unpacks_as_scipys_four_values():
    res = tarvik.median_test([6, 7, 8, 9, 10], [1, 2, 3, 4, 5])
    statistic, pvalue, median, table = res
    assert (statistic, pvalue, median, table) == (res.statistic, res.pvalue, res.median, res.table)
    assert len(res) == 4 and res[2] == 5.5 and res[-1] == ((5, 0), (0, 5))
    assert res.pvalue == pytest.approx(2 / 252, rel=1e-9)
    assert res.brown_mood_statistic == pytest.approx(7.38)


@pytest.mark.parametrize("groups", GROUPS[:3] + [([3.5, 1.25, 9, 4], [2, 8, 7.5], [0.5, 6, 5, 3, 11])])
@pytest.mark.parametrize("ties", ["below", "above"])
def test_median_table_and_statistic_agree_with_scipy(stats, groups, ties):
    # Not scipy's p-value: it is the chi-square approximation.
    stat, _, median, table = stats.median_test(*groups, ties=ties, correction=False)
    statistic, _, m, t = tarvik.median_test(*groups, ties=ties)
    assert m == median
    assert t == tuple(tuple(int(v) for v in row) for row in table)
    assert statistic == pytest.approx(stat, rel=1e-12)


def test_p_value_is_never_above_one():
    # Three groups of 8 without evidence summed once to 1.0000000001.
    groups = [[1, 2, 3, 4, 5, 6, 7, 8]] * 3
    for ties in ("below", "above"):
        res = tarvik.median_test(*groups, ties=ties)
        assert res.statistic == 0 and res.pvalue == 1


@pytest.mark.parametrize("groups", GROUPS[:3])
def test_monte_carlo_interval_covers_the_exact_value(groups):
    exact = tarvik.median_test(*groups, ties="above")
    res = tarvik.median_test(*groups, ties="above", method="monte_carlo", draws=20_000, seed=8)
    assert res.statistic == pytest.approx(exact.statistic, rel=1e-12, abs=1e-12)
    assert (res.median, res.table) == (exact.median, exact.table)
    assert res.brown_mood_statistic is None and res.method == "monte_carlo"
    low, high = res.pvalue_interval
    assert low <= exact.pvalue <= high
