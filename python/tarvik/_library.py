"""Loads libtarvik.so and calls its native interface, <tarvik/api.h>.

The native calls keep no state between them, so nothing here is locked:
ctypes lets go of the GIL for the length of each call, and calls from many
threads run side by side. The records below follow tarvik_options and
tarvik_result field by field; each carries its size, so a newer library
reads and writes only the fields this package knows.
"""

from __future__ import annotations

import ctypes
import itertools
import os
import threading
from pathlib import Path
from typing import Any, Callable, Dict, Optional

from .errors import error_for_name

try:  # the signal module's own functions, without its enum conversions (14 us a call)
    import _signal as _signals
except ImportError:  # not CPython
    import signal as _signals  # type: ignore[no-redef]

_SIGINT = 2

BUNDLED = Path(__file__).resolve().parent / "libtarvik.so"

NOTE_SIZE = 256  # TARVIK_NOTE_SIZE
MESSAGE_SIZE = 1024  # TARVIK_MESSAGE_SIZE

METHODS = {"auto": 0, "exact": 1, "monte_carlo": 2}
METHOD_NAMES = {number: name for name, number in METHODS.items()}
ALTERNATIVES = {"two-sided": 0, "less": 1, "greater": 2}

PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_double)


class Options(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("method", ctypes.c_int),
        ("alternative", ctypes.c_int),
        ("time_limit", ctypes.c_double),
        ("memory_limit", ctypes.c_uint64),
        ("draws", ctypes.c_uint64),
        ("seed", ctypes.c_uint64),
        ("confidence_level", ctypes.c_double),
        ("pvalue_plus_one", ctypes.c_int),
        ("exact_share", ctypes.c_double),
        ("rescale_proportions", ctypes.c_int),
        ("progress", PROGRESS),
        ("progress_data", ctypes.c_void_p),
    ]


