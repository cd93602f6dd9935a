"""The caller's data as the arrays of doubles the library takes, and the
keyword options as its options record.

Only what must happen before the library can be called happens here: types,
shapes and the conversion to float64. What the values may be (finite,
whole, not negative, a total of at least 1, ...) is the library's to check,
with one policy for every host. numpy arrays (and anything with
``__array__``) are passed without a copy where they already are contiguous
float64; plain sequences are read element by element, and numpy is not
needed for them.
"""

from __future__ import annotations

import ctypes
import os
import random
from collections.abc import Iterable, Mapping
from typing import Any, List, NamedTuple, Optional, Sequence, Tuple

from ._library import ALTERNATIVES, METHODS, Options
from .errors import InvalidInputError

_D = ctypes.POINTER(ctypes.c_double)
_LARGEST_UINT64 = 2**64 - 1

# Fresh seeds, from a generator of the package's own (the caller's random
# module keeps its sequence), seeded anew from the system in a forked child.
_seeds = random.Random()
if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_seeds.seed)


def refuse(message: str) -> InvalidInputError:
    return InvalidInputError(1, message)


def _shown(value: Any) -> str:
    text = repr(value)
    return text if len(text) <= 40 else text[:37] + "..."


def _numpy():
    try:
        import numpy
    except ImportError:  # numpy is optional
        return None
    return numpy


class Doubles(NamedTuple):
    """An array of doubles for the library and its shape."""

    pointer: Any  # what the library's double* takes; it keeps its buffer alive
    shape: Tuple[int, ...]
    array: Any  # the numpy array behind it, or None


def _is_array(x: Any) -> bool:
    return not isinstance(x, (list, tuple)) and hasattr(x, "__array__")


def _dimensions(ndim: int) -> str:
    return {1: "one-dimensional", 2: "two-dimensional", 3: "three-dimensional"}.get(ndim, f"{ndim}-dimensional")


def _from_numpy(x: Any, name: str, ndim: int) -> Optional[Doubles]:
    np = _numpy()
    if np is None:
        return None
    a = np.asarray(x)
    if a.dtype.kind == "O":
        return None  # element by element, to name the one that fails
    if a.dtype.kind not in "biuf":
        raise refuse(f"The array {name} holds {a.dtype} values; it needs numbers.")
    if a.ndim != ndim:
        raise refuse(f"The array {name} is {_dimensions(a.ndim)}; it must be {_dimensions(ndim)}.")
    a = np.ascontiguousarray(a, dtype=np.float64)
    if a.size == 0:  # a valid address all the same
        a = np.zeros(a.shape, dtype=np.float64)
    return Doubles(a.ctypes.data_as(_D), tuple(int(n) for n in a.shape), a)


def _items(x: Any, name: str, ndim: int) -> Sequence[Any]:
    if type(x) is list or type(x) is tuple:
        return x
    if hasattr(x, "tolist") and not isinstance(x, (list, tuple)):
        x = x.tolist()  # numpy scalars and object arrays
    if isinstance(x, (str, bytes, bytearray, Mapping)) or not isinstance(x, Iterable):
        kind = "sequence of numbers" if ndim == 1 else f"{_dimensions(ndim)} sequence of numbers"
        raise refuse(f"The argument {name} - {_shown(x)} - is not a {kind}.")
    return list(x)


def _number(v: Any, where: str) -> float:
    if type(v) is float:
        return v
    if not isinstance(v, (str, bytes, bytearray)):
        try:
            return float(v)
        except (TypeError, ValueError, OverflowError):
            pass
    raise refuse(f"The value {where} - {_shown(v)} - is not a number.")


def _flatten(x: Any, name: str, ndim: int, out: List[float]) -> Tuple[int, ...]:
    """Appends the values of an ndim-deep rectangular nesting to `out` and
    returns its shape. The depth is the caller's (at most 3), not the data's."""
    items = _items(x, name, ndim)
    if ndim == 1:
        out.extend(_number(v, f"{name}[{i}]") for i, v in enumerate(items))
        return (len(items),)
    inner: Optional[Tuple[int, ...]] = None
    for i, item in enumerate(items):
        shape = _flatten(item, f"{name}[{i}]", ndim - 1, out)
        if inner is None:
            inner = shape
        elif shape != inner:
            raise refuse(
                f"The array {name} is ragged: {name}[{i}] has shape {shape}, where {name}[0] has "
                f"{inner}."
            )
    return (len(items),) + (inner if inner is not None else (0,) * (ndim - 1))


def doubles(x: Any, name: str, ndim: int = 1) -> Doubles:
    """The data as a C array of doubles of `ndim` dimensions, row by row."""
    if _is_array(x):
        converted = _from_numpy(x, name, ndim)
        if converted is not None:
            return converted
    values: List[float] = []
    return from_values(values, _flatten(x, name, ndim, values))


