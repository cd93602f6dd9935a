"""Shared fixtures: the library's entries called straight through ctypes,
with declarations of their own, to compare the package's functions with."""

from __future__ import annotations

import ctypes

import pytest

import tarvik


class Entries:
    """The library's entries, each called with doubles and a status slot."""

    def __init__(self, path: str) -> None:
        self.lib = ctypes.CDLL(path)

    def call(self, name: str, *args):
        """Calls a reporting entry; returns (status, message)."""
        status = ctypes.c_double(0)
        message = ctypes.create_string_buffer(1024)
        getattr(self.lib, name)(*(self._arg(a) for a in args), ctypes.byref(status), message)
        return status.value, message.value.decode()

    def plain(self, name: str, *args) -> None:
        getattr(self.lib, name)(*(self._arg(a) for a in args))

    def mt19937(self) -> None:
        self.plain("randtype", 2.0)

    @staticmethod
    def _arg(a):
        if a is None or isinstance(a, ctypes.Array):
            return a
        if isinstance(a, (int, float)):
            return ctypes.byref(ctypes.c_double(a))
        return a

    @staticmethod
    def array(values):
        values = list(values)
        return (ctypes.c_double * len(values))(*values)


@pytest.fixture(scope="session")
def entries() -> Entries:
    return Entries(tarvik.library_path())


@pytest.fixture(scope="session")
def stats():
    """scipy.stats as a black-box peer; the test is skipped without scipy."""
    return pytest.importorskip("scipy.stats")
