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


def test_worked_example_and_the_entry_statistic():
    res = tarvik.median_test([6, 7, 8, 9, 10], [1, 2, 3, 4, 5])
    assert res.pvalue == pytest.approx(2 / 252, rel=1e-9)
    assert res.brown_mood_statistic == pytest.approx(7.38)


@pytest.mark.parametrize("groups", GROUPS[:3])
def test_monte_carlo_replays_the_entry(entries, groups):
    res = tarvik.median_test(*groups, ties="above", method="monte_carlo", draws=3000, seed=8)
    entries.mt19937()
    results = entries.array([0, 0])
    entries.call("mb_mc", entries.array([v for g in groups for v in g]), entries.array(map(len, groups)),
                 float(len(groups)), None, results, 3000.0, 8.0, entries.array([60, 0, 1]))
    assert (res.pvalue, res.statistic) == tuple(results)
    exact = tarvik.median_test(*groups, ties="above")
    assert res.statistic == pytest.approx(exact.statistic, rel=1e-12, abs=1e-12)
    assert res.brown_mood_statistic is None


@pytest.mark.parametrize("groups", GROUPS[:3])
@pytest.mark.parametrize("ties", ["below", "above"])
def test_agrees_with_scipy(stats, groups, ties):
    stat, _, median, table = stats.median_test(*groups, ties=ties, correction=False)
    res = tarvik.median_test(*groups, ties=ties)
    assert res.median == median
    assert res.table == tuple(tuple(int(v) for v in row) for row in table)
    assert res.statistic == pytest.approx(stat, rel=1e-12)
