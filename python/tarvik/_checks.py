"""Checks of the caller's input, before anything reaches the library.

Each refusal is an InvalidInputError whose message starts with the name of
the argument. numpy arrays and plain sequences are read alike; numpy itself
is not needed.
"""

from __future__ import annotations

import math
import secrets
from collections.abc import Iterable, Mapping
from typing import Any, Callable, List, NamedTuple, Optional, Sequence

from .errors import InvalidInputError

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)

METHODS = ("exact", "monte_carlo")


def refuse(name: str, what: str) -> InvalidInputError:
    return InvalidInputError(1, f"{name}: {what}")


def _items(x: Any, name: str) -> List[Any]:
    if hasattr(x, "tolist") and not isinstance(x, (list, tuple)):
        x = x.tolist()  # numpy arrays and scalars
    if isinstance(x, (str, bytes, bytearray, Mapping)) or not isinstance(x, Iterable):
        raise refuse(name, f"expected a sequence of numbers, got {type(x).__name__}")
    return list(x)


def _number(v: Any, name: str, where: str) -> float:
    if isinstance(v, (str, bytes, bytearray)):
        raise refuse(name, f"{where} is not a number: {v!r}")
    try:
        return float(v)
    except (TypeError, ValueError, OverflowError):
        raise refuse(name, f"{where} is not a number: {v!r}") from None


def _floats(items: List[Any], name: str, where: Callable[[int], str]) -> List[float]:
    # `where` names an element only when it is refused.
    out = []
    for i, v in enumerate(items):
        try:
            if isinstance(v, (str, bytes, bytearray)):
                raise TypeError
            out.append(float(v))
        except (TypeError, ValueError, OverflowError):
            raise refuse(name, f"{where(i)} is not a number: {v!r}") from None
    return out


def sample(x: Any, name: str) -> List[float]:
    """A non-empty one-dimensional sample of numbers without NaN."""
    values = _floats(_items(x, name), name, _element)
    if not values:
        raise refuse(name, "the sample is empty")
    for i, v in enumerate(values):
        if v != v:
            raise refuse(name, f"element {i} is NaN")
    return values


def _element(i: int) -> str:
    return f"element {i}"


def _check_counts(values: List[float], name: str, where: Callable[[int], str]) -> List[float]:
    for i, c in enumerate(values):
        if 0 <= c <= INT32_MAX and c.is_integer():
            continue
        if not math.isfinite(c):
            raise refuse(name, f"{where(i)} is {c}, not a count")
        if not c.is_integer():
            raise refuse(name, f"{where(i)} is {c!r}, not a whole number")
        if c < 0:
            raise refuse(name, f"{where(i)} is negative ({c:g})")
        raise refuse(name, f"{where(i)} is {c:g}, above the largest count {INT32_MAX}")
    return values


def counts(x: Any, name: str) -> List[float]:
    """A non-empty one-dimensional vector of whole, non-negative counts."""
    values = _check_counts(_floats(_items(x, name), name, _element), name, _element)
    if not values:
        raise refuse(name, "no counts")
    return values


def table(x: Any, name: str) -> List[List[float]]:
    """A rectangular two-dimensional table of counts, rows of at least one."""
    rows = _items(x, name)
    if not rows:
        raise refuse(name, "the table has no rows")
    out = []
    for i, row in enumerate(rows):
        if hasattr(row, "tolist") and not isinstance(row, (list, tuple)):
            row = row.tolist()
        if isinstance(row, (str, bytes, bytearray, Mapping)) or not isinstance(row, Iterable):
            raise refuse(name, f"row {i} is not a sequence of counts; expected a two-dimensional table")
        where = lambda j, i=i: f"row {i}, column {j}"  # noqa: E731
        out.append(_check_counts(_floats(list(row), name, where), name, where))
    width = len(out[0])
    if width == 0:
        raise refuse(name, "row 0 is empty")
    for i, row in enumerate(out):
        if len(row) != width:
            raise refuse(name, f"row {i} has {len(row)} counts where row 0 has {width}")
    return out


