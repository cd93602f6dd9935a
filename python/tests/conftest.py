"""Shared fixtures: the library's native functions called straight through
ctypes, with records the library itself initialises, to compare the
package's functions with; scipy as a black-box peer."""

from __future__ import annotations

import ctypes
import math

import pytest

import tarvik
from tarvik._library import Options, Record


class Native:
    """The native interface, called with plain ctypes arrays."""

    METHODS = {"auto": 0, "exact": 1, "monte_carlo": 2}
    ALTERNATIVES = {"two-sided": 0, "less": 1, "greater": 2}

    def __init__(self, path: str) -> None:
        self.lib = ctypes.CDLL(path)
        self.lib.tarvik_status_name.restype = ctypes.c_char_p
        d, n, o, r = ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p
        sizes, i = ctypes.POINTER(ctypes.c_size_t), ctypes.c_int
        for name, args in {
            "chisquare": (d, d, n, o, r), "fisher_exact": (d, n, n, o, r),
            "fisher_exact_2x2_many": (d, n, o, d, d, r), "table_2xc": (d, n, i, d, ctypes.c_double, o, r),
            "mannwhitneyu": (d, n, d, n, o, r), "kruskal": (d, sizes, n, o, r), "friedman": (d, n, n, o, r),
            "ks_2samp": (d, n, d, n, o, r), "median_test": (d, sizes, n, i, d, o, r),
        }.items():
            getattr(self.lib, "tarvik_" + name).argtypes = args

    def options(self, method="auto", alternative="two-sided", seed=0, draws=10_000, time_limit=60.0,
                memory_limit=0, confidence_level=0.99, rescale=False) -> Options:
        o = Options()
        self.lib.tarvik_options_init(ctypes.byref(o))
        o.method = self.METHODS[method]
        o.alternative = self.ALTERNATIVES[alternative]
        o.seed, o.draws, o.time_limit = seed, draws, time_limit
        o.confidence_level = confidence_level
        o.rescale_proportions = int(rescale)
        if memory_limit:
            o.memory_limit = memory_limit
        return o

    def run(self, name: str, *args, options: Options) -> Record:
        """Calls tarvik_<name>(*args, &options, &result); the record, with
        the status the call returned in it."""
        r = Record()
        self.lib.tarvik_result_init(ctypes.byref(r))
        status = getattr(self.lib, "tarvik_" + name)(*args, ctypes.byref(options), ctypes.byref(r))
        assert status == r.status
        return r

    @staticmethod
    def doubles(values):
        values = [float(v) for v in values]
        return (ctypes.c_double * max(1, len(values)))(*values)

    @staticmethod
    def sizes(values):
        values = list(values)
        return (ctypes.c_size_t * max(1, len(values)))(*values)

    @staticmethod
    def flat(rows):
        return [v for row in rows for v in row]


def same(a, b) -> bool:
    """Equal, NaN equal to NaN."""
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return a == b


@pytest.fixture(scope="session")
def native() -> Native:
    return Native(tarvik.library_path())


@pytest.fixture(scope="session")
def stats():
    """scipy.stats as a black-box peer; the test is skipped without scipy."""
    return pytest.importorskip("scipy.stats")
