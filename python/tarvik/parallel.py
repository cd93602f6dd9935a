"""Many tests at once, across the cores of one machine."""

from __future__ import annotations

import functools
import multiprocessing
import os
from typing import Any, Callable, Dict, Iterable, List, Optional

from . import _arrays

__all__ = ["map_tests"]


def _cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not Linux
        return os.cpu_count() or 1


def _processes(value: Any) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__") or value.__index__() < 1:
        raise _arrays.refuse(f"The number of processes - {value!r} - must be a whole number, at least 1.")
    return int(value.__index__())


def _run(function: Callable[..., Any], options: Dict[str, Any], item: Any) -> Any:
    return function(*item, **options) if isinstance(item, tuple) else function(item, **options)


def map_tests(
    function: Callable[..., Any],
    inputs: Iterable[Any],
    processes: Optional[int] = None,
    **options: Any,
) -> List[Any]:
    """Runs one test on many inputs in worker processes, in input order.

    Each worker process loads its own copy of the library, so the tests run
    side by side on separate cores. Threads serve as well within one
    process (the library keeps no state between calls and ctypes lets go
    of the GIL during each), for example a
    ``concurrent.futures.ThreadPoolExecutor``; processes also spread the
    package's own Python work, which threads share under the GIL.

    The workers are started afresh ("spawn") and import the script that
    calls this, so that script must keep its work under an
    ``if __name__ == "__main__":`` guard: without it every worker runs the
    script's top level again, repeating its output, and fails in its own
    call of map_tests. `function` must be importable (a function of this
    package, or one defined at the top of a module).

    Parameters
    ----------
    function : callable
        The test, for example ``tarvik.fisher_exact``.
    inputs : iterable
        One item per test. A tuple is unpacked into the test's positional
        arguments, ``(x, y)`` for :func:`tarvik.mannwhitneyu`; anything else
        (a list, a numpy array) is its one positional argument, a table for
        :func:`tarvik.fisher_exact`. Pass a table given as a tuple of rows as
        ``(table,)``.
    processes : int, optional
        The number of worker processes; by default one per available core,
        and never more than there are inputs. 1 runs every test in this
        process.
    **options
        Keyword options passed to every call, such as ``method``,
        ``draws``, ``seed`` or ``time_limit``. Give a ``seed`` for Monte
        Carlo results that do not depend on the worker.

    Returns
    -------
    list
        The results, in the order of the inputs.

    Raises
    ------
    TarvikError
        The first failing test's error, raised here: the other results are
        then lost.

    Notes
    -----
    Across machines, Dask distributed serves the same way: every worker
    process loads its own library, and a bag of inputs maps onto a test::

        import dask.bag as db
        from distributed import Client, LocalCluster

        with LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster):
            results = db.from_sequence(tables, npartitions=16).map(tarvik.fisher_exact).compute()

    ``Client("tcp://scheduler:8786")`` in place of the local cluster reaches
    a cluster of machines, each with the package installed.

    Examples
    --------
    >>> import tarvik
    >>> tables = [[[3, 1], [1, 3]], [[5, 0], [0, 5]]]
    >>> [round(r.pvalue, 6) for r in tarvik.map_tests(tarvik.fisher_exact, tables, processes=1)]
    [0.485714, 0.007937]
    """
    items = list(inputs)
    wanted = _cores() if processes is None else _processes(processes)
    workers = min(wanted, len(items))
    task = functools.partial(_run, function, options)
    if workers <= 1:
        return [task(item) for item in items]
    chunk = max(1, len(items) // (workers * 4))
    with multiprocessing.get_context("spawn").Pool(workers) as pool:
        return pool.map(task, items, chunksize=chunk)
