import math
import random

import pytest

import oracles
import tarvik

TABLES = [
    [[3, 1], [1, 3]],
    [[5, 0], [0, 5]],
    [[0, 4], [3, 2]],
    [[3, 1, 2], [1, 3, 0]],
    [[2, 0], [1, 3], [0, 2]],
    [[1, 2, 0], [0, 1, 3], [2, 0, 1]],
    [[2, 0, 1], [0, 0, 0], [1, 2, 0]],  # a row of zeros
    [[4, 1, 0, 2], [1, 3, 2, 0]],
    [[1, 2, 3]],  # a single row or column: the one table, p = 1
    [[1], [2], [3]],
]


@pytest.mark.parametrize("table", TABLES)
def test_fisher_exact_against_every_table_with_the_margins(table):
    want_p, want_prob = oracles.fisher(table)
    res = tarvik.fisher_exact(table)
    assert res.pvalue == pytest.approx(want_p, rel=1e-9)
    assert res.table_probability == pytest.approx(want_prob, rel=1e-9)
    assert res.method == "exact" and res.pvalue_interval == (res.pvalue, res.pvalue)
    assert res.draws is None and res.exceedances is None and res.seed is None
    if len(table) == len(table[0]) == 2:
        (a, b), (c, d) = table
        assert res.odds_ratio == res.statistic == (a * d / (b * c) if b * c else math.inf)
    else:
        # The library clamps the probability into [0, 1], not the statistic.
        assert res.odds_ratio is None and res.statistic == pytest.approx(res.table_probability, rel=1e-15)


def test_fisher_exact_takes_numpy_arrays_and_transposes_alike():
    np = pytest.importorskip("numpy")
    t = np.array([[3, 1, 2], [1, 3, 0]])
    assert tarvik.fisher_exact(t).pvalue == pytest.approx(tarvik.fisher_exact(t.T).pvalue, rel=1e-12)
    assert tarvik.fisher_exact(t) == tarvik.fisher_exact(t.tolist())
    assert tarvik.fisher_exact(t[:, ::2]) == tarvik.fisher_exact([[3, 2], [1, 0]])  # not contiguous


TWO_BY_TWO = [[[3, 1], [1, 3]], [[10, 2], [3, 15]], [[0, 5], [6, 1]], [[7, 7], [7, 7]], [[1, 9], [11, 3]],
              [[2, 30], [40, 10]], [[100, 3], [2, 100]], [[61, 39], [43, 57]], [[500, 520], [480, 510]]]


@pytest.mark.parametrize("table", TWO_BY_TWO)
@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_fisher_2x2_alternatives_agree_with_scipy(stats, table, alternative):
    want = stats.fisher_exact(table, alternative=alternative)
    res = tarvik.fisher_exact(table, alternative)
    assert res.pvalue == pytest.approx(want[1], rel=1e-9)
    assert res.statistic == want[0]
    assert res.alternative == alternative
    tails = {"two-sided": res.pvalue_two_sided, "less": res.pvalue_less, "greater": res.pvalue_greater}
    assert tails[alternative] == res.pvalue


def test_fisher_2x2_p_value_is_never_above_one():
    # Sums of the two tails once came to 1.000000000000044 here.
    for table in ([[10, 11], [12, 11]], [[7, 7], [7, 7]], [[1000, 999], [998, 1003]]):
        res = tarvik.fisher_exact(table)
        assert 0 <= res.pvalue <= 1 and res.pvalue_less <= 1 and res.pvalue_greater <= 1


def test_fisher_larger_tables_are_two_sided_only():
    with pytest.raises(tarvik.InvalidInputError) as caught:
        tarvik.fisher_exact([[3, 1, 2], [1, 3, 0]], "less")
    assert caught.value.status == 1
    assert caught.value.message == (
        "The alternative - 1 (less) - applies to 2 x 2 tables only; a 2 x 3 table is tested two-sided."
    )


