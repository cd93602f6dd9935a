import pytest

import oracles
import tarvik

CASES = [
    # counts, proportions (None: equal)
    ([0, 3, 7], [0.2, 0.3, 0.5]),
    ([7, 3, 0], [0.5, 0.3, 0.2]),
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
    assert res.method == "exact" and res.pvalue_interval == (res.pvalue, res.pvalue)


def test_f_exp_are_the_proportions_rescaled():
    counts, expected = [5, 0, 1, 2], [0.8, 1.6, 2.4, 3.2]
    res = tarvik.chisquare(counts, f_exp=expected)
    assert res == tarvik.chisquare(counts, [0.1, 0.2, 0.3, 0.4])


@pytest.mark.parametrize("counts, expected", [([5, 0, 1, 2], [0.8, 1.6, 2.4, 3.2]), ([10, 20, 30], [20, 20, 20]),
                                              ([3, 9, 1, 7], [4.5, 4.5, 5.5, 5.5])])
def test_statistic_under_f_exp_agrees_with_scipy(stats, counts, expected):
    want = stats.chisquare(counts, f_exp=expected).statistic
    assert tarvik.chisquare(counts, f_exp=expected).statistic == pytest.approx(want, rel=1e-12)


def test_monte_carlo_interval_covers_the_exact_value():
    counts, props = [0, 3, 7], [0.2, 0.3, 0.5]
    res = tarvik.chisquare(counts, props, method="monte_carlo", draws=20_000, seed=11)
    assert (res.draws, res.seed, res.method) == (20_000, 11, "monte_carlo")
    exact = oracles.chisquare_exact(counts, props)
    low, high = res.pvalue_interval
    assert low < exact < high


@pytest.mark.parametrize("counts, expected, message", [
    ([10, 20, 30], [20, 20, 21], "The expected counts f_exp add up to 61.0 and the observed ones to 60.0; "
                                 "they must agree within 1e-8 relative."),
    ([10, 20, 30], [20, 20], "The expected counts f_exp are 2; f_obs has 3 counts."),
])
def test_f_exp_must_match_the_observed_counts(counts, expected, message):
    # scipy's check: totals within 1e-8 relative of each other.
    with pytest.raises(tarvik.InvalidInputError) as caught:
        tarvik.chisquare(counts, f_exp=expected)
    assert (caught.value.status, caught.value.message) == (1, message)


def _passes_the_totals_check(counts, expected):
    try:
        tarvik.chisquare(counts, f_exp=expected)
    except tarvik.InvalidInputError:
        return False
    return True


@pytest.mark.parametrize("last", [20 * (1 + 2e-9), 20 * (1 - 9e-9), 20 * (1 + 1.2e-8), 20.000003, 19.9])
def test_f_exp_totals_check_refuses_what_scipy_refuses(stats, last):
    counts, expected = [10, 20, 30], [20, 20, last]
    try:
        stats.chisquare(counts, f_exp=expected)
        scipy_passes = True
    except ValueError:
        scipy_passes = False
    assert _passes_the_totals_check(counts, expected) == scipy_passes


def test_proportions_or_f_exp_not_both():
    with pytest.raises(tarvik.InvalidInputError, match="Give proportions or f_exp, not both."):
        tarvik.chisquare([1, 2], [0.5, 0.5], f_exp=[1.5, 1.5])