def numbers(x: Any, name: str, length: int) -> List[float]:
    """`length` finite numbers."""
    values = _floats(_items(x, name), name, _element)
    if len(values) != length:
        raise refuse(name, f"expected {length} values, got {len(values)}")
    for i, v in enumerate(values):
        if not math.isfinite(v):
            raise refuse(name, f"element {i} is {v}, not a finite number")
    return values


def choice(value: Any, name: str, allowed: Sequence[str]) -> str:
    if not isinstance(value, str) or value not in allowed:
        listed = ", ".join(repr(a) for a in allowed)
        raise refuse(name, f"must be one of {listed}, not {value!r}")
    return value


def method(value: Any, allowed: Sequence[str] = METHODS) -> str:
    return choice(value, "method", allowed)


def time_limit(value: Any) -> float:
    seconds = _number(value, "time_limit", "the limit")
    if math.isnan(seconds) or seconds < 0:
        raise refuse("time_limit", f"must be a number of seconds, 0 or more, not {value!r}")
    return seconds


def _whole(value: Any, name: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        if isinstance(value, float) and value.is_integer():
            return int(value)
        raise refuse(name, f"must be a whole number, not {value!r}")
    return int(value.__index__())


def draws(value: Any) -> int:
    n = _whole(value, "draws")
    if not 1 <= n <= INT32_MAX:
        raise refuse("draws", f"must lie between 1 and {INT32_MAX}, not {n}")
    return n


def seed(value: Optional[Any]) -> int:
    """The seed to use: the caller's, or a fresh one when None."""
    if value is None:
        return secrets.randbelow(INT32_MAX + 1)
    s = _whole(value, "seed")
    if not INT32_MIN <= s <= INT32_MAX:
        raise refuse("seed", f"must be a 32-bit integer, not {s}")
    return s


def positive_whole(value: Any, name: str) -> int:
    n = _whole(value, name)
    if not 1 <= n <= INT32_MAX:
        raise refuse(name, f"must lie between 1 and {INT32_MAX}, not {n}")
    return n


def matrix(x: Any, name: str) -> List[List[float]]:
    """A rectangular two-dimensional array of numbers without NaN."""
    rows = _items(x, name)
    if not rows:
        raise refuse(name, "no rows")
    out = []
    for i, row in enumerate(rows):
        if hasattr(row, "tolist") and not isinstance(row, (list, tuple)):
            row = row.tolist()
        if isinstance(row, (str, bytes, bytearray, Mapping)) or not isinstance(row, Iterable):
            raise refuse(name, f"row {i} is not a sequence; expected a two-dimensional array")
        values = _floats(list(row), name, lambda j, i=i: f"row {i}, column {j}")
        for j, v in enumerate(values):
            if v != v:
                raise refuse(name, f"row {i}, column {j} is NaN")
        out.append(values)
    width = len(out[0])
    for i, row in enumerate(out):
        if len(row) != width:
            raise refuse(name, f"row {i} has {len(row)} values where row 0 has {width}")
    return out


def samples(groups: Sequence[Any], name: str, least: int) -> List[List[float]]:
    """At least `least` non-empty samples, named name[0], name[1], ..."""
    if len(groups) < least:
        raise refuse(name, f"at least {least} samples are needed, got {len(groups)}")
    return [sample(g, f"{name}[{i}]") for i, g in enumerate(groups)]


class Options(NamedTuple):
    """The checked options every test takes."""

    method: str
    draws: int
    seed: int
    time_limit: float


def options(method_: Any, draws_: Any, seed_: Any, time_limit_: Any, allowed: Sequence[str] = METHODS) -> Options:
    chosen = method(method_, allowed)
    # An exact test draws nothing: a given seed is checked, none is made up.
    s = seed(seed_) if chosen == "monte_carlo" or seed_ is not None else 0
    return Options(chosen, draws(draws_), s, time_limit(time_limit_))