def test_fisher_monte_carlo_interval_covers_the_exact_value():
    table = [[3, 1, 2], [1, 3, 0]]
    exact = tarvik.fisher_exact(table).pvalue
    res = tarvik.fisher_exact(table, method="monte_carlo", draws=20_000, seed=5)
    assert res.method == "monte_carlo" and (res.draws, res.seed) == (20_000, 5)
    assert res.pvalue == res.exceedances / res.draws
    low, high = res.pvalue_interval
    assert low < exact < high and high - low < 0.03
    assert res.pvalue_confidence_level == 0.99 and res.time_limited is False
    wider = tarvik.fisher_exact(table, method="monte_carlo", draws=20_000, seed=5, pvalue_confidence_level=0.999)
    assert wider.pvalue == res.pvalue and wider.pvalue_interval[0] < low and wider.pvalue_interval[1] > high
    assert tarvik.fisher_exact(table, method="monte_carlo", draws=20_000, seed=5) == res


def test_fisher_monte_carlo_says_how_far_a_zero_estimate_reaches():
    res = tarvik.fisher_exact([[40, 0], [0, 40]], method="monte_carlo", draws=2048, seed=1)
    assert res.pvalue == 0 and res.exceedances == 0
    low, high = res.pvalue_interval
    # Clopper-Pearson with b = 0: 1 - (alpha / 2)^(1 / m).
    assert low == 0 and high == pytest.approx(1 - 0.005 ** (1 / 2048), rel=1e-9)


def test_many_tables_give_the_single_calls_answers():
    rng = random.Random(3)
    tables = [[[rng.randrange(60) for _ in range(2)] for _ in range(2)] for _ in range(300)]
    tables += [[[0, 0], [3, 4]], [[5829225, 5692693], [5760959, 5760959]]]
    for alternative in ("two-sided", "less", "greater"):
        many = tarvik.fisher_exact(tables, alternative)
        assert many.alternative == alternative and many.method == "exact"
        assert len(many.pvalue) == len(many.statistic) == len(tables)
        for t, statistic, pvalue in zip(tables, many.statistic, many.pvalue):
            one = tarvik.fisher_exact(t, alternative)
            assert (pvalue, statistic) == (one.pvalue, one.statistic) or (
                pvalue == one.pvalue and math.isnan(statistic) and math.isnan(one.statistic))
        statistics, pvalues = many
        assert many.pvalue_interval == (pvalues, pvalues)


def test_many_tables_from_numpy_are_numpy_arrays():
    np = pytest.importorskip("numpy")
    tables = np.array([[[3, 1], [1, 3]], [[5, 0], [0, 5]], [[0, 4], [3, 2]]], dtype=np.int32)
    many = tarvik.fisher_exact(tables)
    assert isinstance(many.pvalue, np.ndarray) and many.pvalue.dtype == np.float64
    assert many == tarvik.fisher_exact(tables.tolist())
    empty = tarvik.fisher_exact(np.zeros((0, 2, 2)))
    assert len(empty.pvalue) == len(empty.statistic) == 0


def test_many_tables_refusals():
    with pytest.raises(tarvik.InvalidInputError) as caught:
        tarvik.fisher_exact([[[3, 1], [1, 3]], [[1, 2], [-1, 3]]])
    assert caught.value.message == "The count tables[1][1][0] - -1 - is negative."
    with pytest.raises(tarvik.InvalidInputError) as caught:
        tarvik.fisher_exact([[[3, 1], [1, 3]]], method="monte_carlo")
    assert caught.value.message.startswith("The method - 2 (Monte Carlo) - is not offered for many tables")
    with pytest.raises(tarvik.InvalidInputError) as caught:
        tarvik.fisher_exact([[[3, 1, 0], [1, 3, 0]]])
    assert "must be 2 x 2, shape (n, 2, 2)" in caught.value.message


def chi_square_2xc(x, cols, b):
    n = sum(cols)
    return sum((xi - b * c / n) ** 2 / (b * c / n) + (c - xi - (n - b) * c / n) ** 2 / ((n - b) * c / n)
               for xi, c in zip(x, cols) if c > 0)