class Record(ctypes.Structure):
    """tarvik_result."""

    _fields_ = [
        ("size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("method", ctypes.c_int),
        ("statistic", ctypes.c_double),
        ("pvalue", ctypes.c_double),
        ("pvalue_low", ctypes.c_double),
        ("pvalue_high", ctypes.c_double),
        ("pvalue_less", ctypes.c_double),
        ("pvalue_greater", ctypes.c_double),
        ("pvalue_two_sided", ctypes.c_double),
        ("draws", ctypes.c_uint64),
        ("exceedances", ctypes.c_uint64),
        ("estimate", ctypes.c_double),
        ("estimate_plus_one", ctypes.c_double),
        ("confidence_level", ctypes.c_double),
        ("time_limited", ctypes.c_int),
        ("elapsed", ctypes.c_double),
        ("table_probability", ctypes.c_double),
        ("rank_sum", ctypes.c_double),
        ("expectation", ctypes.c_double),
        ("centre", ctypes.c_double),
        ("probability_below", ctypes.c_double),
        ("probability_equal", ctypes.c_double),
        ("probability_above", ctypes.c_double),
        ("median", ctypes.c_double),
        ("brown_mood_t", ctypes.c_double),
        ("subtrees_accepted", ctypes.c_double),
        ("note", ctypes.c_char * NOTE_SIZE),
        ("message", ctypes.c_char * MESSAGE_SIZE),
    ]

    @property
    def note_text(self) -> str:
        return self.note.decode("utf-8", "replace")

    @property
    def message_text(self) -> str:
        return self.message.decode("utf-8", "replace")


_D = ctypes.POINTER(ctypes.c_double)
_SIZES = ctypes.POINTER(ctypes.c_size_t)
_O = ctypes.POINTER(Options)
_R = ctypes.POINTER(Record)
_N = ctypes.c_size_t

# Every function of the interface that the package calls, with its arguments.
_SIGNATURES: Dict[str, tuple] = {
    "tarvik_chisquare": (_D, _D, _N, _O, _R),
    "tarvik_fisher_exact": (_D, _N, _N, _O, _R),
    "tarvik_fisher_exact_2x2_many": (_D, _N, _O, _D, _D, _R),
    "tarvik_table_2xc": (_D, _N, ctypes.c_int, _D, ctypes.c_double, _O, _R),
    "tarvik_mannwhitneyu": (_D, _N, _D, _N, _O, _R),
    "tarvik_kruskal": (_D, _SIZES, _N, _O, _R),
    "tarvik_friedman": (_D, _N, _N, _O, _R),
    "tarvik_ks_2samp": (_D, _N, _D, _N, _O, _R),
    "tarvik_median_test": (_D, _SIZES, _N, ctypes.c_int, _D, _O, _R),
}

_library: Optional[ctypes.CDLL] = None
_loading = threading.Lock()  # only around the first load


def library_path() -> str:
    """The library the package loads.

    ``TARVIK_LIBRARY`` when set, else the copy installed inside the package,
    else ``libtarvik.so`` as the dynamic loader finds it.

    Returns
    -------
    str
        The path (or name) that is, or will be, loaded.

    Examples
    --------
    >>> import tarvik
    >>> tarvik.library_path().endswith("libtarvik.so")
    True
    """
    chosen = os.environ.get("TARVIK_LIBRARY")
    if chosen:
        return chosen
    if BUNDLED.is_file():
        return str(BUNDLED)
    return "libtarvik.so"


def _declare(lib: ctypes.CDLL) -> None:
    for name, argtypes in _SIGNATURES.items():
        function = getattr(lib, name)
        function.argtypes = list(argtypes)
        function.restype = ctypes.c_int
    for name in ("tarvik_version_string", "tarvik_status_name"):
        getattr(lib, name).restype = ctypes.c_char_p
    lib.tarvik_version_string.argtypes = []
    lib.tarvik_status_name.argtypes = [ctypes.c_int]


def loaded() -> ctypes.CDLL:
    """The library, loaded on first use."""
    global _library
    if _library is None:
        with _loading:
            if _library is None:
                path = library_path()
                try:
                    lib = ctypes.CDLL(path)
                except OSError as error:
                    raise OSError(
                        f"tarvik: cannot load the library {path!r}: {error}. "
                        "Reinstall the package, or set TARVIK_LIBRARY to a libtarvik.so."
                    ) from error
                try:
                    _declare(lib)
                except AttributeError as error:
                    raise OSError(
                        f"tarvik: the library {path!r} lacks the native interface this package "
                        f"calls ({error}): it is older than the package"
                    ) from error
                _library = lib
    return _library


def library_version() -> str:
    """The version of the loaded library, as its ``tarvik_version_string``
    gives it: the version of the Tarvik project it was built from."""
    return loaded().tarvik_version_string().decode("ascii")


def status_name(status: int) -> str:
    """The library's name of a status ("TARVIK_TIME_LIMIT")."""
    return loaded().tarvik_status_name(status).decode("ascii")


# The progress callback: one C function for every call, which finds the
# call's own state by the key passed as its user data.
_calls: Dict[int, "_Progress"] = {}
_keys = itertools.count(1)


class _Progress:
    """What one call does when the library reports progress: ask the
    caller's function, and stop on Ctrl-C."""

    def __init__(self, report: Optional[Callable[[Optional[float]], Any]]) -> None:
        self.report = report
        self.interrupted = False
        self.failed: Optional[BaseException] = None

    def __call__(self, fraction: float) -> int:
        if self.interrupted:
            return 1
        try:
            if self.report is not None and self.report(None if fraction < 0 else fraction):
                return 1
        except BaseException as error:  # noqa: BLE001 - raised again after the call
            self.failed = error
            return 1
        return 0


@PROGRESS
def _on_progress(key: Optional[int], fraction: float) -> int:
    state = _calls.get(key or 0)
    return state(fraction) if state is not None else 0


class _Interrupts:
    """Ctrl-C during a call on the main thread. Python runs its signal
    handlers only between bytecodes, so while the library runs they wait for
    the next progress callback; there this handler marks the call, which
    the callback then cancels, and KeyboardInterrupt is raised once the
    library has returned."""

    def __init__(self, state: _Progress) -> None:
        self.state = state
        self.saved: Any = None

    def _handler(self, signum: int, frame: Any) -> None:
        self.state.interrupted = True

    def __enter__(self) -> "_Interrupts":
        self.saved = _signals.signal(_SIGINT, self._handler)
        return self

    def __exit__(self, *exc: Any) -> None:
        _signals.signal(_SIGINT, self.saved)


def _watches_interrupts() -> bool:
    return (
        threading.get_ident() == threading.main_thread().ident
        and _signals.getsignal(_SIGINT) is _signals.default_int_handler
    )


def call(name: str, *args: Any, options: Options,
         progress: Optional[Callable[[Optional[float]], Any]] = None,
         options_at: Optional[int] = None) -> Record:
    """Calls a native test with the options (after `args`, or at position
    `options_at` of them) and a fresh result record (last).

    Raises the exception of the status when it is not TARVIK_OK. With
    `progress`, or on the main thread, the library reports progress through
    a callback, which holds the GIL only while it runs (every 100 ms).
    """
    function = getattr(loaded(), name)
    record = Record()
    record.size = ctypes.sizeof(Record)
    given = list(args)
    given.insert(len(given) if options_at is None else options_at, ctypes.byref(options))
    given.append(ctypes.byref(record))
    interrupts = _watches_interrupts()
    if progress is None and not interrupts:
        status = function(*given)
    else:
        state = _Progress(progress)
        key = next(_keys)
        _calls[key] = state
        options.progress = _on_progress
        options.progress_data = key
        try:
            if interrupts:
                with _Interrupts(state):
                    status = function(*given)
            else:
                status = function(*given)
        finally:
            del _calls[key]
        if state.interrupted:
            raise KeyboardInterrupt
        if state.failed is not None:
            raise state.failed
    if status != 0:
        raise error_for_name(status_name(status), status, record.message_text)
    return record
