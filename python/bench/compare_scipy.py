#!/usr/bin/env python3
"""Times the package's tests against scipy.stats where both compute the same
quantity, and checks that the values agree; then times map_tests.

    venv/bin/python python/bench/compare_scipy.py
"""

import random
import time

import scipy.stats as stats

import tarvik


def per_call(function, seconds=0.3):
    """Mean seconds per call over at least `seconds` (and one call)."""
    calls, start = 0, time.perf_counter()
    while True:
        value = function()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return elapsed / calls, value


def row(name, ours, theirs):
    t_ours, v_ours = per_call(ours)
    t_theirs, v_theirs = per_call(theirs)
    diff = abs(v_ours - v_theirs) / max(abs(v_theirs), 1e-300)
    print(f"{name:<34} {t_ours * 1e6:>12.1f} {t_theirs * 1e6:>12.1f} {diff:>12.2e}")


def main():
    rng = random.Random(1)
    print(f"{'p-value of':<34} {'tarvik (us)':>12} {'scipy (us)':>12} {'rel. diff':>12}")
    table = [[12, 5], [3, 15]]
    row("fisher_exact 2x2, N=35", lambda: tarvik.fisher_exact(table).pvalue,
        lambda: stats.fisher_exact(table)[1])
    for n in (8, 10, 15, 20):
        x = [rng.random() for _ in range(n)]
        y = [rng.random() + 0.2 for _ in range(n)]
        row(f"mannwhitneyu exact {n}+{n}", lambda: tarvik.mannwhitneyu(x, y).pvalue,
            lambda: stats.mannwhitneyu(x, y, method="exact").pvalue)
    for n in (20, 100, 400):
        x = [rng.gauss(0, 1) for _ in range(n)]
        y = [rng.gauss(0.3, 1) for _ in range(n)]
        row(f"ks_2samp exact {n}+{n}", lambda: tarvik.ks_2samp(x, y).pvalue,
            lambda: stats.ks_2samp(x, y, method="exact").pvalue)

    tables = [[[rng.randrange(30), rng.randrange(30)], [rng.randrange(30), rng.randrange(30)]]
              for _ in range(20000)]
    start = time.perf_counter()
    serial = [tarvik.fisher_exact(t) for t in tables]
    t_serial = time.perf_counter() - start
    start = time.perf_counter()
    parallel = tarvik.map_tests(tarvik.fisher_exact, tables)
    t_parallel = time.perf_counter() - start
    assert parallel == serial
    print(f"\n20,000 2x2 Fisher tests: a loop {t_serial:.2f} s ({len(tables) / t_serial:,.0f}/s), "
          f"map_tests {t_parallel:.2f} s ({len(tables) / t_parallel:,.0f}/s)")


if __name__ == "__main__":
    main()
