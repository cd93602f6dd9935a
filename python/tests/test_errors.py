import math
import os
import pickle
import random
import signal
import threading

import pytest

import tarvik
from tarvik.errors import error_for_status

T = [[2, 5, 8], [9, 6, 3]]
NAN, INF = math.nan, math.inf

# The library's refusals, status 1 with its message, as every host gets them.
REFUSED_BY_THE_LIBRARY = [
    # The host once printed p = 2.7e26 for these proportions.
    (lambda: tarvik.chisquare([10, 20, 30], [1, 1, 1]),
     "The proportions add up to 3; they must add up to 1 within 1e-9, or be rescaled."),
    (lambda: tarvik.chisquare([0, 0, 0]), "The counts of observed add up to 0; they need a total of at least 1."),
    (lambda: tarvik.chisquare([1, 2], [1.0, 0.0]),
     "The proportion proportions[1] - 0 - must be a positive finite number."),
    (lambda: tarvik.chisquare([1, 2], f_exp=[-1, 4]),
     "The proportion proportions[0] - -1 - must be a positive finite number."),
    (lambda: tarvik.chisquare([1, -2]), "The count observed[1] - -2 - is negative."),
    (lambda: tarvik.chisquare([1, 2.5]), "The count observed[1] - 2.5 - is not a whole number."),
    (lambda: tarvik.chisquare([]), "The count vector observed is empty; it needs at least one value."),
    (lambda: tarvik.mannwhitneyu([1, NAN, 3], [1, 2]), "The value x[1] - nan - is not a finite number."),
    (lambda: tarvik.mannwhitneyu([], [1]), "The sample x is empty; it needs at least one value."),
    (lambda: tarvik.ks_2samp([1, 2], [INF]), "The value y[0] - inf - is not a finite number."),
    (lambda: tarvik.ks_2samp([1, 2], []), "The sample y is empty; it needs at least one value."),
    (lambda: tarvik.kruskal([1, 2], [3, -INF]), "The value data[3] - -inf - is not a finite number."),
    (lambda: tarvik.kruskal([], []), "The group_sizes add up to 0; the groups need at least one value."),
    (lambda: tarvik.friedman([[1, 2], [NAN, 3]]), "The value data[1][0] - nan - is not a finite number."),
    (lambda: tarvik.median_test([1, 2], [NAN]), "The value data[2] - nan - is not a finite number."),
    (lambda: tarvik.fisher_exact([[0, 0], [0, 0]]),
     "The counts of table add up to 0; they need a total of at least 1."),
    (lambda: tarvik.fisher_exact([[1, -1], [2, 3]]), "The count table[0][1] - -1 - is negative."),
    (lambda: tarvik.fisher_exact([[1, 2.5], [2, 3]]), "The count table[0][1] - 2.5 - is not a whole number."),
    (lambda: tarvik.fisher_exact([[1, 2], [NAN, 3]]), "The count table[1][0] - nan - is not a finite number."),
    (lambda: tarvik.fisher_exact([]), "The table has 0 rows and 0 columns; it needs at least one of each."),
    (lambda: tarvik.table_2xc([[0, 0], [1, 2]]),
     "The chi-square needs counts in both rows; row 0 of table adds up to 0."),
    (lambda: tarvik.table_2xc(T, "linear", [1, 2, INF]), "The value scores[2] - inf - is not a finite number."),
    (lambda: tarvik.table_2xc(T, "chisq", alternative="less"),
     "The chi-square has an upper tail only; the alternative TARVIK_LESS is refused."),
    (lambda: tarvik.table_2xc(T, "linear", alternative="less", centre=3),
     "The centre - 3 - is used only by the two-sided linear statistic; pass NaN."),
    (lambda: tarvik.kruskal([1], [2], time_limit=-1),
     "The time limit - -1 - must be 0 (none) or a positive number of seconds."),
    (lambda: tarvik.kruskal([1], [2], time_limit=NAN),
     "The time limit - nan - must be 0 (none) or a positive number of seconds."),
    (lambda: tarvik.kruskal([1], [2], pvalue_confidence_level=1.5),
     "The confidence level - 1.5 - must lie strictly between 0 and 1."),
]


@pytest.mark.parametrize("refused, message", REFUSED_BY_THE_LIBRARY)
def test_the_librarys_refusals_are_invalid_input(refused, message):
    with pytest.raises(tarvik.InvalidInputError) as caught:
        refused()
    assert isinstance(caught.value, ValueError)
    assert (caught.value.status, caught.value.message, str(caught.value)) == (1, message, message)


