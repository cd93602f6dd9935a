"""The package gives what the native interface gives: on each family's
cases, every method, a package result holds the fields of the record that
the same call straight through ctypes fills."""

import ctypes
import random

import pytest

import tarvik
from conftest import same
from tarvik._library import Record

METHODS = [("exact", {}), ("monte_carlo", dict(draws=3000, seed=7)), ("auto", dict(seed=7))]


def check(res, record, **fields):
    """The common fields, then the test's own: result attribute = record field."""
    assert same(res.statistic, record.statistic)
    assert same(res.pvalue, record.pvalue)
    method = {1: "exact", 2: "monte_carlo"}[record.method]
    assert res.method == method and res.note == record.note.decode()
    assert res.pvalue_interval == (record.pvalue_low, record.pvalue_high)
    if method == "monte_carlo":
        assert (res.draws, res.exceedances) == (record.draws, record.exceedances)
        assert res.pvalue_confidence_level == record.confidence_level
        assert res.time_limited is bool(record.time_limited)
    else:
        assert res.draws is res.exceedances is res.seed is None
    for name, value in fields.items():
        got = getattr(res, name)
        assert same(got, value) or (got is None and value != value), name


def options(native, method, alternative="two-sided", **kw):
    return native.options(method, alternative, **kw)


FISHER = [
    [[3, 1], [1, 3]], [[1, 9], [11, 3]], [[10, 11], [12, 11]], [[0, 5], [5, 0]], [[2, 30], [40, 10]],
    [[100, 3], [2, 100]], [[1000, 999], [998, 1003]], [[20000, 20037], [19950, 20000]], [[7, 0], [0, 1]],
    [[0, 0], [3, 4]], [[3, 1, 2], [1, 3, 0]], [[1, 2, 0], [0, 1, 3], [2, 0, 1]], [[2, 0, 1], [0, 0, 0], [1, 2, 0]],
    [[4, 1, 0, 2], [1, 3, 2, 0]], [[1, 2, 3]], [[1], [2], [3]],
]


@pytest.mark.parametrize("table", FISHER)
@pytest.mark.parametrize("method, kw", METHODS)
def test_fisher_exact(native, table, method, kw):
    alternatives = ["two-sided", "less", "greater"] if len(table) == len(table[0]) == 2 else ["two-sided"]
    for alternative in alternatives:
        o = options(native, method, alternative, **kw)
        r = native.run("fisher_exact", native.doubles(native.flat(table)), len(table), len(table[0]), options=o)
        res = tarvik.fisher_exact(table, alternative, method=method, **kw)
        check(res, r, table_probability=r.table_probability, pvalue_less=r.pvalue_less,
              pvalue_greater=r.pvalue_greater, pvalue_two_sided=r.pvalue_two_sided)


def test_fisher_exact_many(native):
    rng = random.Random(11)
    tables = [[[rng.randrange(200) for _ in range(2)] for _ in range(2)] for _ in range(500)] + FISHER[:10]
    flat = [v for t in tables for v in native.flat(t)]
    for alternative in ("two-sided", "less", "greater"):
        statistics, pvalues = native.doubles([0] * len(tables)), native.doubles([0] * len(tables))
        o = options(native, "auto", alternative)
        r = Record()
        native.lib.tarvik_result_init(ctypes.byref(r))
        assert native.lib.tarvik_fisher_exact_2x2_many(native.doubles(flat), len(tables), ctypes.byref(o),
                                                       statistics, pvalues, ctypes.byref(r)) == 0
        many = tarvik.fisher_exact(tables, alternative)
        assert list(many.pvalue) == list(pvalues)[: len(tables)]
        assert all(same(a, b) for a, b in zip(many.statistic, statistics))


TWO_BY_C = [
    ([[2, 5, 8], [9, 6, 3]], "chisq", None, "greater"),
    ([[1, 0, 3, 2], [2, 2, 0, 1]], "chisq", None, "greater"),
    ([[1, 2, 0], [3, 1, 0]], "chisq", None, "greater"),
    ([[2, 5, 8], [9, 6, 3]], "linear", None, "two-sided"),
    ([[2, 5, 8], [9, 6, 3]], "linear", [0.5, -1.0, 2.25], "less"),
    ([[0, 3, 1, 4], [4, 0, 2, 1]], "linear", [1, 2, 4, 8], "greater"),
    ([[30, 25, 20, 15, 10], [10, 15, 20, 25, 30]], "linear", None, "two-sided"),
]


@pytest.mark.parametrize("table, statistic, scores, alternative", TWO_BY_C)
@pytest.mark.parametrize("method, kw", METHODS)
def test_table_2xc(native, table, statistic, scores, alternative, method, kw):
    o = options(native, method, alternative, **kw)
    r = native.run("table_2xc", native.doubles(native.flat(table)), len(table[0]), 1 if statistic == "chisq" else 2,
                   None if scores is None else native.doubles(scores), float("nan"), options=o)
    res = tarvik.table_2xc(table, statistic, scores, alternative, method=method, **kw)
    check(res, r, below=r.probability_below, equal=r.probability_equal, above=r.probability_above,
          pvalue_less=r.pvalue_less, pvalue_greater=r.pvalue_greater, pvalue_two_sided=r.pvalue_two_sided,
          centre=r.centre, expectation=r.expectation)


def _drawn(rng, count, values, offset=0.0):
    return [rng.randrange(values) + offset for _ in range(count)]


