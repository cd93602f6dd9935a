"""Loads libtarvik.so and calls its entries, one call at a time.

The library keeps its status, accumulators and random generators
process-wide, unguarded: every call of an entry, with the generator choice
that goes before a Monte Carlo call, holds the one lock of this module.
"""

from __future__ import annotations

import ctypes
import os
import sys
import tempfile
import threading
from pathlib import Path
from typing import IO, Any, Iterable, Optional

from .errors import error_for_status

MESSAGE_SIZE = 1024  # TARVIK_MESSAGE_SIZE of tarvik.h
BUNDLED = Path(__file__).resolve().parent / "libtarvik.so"

_DOUBLE_P = ctypes.POINTER(ctypes.c_double)

# Entries that report a status: the number of their arguments, the last one
# the message buffer, every other one the address of doubles.
_REPORTING = {
    "chisq_exact": 7,
    "chisq_mc": 9,
    "fexact": 14,
    "fisher_mc": 11,
    "exact_ct": 10,
    "mw_exact": 9,
    "mw_mc": 12,
    "kw_exact": 8,
    "kw_mc": 10,
    "friedman_exact": 9,
    "friedman_mc": 10,
    "ks_mc": 12,
    "mb_exact": 8,
    "mb_mc": 10,
}
_PLAIN = {"psmirnov2x": 4, "randtype": 1}

# randtype's choice for MT19937-64: it reseeds wholly from the seed, so a
# seed reproduces its result whatever ran before.
_MT19937_64 = ctypes.c_double(2)

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_libc = ctypes.CDLL(None)
# Receives what the library prints during a call (the lock held).
_capture: Optional[IO[bytes]] = None


def _renew_in_child() -> None:
    # A forked child has one thread: a lock another thread held at the fork
    # would never be released there, and the capture file's offset is shared
    # with the parent.
    global _lock, _capture
    _lock = threading.Lock()
    _capture = None


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_renew_in_child)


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
    for name, count in _REPORTING.items():
        entry = getattr(lib, name)
        entry.argtypes = [_DOUBLE_P] * (count - 1) + [ctypes.c_char_p]
        entry.restype = ctypes.c_int
    for name, count in _PLAIN.items():
        entry = getattr(lib, name)
        entry.argtypes = [_DOUBLE_P] * count
        entry.restype = ctypes.c_int


def _loaded() -> ctypes.CDLL:
    """The library, loaded on first use; call with the lock held."""
    global _library
    if _library is None:
        path = library_path()
        try:
            lib = ctypes.CDLL(path)
            _declare(lib)
        except (OSError, AttributeError) as error:
            raise OSError(
                f"tarvik: cannot load the library {path!r}: {error}. "
                "Reinstall the package, or set TARVIK_LIBRARY to a libtarvik.so."
            ) from error
        _library = lib
    return _library


def library_version() -> str:
    """The version of the loaded library, as its ``tarvik_version_string``
    gives it: the version of the Tarvik project it was built from."""
    with _lock:
        lib = _loaded()
        try:
            version_string = lib.tarvik_version_string
        except AttributeError as error:
            raise OSError(
                f"tarvik: the library {library_path()!r} does not say its version "
                "(it has no tarvik_version_string): it is older than this package"
            ) from error
        version_string.argtypes = []
        version_string.restype = ctypes.c_char_p
        return version_string().decode("ascii")


def doubles(values: Iterable[float]) -> Any:
    """A C array of doubles holding the values."""
    values = list(values)
    return (ctypes.c_double * len(values))(*values)


def call(name: str, *args: Any, monte_carlo: bool = False, printing: bool = False) -> int:
    """Calls a reporting entry with a fresh status and message after `args`.

    Raises the exception of a non-zero status. `monte_carlo` selects
    MT19937-64 first; `printing` sends what the entry writes to standard
    output to standard error instead, as the library's own host does.
    """
    status = ctypes.c_double(0)
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    with _lock:
        lib = _loaded()
        if monte_carlo:
            lib.randtype(_MT19937_64)
        entry = getattr(lib, name)
        if printing:
            with _stdout_to_stderr():
                rc = entry(*args, status, message)
        else:
            rc = entry(*args, status, message)
    if status.value != 0:
        text = message.value.decode("utf-8", "replace").rstrip("\n ")
        raise error_for_status(status.value, text)
    return rc


def call_plain(name: str, *args: Any) -> int:
    """Calls an entry that reports no status."""
    with _lock:
        return getattr(_loaded(), name)(*args)


class _stdout_to_stderr:
    """Points file descriptor 1 at a file of this process for the call, then
    copies what arrived there to standard error.

    The lock of the module is held, so no other call of the library prints
    meanwhile; text another thread writes to descriptor 1 in that moment goes
    to standard error with it.
    """

    def __enter__(self) -> None:
        global _capture
        self.saved = None
        try:
            sys.stdout.flush()
        except (AttributeError, ValueError, OSError):
            pass
        _libc.fflush(None)
        try:
            if _capture is None:
                _capture = tempfile.TemporaryFile()
            self.saved = os.dup(1)
        except OSError:
            return
        os.dup2(_capture.fileno(), 1)

    def __exit__(self, *exc: Any) -> None:
        if self.saved is None:
            return
        _libc.fflush(None)
        os.dup2(self.saved, 1)
        os.close(self.saved)
        fd = _capture.fileno()  # type: ignore[union-attr]
        size = os.fstat(fd).st_size
        if not size:
            return
        text = os.pread(fd, size, 0).decode("utf-8", "replace")
        os.ftruncate(fd, 0)
        os.lseek(fd, 0, os.SEEK_SET)
        try:
            sys.stderr.write(text)
            sys.stderr.flush()
        except (AttributeError, ValueError, OSError):
            pass
