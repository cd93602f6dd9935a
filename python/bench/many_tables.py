#!/usr/bin/env python3
"""Fisher's exact test on many 2 x 2 tables in one native call, on one core,
against scipy's one table at a time:

    build/python/venv/bin/python python/bench/many_tables.py [tables] [largest N]

The tables are random with totals up to N (200 by default); the time counts
the whole call of tarvik.fisher_exact on an (n, 2, 2) numpy array, from the
conversion to the arrays of results. The process is pinned to one core.
"""

import os
import sys
import time

import numpy as np

import tarvik


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
    largest = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    rng = np.random.default_rng(1)
    # Four cells that add up to at most `largest`: a total, then its split.
    totals = rng.integers(1, largest + 1, size=count)
    shares = rng.dirichlet([1, 1, 1, 1], size=count)
    tables = np.floor(shares * totals[:, None]).astype(np.int64).reshape(count, 2, 2)
    tables[:, 0, 0] += 1  # no table of total 0
    best = None
    for alternative in ("two-sided", "less", "greater"):
        start = time.perf_counter()
        result = tarvik.fisher_exact(tables, alternative)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        print(f"{alternative:>9}: {count:,} tables in {elapsed:.3f} s, {count / elapsed / 1e6:.2f} million a second")
    assert len(result.pvalue) == count and np.all((result.pvalue >= 0) & (result.pvalue <= 1))
    try:
        import scipy.stats as stats
    except ImportError:
        return
    sample = tables[:2000].tolist()
    start = time.perf_counter()
    for t in sample:
        stats.fisher_exact(t)
    per_table = (time.perf_counter() - start) / len(sample)
    print(f"scipy.stats.fisher_exact: {per_table * 1e3:.3f} ms a table ({1 / per_table:,.0f} a second); "
          f"tarvik {per_table * count / best:,.0f} times as many")


if __name__ == "__main__":
    main()
