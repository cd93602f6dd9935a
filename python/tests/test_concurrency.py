import random
from concurrent.futures import ThreadPoolExecutor

import pytest

import tarvik

rng = random.Random(2024)
TABLES = [[[rng.randrange(12) for _ in range(2)] for _ in range(2)] for _ in range(400)]


def _calls():
    """Different tests on different data, exact and Monte Carlo."""
    r = random.Random(7)
    calls = []
    for i in range(24):
        x = [r.random() for _ in range(6)]
        y = [r.random() for _ in range(5)]
        blocks = [[r.randrange(4) for _ in range(3)] for _ in range(4)]
        calls += [
            lambda x=x, y=y: tarvik.mannwhitneyu(x, y),
            lambda x=x, y=y, i=i: tarvik.mannwhitneyu(x, y, method="monte_carlo", draws=3000, seed=i),
            lambda x=x, y=y: tarvik.ks_2samp(x, y, "less"),
            lambda x=x, y=y, i=i: tarvik.ks_2samp(x, y, "less", method="monte_carlo", draws=3000, seed=i),
            lambda x=x, y=y: tarvik.kruskal(x[:3], x[3:], y),
            lambda x=x, y=y, i=i: tarvik.median_test(x, y, method="monte_carlo", draws=3000, seed=i),
            lambda b=blocks, i=i: tarvik.friedman(b, method="monte_carlo", draws=3000, seed=i),
            lambda t=TABLES[i]: tarvik.fisher_exact(t),
            lambda t=TABLES[i], i=i: tarvik.fisher_exact(t, method="monte_carlo", draws=3000, seed=i),
            lambda t=TABLES[i] + [[1, 2]]: tarvik.table_2xc(list(zip(*t)), "linear"),
            lambda i=i: tarvik.fisher_exact(TABLES[10 * i:10 * i + 10], "greater"),
            lambda c=[r.randrange(5) + (k == 0) for k in range(4)]: tarvik.chisquare(c),
            lambda c=[r.randrange(5) + 1 for _ in range(4)], i=i: tarvik.chisquare(
                c, f_exp=[sum(c) / 4] * 4, method="monte_carlo", draws=3000, seed=i),
        ]
    return calls


def test_many_threads_give_the_serial_results():
    # Nothing is locked: the calls run side by side (python/bench/threads.py
    # times it), and each gives what it gives alone.
    calls = _calls()
    serial = [call() for call in calls]
    order = list(range(len(calls))) * 3
    random.Random(1).shuffle(order)
    with ThreadPoolExecutor(max_workers=16) as pool:
        threaded = list(pool.map(lambda i: (i, calls[i]()), order))
    for i, res in threaded:
        assert res == serial[i]


def test_map_tests_runs_across_processes_in_input_order():
    serial = [tarvik.fisher_exact(t) for t in TABLES]
    assert tarvik.map_tests(tarvik.fisher_exact, TABLES, processes=3) == serial
    pairs = [([1.0, 2.0, 5.0], [3.0, 4.0 + i]) for i in range(20)]
    options = dict(method="monte_carlo", draws=200, seed=5)
    assert tarvik.map_tests(tarvik.mannwhitneyu, pairs, processes=2, **options) == [
        tarvik.mannwhitneyu(x, y, **options) for x, y in pairs
    ]
    assert tarvik.map_tests(tarvik.fisher_exact, TABLES[:5], processes=1) == serial[:5]


def test_map_tests_raises_a_workers_error():
    with pytest.raises(tarvik.InvalidInputError) as caught:
        tarvik.map_tests(tarvik.fisher_exact, TABLES[:10] + [[[1, 2], [3]]], processes=2)
    assert caught.value.status == 1 and caught.value.message.startswith("The array table is ragged")


def test_dask_bag_on_a_local_cluster_gives_the_serial_results():
    distributed = pytest.importorskip("distributed")
    bag = pytest.importorskip("dask.bag")
    tables = TABLES * 5  # 2000 tables
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        results = bag.from_sequence(tables, npartitions=8).map(tarvik.fisher_exact).compute()
        monte_carlo = (bag.from_sequence(tables[:200], npartitions=4)
                       .map(tarvik.fisher_exact, method="monte_carlo", draws=100, seed=3).compute())
    assert results == [tarvik.fisher_exact(t) for t in tables]
    assert monte_carlo == [tarvik.fisher_exact(t, method="monte_carlo", draws=100, seed=3) for t in tables[:200]]