# What the package refuses itself: what cannot become the library's arrays
# and options (types, shapes, names of choices).
NOT_ARRAYS = [
    (lambda: tarvik.chisquare("123"), "The argument f_obs - '123' - is not a sequence of numbers."),
    (lambda: tarvik.mannwhitneyu([1], [[2]]), "The value y[0] - [2] - is not a number."),
    (lambda: tarvik.mannwhitneyu(["1"], [2]), "The value x[0] - '1' - is not a number."),
    (lambda: tarvik.mannwhitneyu(5, [2]), "The argument x - 5 - is not a sequence of numbers."),
    (lambda: tarvik.mannwhitneyu([1, 10**400], [2]),
     "The value x[1] - 1000000000000000000000000000000000000... - is not a number."),
    (lambda: tarvik.fisher_exact([[1, 2], [3]]),
     "The array table is ragged: table[1] has shape (1,), where table[0] has (2,)."),
    (lambda: tarvik.fisher_exact([1, 2, 3]), "The argument table[0] - 1 - is not a sequence of numbers."),
    (lambda: tarvik.table_2xc([[1, 2], [3, 4], [5, 6]]), "The table has 3 rows; the test takes a 2 x c table."),
    (lambda: tarvik.table_2xc(T, "linear", [1, 2]), "The scores are 2; the table has 3 columns."),
    (lambda: tarvik.table_2xc(T, "kendall"), "The statistic - 'kendall' - must be 'chisq' or 'linear'."),
    (lambda: tarvik.friedmanchisquare([1, 2], [1]),
     "The treatment treatments[1] has 1 values where treatments[0] has 2; every treatment needs one value "
     "per block."),
    (lambda: tarvik.kruskal([1, 2], "ab"), "The argument samples[1] - 'ab' - is not a sequence of numbers."),
    (lambda: tarvik.chisquare([1, 2], [0.5]), "The proportions are 1; f_obs has 2 counts."),
    (lambda: tarvik.mannwhitneyu([1], [2], method="bayes"),
     "The method - 'bayes' - must be 'auto', 'exact' or 'monte_carlo'."),
    (lambda: tarvik.mannwhitneyu([1], [2], "bigger"),
     "The alternative - 'bigger' - must be 'two-sided', 'less' or 'greater'."),
    (lambda: tarvik.median_test([1, 2], [3], ties="ignore"), "The ties - 'ignore' - must be 'below' or 'above'."),
    (lambda: tarvik.kruskal([1], [2], draws=0),
     "The number of draws - 0 - must be a whole number from 1 to 2**64 - 1."),
    (lambda: tarvik.kruskal([1], [2], draws=2.5),
     "The number of draws - 2.5 - must be a whole number from 1 to 2**64 - 1."),
    (lambda: tarvik.kruskal([1], [2], seed=-1), "The seed - -1 - must be a whole number from 0 to 2**64 - 1."),
    (lambda: tarvik.kruskal([1], [2], seed="7"), "The seed - '7' - must be a whole number from 0 to 2**64 - 1."),
    (lambda: tarvik.kruskal([1], [2], time_limit="1"), "The time limit - '1' - is not a number of seconds."),
    (lambda: tarvik.kruskal([1], [2], memory_limit=0),
     "The memory limit - 0 - must be a whole number from 1 to 2**64 - 1."),
    (lambda: tarvik.kruskal([1], [2], pvalue_confidence_level=0),
     "The confidence level - 0 - must lie strictly between 0 and 1."),
    (lambda: tarvik.map_tests(tarvik.fisher_exact, [T], processes=0),
     "The number of processes - 0 - must be a whole number, at least 1."),
]


@pytest.mark.parametrize("refused, message", NOT_ARRAYS)
def test_what_cannot_become_arrays_is_refused_before_the_library_is_called(monkeypatch, refused, message):
    def not_called(*args, **kwargs):
        raise AssertionError("the library was called")

    monkeypatch.setattr(tarvik._library, "loaded", not_called)
    with pytest.raises(tarvik.InvalidInputError) as caught:
        refused()
    assert (caught.value.status, caught.value.message) == (1, message)


def test_numpy_arrays_of_other_kinds_are_refused():
    np = pytest.importorskip("numpy")
    with pytest.raises(tarvik.InvalidInputError, match=r"^The array x holds <U1 values; it needs numbers\.$"):
        tarvik.mannwhitneyu(np.array(["a", "b"]), [1])
    with pytest.raises(tarvik.InvalidInputError, match=r"^The array table is one-dimensional; it must be two-"):
        tarvik.fisher_exact(np.array([1, 2, 3]))