CT_TABLES = [
    [[2, 5, 8], [9, 6, 3]],
    [[1, 0, 3, 2], [2, 2, 0, 1]],
    [[0, 3, 1], [4, 0, 2]],
    [[1, 2, 0], [3, 1, 0]],  # an empty column
]


@pytest.mark.parametrize("table", CT_TABLES)
def test_table_2xc_chi_square_against_every_table(table):
    first, second = table
    b = sum(first)
    dist = oracles.two_by_c(first, second, lambda x, cols: chi_square_2xc(x, cols, b))
    cols = [a + c for a, c in zip(first, second)]
    observed = chi_square_2xc(first, cols, b)
    below, equal, above = oracles.tails(dist, observed)
    res = tarvik.table_2xc(table)
    assert res.statistic == pytest.approx(observed, rel=1e-12)
    assert (res.below, res.equal, res.above) == pytest.approx((below, equal, above), rel=1e-9, abs=1e-15)
    assert res.pvalue == pytest.approx(equal + above, rel=1e-9)
    assert res.alternative == "greater" and res.kind == "chisq" and res.method == "exact"


@pytest.mark.parametrize("table", CT_TABLES)
@pytest.mark.parametrize("scores", [None, [0.5, -1.0, 2.25, 3.0]])
def test_table_2xc_linear_against_every_table(table, scores):
    first, second = table
    c = len(first)
    s = [j + 1.0 for j in range(c)] if scores is None else scores[:c]
    dist = oracles.two_by_c(first, second, lambda x, cols: sum(xi * si for xi, si in zip(x, s)))
    observed = sum(xi * si for xi, si in zip(first, s))
    cols = [a + b for a, b in zip(first, second)]
    centre = sum(first) / sum(cols) * sum(si * cj for si, cj in zip(s, cols))
    below, equal, above = oracles.tails(dist, observed)
    two = sum(p for t, p in dist if abs(t - centre) >= abs(observed - centre) - oracles.TOL)
    args = (table, "linear", None if scores is None else s)
    greater = tarvik.table_2xc(*args, "greater")
    less = tarvik.table_2xc(*args, "less")
    both = tarvik.table_2xc(*args)
    assert greater.statistic == less.statistic == both.statistic == pytest.approx(observed)
    assert greater.pvalue == pytest.approx(above + equal, rel=1e-9)
    assert less.pvalue == pytest.approx(below + equal, rel=1e-9)
    assert (less.below, less.equal, less.above) == pytest.approx((below, equal, above), rel=1e-9, abs=1e-15)
    assert both.pvalue == pytest.approx(two, rel=1e-9) == both.pvalue_two_sided
    assert both.alternative == "two-sided" and both.centre == pytest.approx(centre)
    assert both.expectation == pytest.approx(centre) and both.below is None


def test_table_2xc_two_sided_about_a_given_centre():
    table = [[2, 5, 8], [9, 6, 3]]
    dist = oracles.two_by_c(*table, lambda x, cols: x[0] + 2 * x[1] + 3 * x[2])
    want = sum(p for t, p in dist if abs(t - 33) >= abs(36 - 33) - oracles.TOL)
    res = tarvik.table_2xc(table, "linear", alternative="two-sided", centre=33)
    assert res.pvalue == pytest.approx(want, rel=1e-9) and res.centre == 33


def test_table_2xc_monte_carlo_estimates_every_tail():
    table = [[2, 5, 8], [9, 6, 3]]
    exact = tarvik.table_2xc(table, "linear")
    res = tarvik.table_2xc(table, "linear", method="monte_carlo", draws=50_000, seed=2)
    assert res.method == "monte_carlo" and res.draws == 50_000
    assert res.pvalue == res.exceedances / res.draws == res.pvalue_two_sided
    for got, want in ((res.pvalue_less, exact.pvalue_less), (res.pvalue_greater, exact.pvalue_greater),
                      (res.pvalue_two_sided, exact.pvalue_two_sided)):
        assert abs(got - want) < 5 * (want * (1 - want) / 50_000) ** 0.5 + 1e-12
    low, high = res.pvalue_interval
    assert low < exact.pvalue < high
