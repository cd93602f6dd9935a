"""The exceptions of the package: a library status other than 0, as a class.

Every failure of a test is raised as a :class:`TarvikError` carrying the
library's status code and message; its class follows the status's name
(``tarvik_status_name``). Input that the package cannot turn into the arrays
the library takes is an :class:`InvalidInputError` (status 1) whose message
names the argument, as the library's own refusals do.
"""

from __future__ import annotations

import math

__all__ = [
    "TarvikError",
    "InvalidInputError",
    "TimeLimitError",
    "SizeLimitError",
    "WorkspaceError",
    "CancelledError",
    "InternalError",
    "error_for_name",
    "error_for_status",
]


class TarvikError(Exception):
    """A test did not give an answer.

    Attributes
    ----------
    status : int
        The library's status code (1, 7, 8, 9, 10 or 99).
    message : str
        The library's message, or the package's when it could not pass the
        input on.
    """

    def __init__(self, status: int, message: str) -> None:
        super().__init__(status, message)
        self.status = status
        self.message = message

    def __str__(self) -> str:
        return self.message


class InvalidInputError(TarvikError, ValueError):
    """Status 1 (TARVIK_INVALID_INPUT): the input or an option was refused."""


class TimeLimitError(TarvikError, TimeoutError):
    """Status 7 (TARVIK_TIME_LIMIT): the time limit ran out before an answer."""

    # TimeoutError is an OSError, whose text would be "[Errno 7] ...".
    __str__ = TarvikError.__str__


class SizeLimitError(TarvikError):
    """Status 8 (TARVIK_SIZE_LIMIT): the work needs more memory than the
    memory limit, or more than the engines can count."""


class WorkspaceError(TarvikError):
    """Status 9 (TARVIK_WORKSPACE): a fixed store was too small (the native
    interface does not raise it)."""


class CancelledError(TarvikError):
    """Status 10 (TARVIK_CANCELLED): the ``progress`` function asked to stop."""


class InternalError(TarvikError):
    """Status 99 (TARVIK_INTERNAL): a fault of the library; please report it."""


_CLASSES = {
    "TARVIK_INVALID_INPUT": InvalidInputError,
    "TARVIK_TIME_LIMIT": TimeLimitError,
    "TARVIK_SIZE_LIMIT": SizeLimitError,
    "TARVIK_WORKSPACE": WorkspaceError,
    "TARVIK_CANCELLED": CancelledError,
    "TARVIK_INTERNAL": InternalError,
}


def error_for_name(name: str, status: int, message: str) -> TarvikError:
    """The exception for a status of the given name (``tarvik_status_name``):
    TarvikError itself for a name the package does not know."""
    return _CLASSES.get(name, TarvikError)(status, message)


def error_for_status(status: float, message: str) -> TarvikError:
    """The exception for a non-zero library status and its message, by the
    status's name in the loaded library.

    Parameters
    ----------
    status : int or float
        The status the library reported.
    message : str
        Its message.

    Returns
    -------
    TarvikError
        An instance of the class of that status (TarvikError itself for a
        status the library does not define).

    Examples
    --------
    >>> from tarvik.errors import error_for_status
    >>> error = error_for_status(7, "The time limit of 1 seconds passed.")
    >>> type(error).__name__, error.status, isinstance(error, TimeoutError)
    ('TimeLimitError', 7, True)
    """
    if not (math.isfinite(status) and status == int(status)):
        return TarvikError(status, message)
    from ._library import status_name

    code = int(status)
    name = status_name(code) if -(2**31) <= code < 2**31 else "TARVIK_UNKNOWN_STATUS"
    return error_for_name(name, code, message)
