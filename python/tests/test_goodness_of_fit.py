import pytest

import oracles
import tarvik

CASES = [
    # counts, proportions (None: equal)
    ([0, 3, 7], [0.2, 0.3, 0.5]),
    ([7, 3, 0], [0.5, 0.3, 0.2]),  # the library sorts the categories itself
    ([4], [1.0]),
    ([2, 2, 2], None),
    ([5, 0, 1, 2], [0.1, 0.2, 0.3, 0.4]),
    ([1, 0, 0, 0, 0, 0], None),
]


@pytest.mark.parametrize("counts, props", CASES)
def test_exact_p_value_is_the_sum_over_every_count_vector(counts, props):
    p = props or [1 / len(counts)] * len(counts)
    res = tarvik.chisquare(counts, props)
    assert res.statistic == pytest.approx(oracles.chisq(counts, p), rel=1e-12, abs=1e-12)
    assert res.pvalue == pytest.approx(oracles.chisquare_exact(counts, p), rel=1e-9)
    assert res.method == "exact" and res.draws is None and res.seed is None


def test_worked_example():
    res = tarvik.chisquare([0, 3, 7], [0.2, 0.3, 0.5])
    assert res.statistic == pytest.approx(2.8)
    assert res.pvalue == pytest.approx(0.2585114, abs=1e-7)
    assert res.subtrees_accepted_whole == 6


def test_monte_carlo_replays_the_entry_and_estimates_the_exact_value(entries):
    counts, props = [0, 3, 7], [0.2, 0.3, 0.5]
    res = tarvik.chisquare(counts, props, method="monte_carlo", draws=20000, seed=11)
    entries.mt19937()
    results = entries.array([0, 0])
    assert entries.call("chisq_mc", entries.array(counts), entries.array(props), 3.0, results,
                        20000.0, 11.0, entries.array([60, 0])) == (0, "")
    assert (res.pvalue, res.statistic) == (results[0], results[1])
    assert (res.draws, res.seed) == (20000, 11)
    exact = oracles.chisquare_exact(counts, props)
    assert abs(res.pvalue - exact) < 5 * (exact * (1 - exact) / 20000) ** 0.5


def test_scipy_computes_the_same_statistic(stats):
    counts, props = [5, 0, 1, 2], [0.1, 0.2, 0.3, 0.4]
    want = stats.chisquare(counts, [8 * p for p in props]).statistic
    assert tarvik.chisquare(counts, props).statistic == pytest.approx(want, rel=1e-12)
