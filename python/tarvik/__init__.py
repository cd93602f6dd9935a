"""Exact and Monte Carlo significance tests for distribution-free statistics.

The tests of the Tarvik library, shaped as in ``scipy.stats``: each takes the
data and the keyword options ``method`` ("exact" or "monte_carlo"), ``draws``
and ``seed`` (Monte Carlo) and ``time_limit`` (seconds), and returns a frozen
result that unpacks as ``statistic, pvalue`` and names its other outputs.

Failures are raised as :class:`TarvikError` and its subclasses, with the
library's status and message.

Threads: the library keeps its status and random generators process-wide, so
the package holds one lock around every call of it. Calls from many threads
are safe and give the results they would give one after another, but they
do not run side by side; :func:`map_tests` spreads tests over processes.
A call cannot be interrupted from Python: its ``time_limit`` bounds it.

Monte Carlo tests draw from MT19937-64, reseeded from ``seed`` at every call,
so a seed reproduces its result whatever ran before.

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
    "InternalError",
    "Result",
    "ChisquareResult",
    "FisherExactResult",
    "Table2xcResult",
    "MannwhitneyuResult",
    "KruskalResult",
    "FriedmanResult",
    "KS2SampResult",
    "MedianTestResult",
]