_rng = random.Random(17)
TWO_SAMPLES = [
    ([1, 2], [3, 4]),
    ([1, 2, 2, 3], [2, 3, 3, 4, 5]),
    (list(range(0, 20, 2)), list(range(1, 20, 2))),
    ([4, 4, 4], [4, 4]),
    (list(range(30)), list(range(40, 70))),
    (_drawn(_rng, 100, 10), _drawn(_rng, 120, 10, 0.5)),
    ([499.5], list(range(999))),
    ([0.3, 2.5, 1.1, 4.0], [2.0, 0.7, 3.3]),
]


# The two-sample tests, and the fields of each beyond the common ones.
TWO_SAMPLE_TESTS = [
    ("mannwhitneyu", ("rank_sum", "expectation", "pvalue_less", "pvalue_greater", "pvalue_two_sided")),
    ("ks_2samp", ()),
]


@pytest.mark.parametrize("name, fields", TWO_SAMPLE_TESTS)
@pytest.mark.parametrize("x, y", TWO_SAMPLES)
@pytest.mark.parametrize("method, kw", METHODS)
def test_two_samples(native, name, fields, x, y, method, kw):
    for alternative in ("two-sided", "less", "greater"):
        o = options(native, method, alternative, **kw)
        r = native.run(name, native.doubles(x), len(x), native.doubles(y), len(y), options=o)
        res = getattr(tarvik, name)(x, y, alternative, method=method, **kw)
        check(res, r, **{f: getattr(r, f) for f in fields})


GROUPS = [
    ([1, 2], [3, 4]),
    ([1, 1], [2, 2]),
    ([3.1, 1.2, 5.5], [2.0, 4.4], [0.3, 6.6]),
    ([1, 2, 2], [3, 3, 3], [4, 1]),
    ([7, 7, 1, 3], [9], [3, 3, 0, 7]),
    ([5], [1], [4], [2], [3]),
    ([], [4, 1], [], [3, 5, 2, 0], []),
    ([12, 3, 7, 1], [9, 4, 11, 0], [8, 2, 6, 10]),
    ([0, 1, 0, 0], [1, 1, 0, 1], [1, 0, 0]),
    ([-1e-300, 1e300], [-5, 0], [1e-300, 7]),
]


def _pooled(native, groups):
    return native.doubles([v for g in groups for v in g]), native.sizes(len(g) for g in groups), len(groups)


@pytest.mark.parametrize("groups", GROUPS)
@pytest.mark.parametrize("method, kw", METHODS)
def test_kruskal(native, groups, method, kw):
    r = native.run("kruskal", *_pooled(native, groups), options=options(native, method, **kw))
    check(tarvik.kruskal(*groups, method=method, **kw), r)


@pytest.mark.parametrize("groups", [g for g in GROUPS if all(g)])
@pytest.mark.parametrize("ties", ["below", "above"])
@pytest.mark.parametrize("method, kw", METHODS)
def test_median_test(native, groups, ties, method, kw):
    k = len(groups)
    table = native.doubles([0] * 2 * k)
    r = native.run("median_test", *_pooled(native, groups), 0 if ties == "below" else 1, table,
                   options=options(native, method, **kw))
    res = tarvik.median_test(*groups, ties=ties, method=method, **kw)
    check(res, r, median=r.median, brown_mood_statistic=r.brown_mood_t)
    assert res.table == (tuple(table[:k]), tuple(table[k:2 * k]))


BLOCKS = [
    [[1, 2], [1, 2]],
    [[1, 2, 3], [2, 3, 1], [1, 3, 2]],
    [[0.5, 9, 2], [8, 7, 1], [3, 4, 6]],
    [[1, 1, 2], [3, 2, 1], [5, 6, 7]],
    [[2, 2, 2], [3, 1, 2], [1, 2, 3]],
    [[1, 1], [1, 2], [3, 4], [2, 1]],
    [[3, 1, 2]],
    [[1, 2, 3, 4], [4, 1, 3, 2], [2, 4, 1, 3], [1, 3, 4, 2]],
    [[5, 1, 4, 2, 3], [1, 2, 2, 3, 5]],
    [[-1e300, 1e-300, 0], [1e300, -7, -1e-300], [1, 2, 3], [3, 2, 1]],
]


@pytest.mark.parametrize("blocks", BLOCKS)
@pytest.mark.parametrize("method, kw", METHODS)
def test_friedman(native, blocks, method, kw):
    r = native.run("friedman", native.doubles(native.flat(blocks)), len(blocks), len(blocks[0]),
                   options=options(native, method, **kw))
    check(tarvik.friedman(blocks, method=method, **kw), r)
    check(tarvik.friedmanchisquare(*zip(*blocks), method=method, **kw), r)


CHISQUARE = [
    ([0, 3, 7], [0.2, 0.3, 0.5]), ([7, 3, 0], [0.5, 0.3, 0.2]), ([4], [1.0]), ([2, 2, 2], None),
    ([5, 0, 1, 2], [0.1, 0.2, 0.3, 0.4]), ([1, 0, 0, 0, 0, 0], None), ([10, 20, 30, 25, 15], None),
]


@pytest.mark.parametrize("counts, props", CHISQUARE)
@pytest.mark.parametrize("method, kw", METHODS)
def test_chisquare(native, counts, props, method, kw):
    r = native.run("chisquare", native.doubles(counts), None if props is None else native.doubles(props),
                   len(counts), options=options(native, method, **kw))
    check(tarvik.chisquare(counts, props, method=method, **kw), r, subtrees_accepted_whole=r.subtrees_accepted)
