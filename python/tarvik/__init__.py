"""Exact and Monte Carlo significance tests for distribution-free statistics.

The tests of the Tarvik library, shaped as in ``scipy.stats``: each takes the
data and the keyword options ``method``, ``draws`` and ``seed`` (Monte
Carlo), ``time_limit`` (seconds), ``memory_limit`` (bytes),
``pvalue_confidence_level`` and ``progress``, and returns a frozen result
that unpacks as ``statistic, pvalue`` (the median test as scipy's four
values) and names its other outputs.

Methods: ``"exact"``, ``"monte_carlo"``, and ``"auto"``, the default, which
means exact, else Monte Carlo: the exact search gets half the time limit and
the memory limit, and where it cannot end within them a Monte Carlo estimate
answers; ``result.method`` says which answered and ``result.note`` why. (It
is not scipy's "auto", which falls back to an asymptotic approximation.)

Precision: every result has ``pvalue_interval``, ``(p, p)`` for an exact
p-value and the Clopper-Pearson interval at ``pvalue_confidence_level``
(0.99) for a Monte Carlo estimate, which also carries ``draws`` and
``exceedances``. Monte Carlo draws come in blocks of 1024, each from its own
MT19937-64 stream derived from the seed, so a seed reproduces its result.

Failures are raised as :class:`TarvikError` and its subclasses, by the
library's named status, with its message.

Threads: the library keeps no state between calls, and ctypes lets go of
the GIL while one runs, so calls from many threads run side by side on as
many cores; :func:`map_tests` spreads tests over processes. On the main
thread Ctrl-C stops a call (within about 100 ms) with KeyboardInterrupt.

The library is the copy installed inside this package; the environment
variable ``TARVIK_LIBRARY`` names another. ``tarvik.__version__`` is the
version of the library that is loaded (the package has the same version).

Examples
--------
>>> import tarvik
>>> statistic, pvalue = tarvik.fisher_exact([[3, 1], [1, 3]])
>>> round(pvalue, 6)
0.485714
"""

from ._library import library_path
from ._library import library_version as _library_version
from ._results import (
    ChisquareResult,
    FisherExactManyResult,
    FisherExactResult,
    FriedmanResult,
    KruskalResult,
    KS2SampResult,
    MannwhitneyuResult,
    MedianTestResult,
    Result,
    Table2xcResult,
)
from .contingency import fisher_exact, table_2xc
from .errors import (
    CancelledError,
    InternalError,
    InvalidInputError,
    SizeLimitError,
    TarvikError,
    TimeLimitError,
    WorkspaceError,
)
from .goodness_of_fit import chisquare
from .median_test import median_test
from .parallel import map_tests
from .rank_tests import friedman, friedmanchisquare, kruskal, mannwhitneyu
from .smirnov import ks_2samp


def __getattr__(name: str):
    # The version is the loaded library's, which is loaded on first use.
    if name == "__version__":
        return _library_version()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")

__all__ = [
    "chisquare",
    "fisher_exact",
    "table_2xc",
    "mannwhitneyu",
    "kruskal",
    "friedmanchisquare",
    "friedman",
    "ks_2samp",
    "median_test",
    "map_tests",
    "library_path",
    "TarvikError",
    "InvalidInputError",
    "TimeLimitError",
    "SizeLimitError",
    "WorkspaceError",
    "CancelledError",
    "InternalError",
    "Result",
    "ChisquareResult",
    "FisherExactResult",
    "FisherExactManyResult",
    "Table2xcResult",
    "MannwhitneyuResult",
    "KruskalResult",
    "FriedmanResult",
    "KS2SampResult",
    "MedianTestResult",
]
