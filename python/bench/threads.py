#!/usr/bin/env python3
"""Monte Carlo calls from many threads at once against one after another.

The package holds no lock and ctypes lets go of the GIL during each native
call, so the calls of 8 threads should take little longer than one call on a
machine with 8 free cores:

    build/python/venv/bin/python python/bench/threads.py [threads]

Prints the serial and threaded times and their ratio (the speed-up), after
checking that every threaded result equals its serial one.
"""

import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import tarvik


def workload(i):
    # About a quarter of a second of draws on one core, different per call.
    x = [((7 * k + i) % 101) / 10 for k in range(300)]
    y = [((11 * k + 3 * i) % 97) / 10 + 0.3 for k in range(300)]
    return tarvik.mannwhitneyu(x, y, method="monte_carlo", draws=40_000, seed=i)


def main():
    threads = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    cores = len(os.sched_getaffinity(0))
    print(f"{threads} threads, {cores} cores available, load average {os.getloadavg()[0]:.1f}")
    workload(0)  # load the library
    start = time.perf_counter()
    serial = [workload(i) for i in range(threads)]
    t_serial = time.perf_counter() - start
    with ThreadPoolExecutor(max_workers=threads) as pool:
        start = time.perf_counter()
        threaded = list(pool.map(workload, range(threads)))
        t_threaded = time.perf_counter() - start
    assert threaded == serial
    print(f"one after another {t_serial:.3f} s, side by side {t_threaded:.3f} s: "
          f"{t_serial / t_threaded:.2f} times faster")


if __name__ == "__main__":
    main()