def from_values(values: List[float], shape: Tuple[int, ...]) -> Doubles:
    # Never a NULL address: an empty sample is the library's to refuse.
    return Doubles((ctypes.c_double * max(1, len(values)))(*values), shape, None)


def depth(x: Any) -> int:
    """How deep sequences nest, along the first elements (an array's ndim).
    An iterator counts as one level and is not consumed."""
    levels = 0
    while True:
        if type(x) is list or type(x) is tuple or (
                isinstance(x, Sequence) and not isinstance(x, (str, bytes, bytearray))):
            levels += 1
            if not len(x):
                return levels
            x = x[0]
        elif _is_array(x) and _numpy() is not None and _numpy().asarray(x).dtype.kind != "O":
            return levels + _numpy().asarray(x).ndim
        elif hasattr(x, "tolist"):
            x = x.tolist()  # numpy scalars, object arrays
        elif isinstance(x, Iterable) and not isinstance(x, (str, bytes, bytearray, Mapping)):
            return levels + 1
        else:
            return levels


def listed(x: Any) -> Any:
    """An iterator as a list, so that it can be read twice; else x itself."""
    if type(x) is list or type(x) is tuple:
        return x
    if isinstance(x, Iterable) and not isinstance(x, (Sequence, Mapping)) and not _is_array(x):
        return list(x)
    return x


def pooled(samples: Sequence[Any], name: str) -> Tuple[Doubles, List[int]]:
    """The samples one after another in one array, and their sizes."""
    groups = [doubles(x, f"{name}[{i}]") for i, x in enumerate(samples)]
    counts = [g.shape[0] for g in groups]
    pool = (ctypes.c_double * max(1, sum(counts)))()
    at = ctypes.addressof(pool)
    for g, n in zip(groups, counts):
        ctypes.memmove(at, g.pointer, 8 * n)
        at += 8 * n
    return Doubles(pool, (sum(counts),), None), counts


def sizes(values: Sequence[int]) -> Any:
    return (ctypes.c_size_t * max(1, len(values)))(*values)


def choice(value: Any, what: str, allowed: Sequence[str]) -> str:
    if isinstance(value, str) and value in allowed:
        return value
    listed = ", ".join(repr(a) for a in allowed[:-1]) + f" or {allowed[-1]!r}"
    raise refuse(f"The {what} - {_shown(value)} - must be {listed}.")


def _whole(value: Any, what: str, least: int) -> int:
    n: Optional[int] = None
    if isinstance(value, float) and value.is_integer():
        n = int(value)
    elif not isinstance(value, bool) and hasattr(value, "__index__"):
        n = int(value.__index__())
    if n is None or not least <= n <= _LARGEST_UINT64:
        raise refuse(f"The {what} - {_shown(value)} - must be a whole number from {least} to 2**64 - 1.")
    return n


def _seconds(value: Any) -> float:
    if value is None:
        return 0.0  # none
    if isinstance(value, (str, bytes, bytearray)):
        raise refuse(f"The time limit - {_shown(value)} - is not a number of seconds.")
    try:
        return float(value)
    except (TypeError, ValueError, OverflowError):
        raise refuse(f"The time limit - {_shown(value)} - is not a number of seconds.") from None


def _level(value: Any) -> float:
    level: Optional[float] = None
    if not isinstance(value, (str, bytes, bytearray)):
        try:
            level = float(value)
        except (TypeError, ValueError, OverflowError):
            pass
    # 0 in the record means the default, so the package refuses it itself;
    # the library refuses the other levels outside (0, 1).
    if level is None or level == 0:
        raise refuse(f"The confidence level - {_shown(value)} - must lie strictly between 0 and 1.")
    return level


class Controls(NamedTuple):
    """The options record of one call and the seed it draws with."""

    options: Options
    seed: int


def controls(
    method: Any,
    draws: Any,
    seed: Any,
    time_limit: Any,
    memory_limit: Any = None,
    pvalue_confidence_level: Any = 0.99,
    alternative: Any = "two-sided",
) -> Controls:
    """The options record of the keyword options every test takes."""
    o = Options()
    o.size = ctypes.sizeof(Options)
    o.method = METHODS[choice(method, "method", tuple(METHODS))]
    o.alternative = ALTERNATIVES[choice(alternative, "alternative", tuple(ALTERNATIVES))]
    o.draws = _whole(draws, "number of draws", 1)
    # The seed is made here, so that a result can say it, even where auto
    # ends up exact and draws nothing.
    s = _seeds.getrandbits(64) if seed is None else _whole(seed, "seed", 0)
    o.seed = s
    o.time_limit = _seconds(time_limit)
    o.memory_limit = 0 if memory_limit is None else _whole(memory_limit, "memory limit", 1)
    o.confidence_level = _level(pvalue_confidence_level)
    return Controls(o, s)