@pytest.mark.parametrize("status, name, cls, builtin", [
    (1, "TARVIK_INVALID_INPUT", tarvik.InvalidInputError, ValueError),
    (7, "TARVIK_TIME_LIMIT", tarvik.TimeLimitError, TimeoutError),
    (8, "TARVIK_SIZE_LIMIT", tarvik.SizeLimitError, tarvik.TarvikError),
    (9, "TARVIK_WORKSPACE", tarvik.WorkspaceError, tarvik.TarvikError),
    (10, "TARVIK_CANCELLED", tarvik.CancelledError, tarvik.TarvikError),
    (99, "TARVIK_INTERNAL", tarvik.InternalError, tarvik.TarvikError),
    (42, "TARVIK_UNKNOWN_STATUS", tarvik.TarvikError, Exception),
])
def test_every_named_status_has_its_class_and_survives_pickling(status, name, cls, builtin):
    assert tarvik._library.status_name(status) == name
    error = error_for_status(status, "Stack length exceeded.")
    assert type(error) is cls and isinstance(error, builtin) and isinstance(error, tarvik.TarvikError)
    assert (error.status, str(error)) == (status, "Stack length exceeded.")
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is cls and (again.status, again.message) == (status, error.message)


def _slow_exact():
    """A Friedman test whose exact search takes minutes: 12 blocks of 6."""
    rng = random.Random(12)
    return [[rng.random() for _ in range(6)] for _ in range(12)]


def test_an_exact_search_past_its_time_limit():
    with pytest.raises(tarvik.TimeLimitError) as caught:
        tarvik.friedman(_slow_exact(), method="exact", time_limit=0.1)
    assert isinstance(caught.value, TimeoutError) and caught.value.status == 7
    assert caught.value.message.startswith("The exact search passed the time limit of 0.1 seconds")


def test_auto_falls_back_to_monte_carlo_and_says_why():
    res = tarvik.friedman(_slow_exact(), time_limit=1.0, draws=2000, seed=1)
    assert res.method == "monte_carlo" and 0 < res.draws <= 2000 and res.seed == 1
    assert res.note.startswith("the exact search passed its share of the time limit after 0.5 s")
    low, high = res.pvalue_interval
    assert low < res.pvalue < high
    groups = [range(g, 40, 4) for g in range(4)]
    res = tarvik.kruskal(*groups, memory_limit=2**20)
    assert res.method == "monte_carlo"
    assert res.note == "the exact search needed 2 MiB, more than the memory limit of 1 MiB"
    with pytest.raises(tarvik.SizeLimitError) as caught:
        tarvik.kruskal(*groups, memory_limit=2**20, method="exact")
    assert caught.value.status == 8 and "more than the memory limit of 1 MiB" in caught.value.message


def test_monte_carlo_stopped_by_its_time_limit_counts_whole_blocks():
    res = tarvik.kruskal(range(300), range(300, 600), method="monte_carlo", draws=10**9, time_limit=0.2)
    assert res.time_limited is True and 0 < res.draws < 10**9 and res.draws % 1024 == 0
    assert res.note == f"the time limit stopped the draws after {res.draws} of 1000000000"
    with pytest.raises(tarvik.TimeLimitError, match="before the first block of 1024 draws completed"):
        tarvik.kruskal(range(300), range(300, 600), method="monte_carlo", draws=10**9, time_limit=1e-9)


def test_progress_reports_and_cancels():
    seen = []
    with pytest.raises(tarvik.CancelledError) as caught:
        tarvik.friedman(_slow_exact(), method="exact", time_limit=60,
                        progress=lambda f: seen.append(f) or len(seen) == 3)
    assert caught.value.status == 10 and len(seen) == 3
    assert all(f is None or 0 <= f <= 1 for f in seen)

    def fails(fraction):
        raise ZeroDivisionError("from the progress function")

    with pytest.raises(ZeroDivisionError, match="from the progress function"):
        tarvik.friedman(_slow_exact(), method="exact", time_limit=60, progress=fails)


def test_ctrl_c_stops_a_call_on_the_main_thread():
    if threading.current_thread() is not threading.main_thread() or \
            signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        pytest.skip("Ctrl-C is Python's KeyboardInterrupt only on the main thread")
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            tarvik.friedman(_slow_exact(), method="exact", time_limit=60)
    finally:
        timer.join()
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
