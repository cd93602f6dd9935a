import math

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
    # The library reports the table probability with its tolerance factor.
    assert res.table_probability == pytest.approx(want_prob * math.exp(3.45254e-7), rel=1e-9)
    if len(table) == len(table[0]) == 2:
        (a, b), (c, d) = table
        assert res.odds_ratio == (a * d / (b * c) if b * c else math.inf)
        assert res.statistic == res.odds_ratio
    else:
        assert res.odds_ratio is None and res.statistic == res.table_probability


def test_fisher_exact_takes_numpy_arrays_and_transposes_alike():
    np = pytest.importorskip("numpy")
    t = np.array([[3, 1, 2], [1, 3, 0]])
    assert tarvik.fisher_exact(t).pvalue == pytest.approx(tarvik.fisher_exact(t.T).pvalue, rel=1e-12)
    assert tarvik.fisher_exact(t).pvalue == tarvik.fisher_exact(t.tolist()).pvalue


def test_fisher_exact_is_the_entry_column_by_column(entries):
    table = [[3, 1, 2], [1, 3, 0]]
    observed, p = entries.array([0]), entries.array([0])
    status = entries.call("fexact", 2.0, 3.0, entries.array([3, 1, 1, 3, 2, 0]), 2.0, 0.0, 80.0, 1.0,
                          observed, p, 2e6, entries.array([60, 0]), None)
    assert status == (0, "")
    res = tarvik.fisher_exact(table)
    assert (res.pvalue, res.table_probability) == (p[0], observed[0])


def test_fisher_approximation_is_passed_on(entries):
    table = [[20, 15, 12], [11, 19, 25]]
    observed, p = entries.array([0]), entries.array([0])
    by_column = [v for col in zip(*table) for v in col]
    entries.call("fexact", 2.0, 3.0, entries.array(by_column), 2.0, 5.0, 80.0, 1.0,
                 observed, p, 2e6, entries.array([60, 0]), None)
    res = tarvik.fisher_exact(table, approximation=(5, 80, 1))
    assert res.pvalue == p[0]
    assert res.pvalue == pytest.approx(tarvik.fisher_exact(table).pvalue, rel=0.05)


def test_fisher_monte_carlo_replays_the_entry_and_estimates_the_exact_value(entries):
    table = [[3, 1, 2], [1, 3, 0]]
    res = tarvik.fisher_exact(table, method="monte_carlo", draws=20000, seed=5)
    entries.mt19937()
    results = entries.array([0, 0])
    assert entries.call("fisher_mc", entries.array([3, 1, 2, 1, 3, 0]), entries.array([6, 4]),
                        entries.array([4, 4, 2]), 2.0, 3.0, results, 20000.0, 5.0,
                        entries.array([60, 0])) == (0, "")
    assert (res.pvalue, res.table_probability) == (results[0], results[1])
    want, prob = oracles.fisher(table)
    assert res.table_probability == pytest.approx(prob, rel=1e-9)  # log-gamma to 2e-11
    assert abs(res.pvalue - want) < 5 * (want * (1 - want) / 20000) ** 0.5


@pytest.mark.parametrize("table", [[[3, 1], [1, 3]], [[10, 2], [3, 15]], [[0, 5], [6, 1]], [[7, 7], [7, 7]]])
def test_fisher_2x2_agrees_with_scipy(stats, table):
    want = stats.fisher_exact(table)
    res = tarvik.fisher_exact(table)
    assert res.pvalue == pytest.approx(want[1], rel=1e-9)
    assert res.statistic == want[0]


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
    assert res.alternative == "greater" and res.kind == "chisq"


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
    assert both.pvalue == pytest.approx(two, rel=1e-9)
    assert both.alternative == "two-sided" and both.centre == pytest.approx(centre)
    assert both.expectation == pytest.approx(centre) and both.below is None


def test_table_2xc_two_sided_about_a_given_centre():
    table = [[2, 5, 8], [9, 6, 3]]
    dist = oracles.two_by_c(*table, lambda x, cols: x[0] + 2 * x[1] + 3 * x[2])
    want = sum(p for t, p in dist if abs(t - 33) >= abs(36 - 33) - oracles.TOL)
    res = tarvik.table_2xc(table, "linear", alternative="two-sided", centre=33)
    assert res.pvalue == pytest.approx(want, rel=1e-9) and res.centre == 33


def test_table_2xc_passes_the_entry_its_expected_counts(entries):
    # Columns 11, 11, 11, rows 15 and 18: expected 5 and 6 in every column.
    results = entries.array([0] * 5)
    status = entries.call("exact_ct", entries.array([5, 5, 5, 6, 6, 6]), 6.6, 2.0, 3.0,
                          entries.array([15, 18]), entries.array([11, 11, 11]), results,
                          entries.array([60, 0, 0, 0, 0, 1, 0, 0]))
    assert status == (0, "")
    res = tarvik.table_2xc([[2, 5, 8], [9, 6, 3]])
    assert (res.below, res.equal, res.above, res.pvalue) == tuple(results[:4])
