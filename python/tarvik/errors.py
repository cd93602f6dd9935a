"""The exceptions of the package: a library status other than 0, as a class.

Every failure of a test is raised as a :class:`TarvikError` carrying the
library's status code and message. Input that the package refuses before it
calls the library is an :class:`InvalidInputError` (status 1) whose message
names the argument.
"""

from __future__ import annotations

import math

__all__ = [
    "TarvikError",
    "InvalidInputError",
    "TimeLimitError",
    "SizeLimitError",
    "WorkspaceError",
    "InternalError",
    "error_for_status",
]


class TarvikError(Exception):
    """A test did not give an answer.

    Attributes
    ----------
    status : int
        The library's status code (1, 7, 8, 9 or 99).
    message : str
        The library's message, or the package's when it refused the input.
    """

    def __init__(self, status: int, message: str) -> None:
        super().__init__(status, message)
        self.status = status
        self.message = message

    def __str__(self) -> str:
        return self.message


class InvalidInputError(TarvikError, ValueError):
    """Status 1: the input was refused (by the package or by the library)."""


class TimeLimitError(TarvikError, TimeoutError):
    """Status 7: the time limit ran out before the test finished."""

    # TimeoutError is an OSError, whose text would be "[Errno 7] ...".
    __str__ = TarvikError.__str__


class SizeLimitError(TarvikError):
    """Status 8: the input exceeds a size limit, or memory ran short."""


class WorkspaceError(TarvikError):
    """Status 9: Fisher's exact test ran out of workspace after its retries."""


class InternalError(TarvikError):
    """Status 99: Fisher's exact test met an internal limit."""


_CLASSES = {
    1: InvalidInputError,
    7: TimeLimitError,
    8: SizeLimitError,
    9: WorkspaceError,
    99: InternalError,
}


def error_for_status(status: float, message: str) -> TarvikError:
    """The exception for a non-zero library status and its message.

    Parameters
    ----------
    status : float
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
    >>> error = error_for_status(7.0, "Maximum time of 1.000000 seconds exceeded.  Job aborted")
    >>> type(error).__name__, error.status, isinstance(error, TimeoutError)
    ('TimeLimitError', 7, True)
    """
    code = int(status) if math.isfinite(status) and status == int(status) else status
    return _CLASSES.get(code, TarvikError)(code, message)
