import math
import pickle

import pytest

import tarvik
from tarvik.errors import error_for_status

T = [[2, 5, 8], [9, 6, 3]]
NAN = math.nan

REFUSED = [
    # call, argument named in the message
    (lambda: tarvik.chisquare([]), "f_obs"),
    (lambda: tarvik.chisquare("123"), "f_obs"),
    (lambda: tarvik.chisquare([1, 2.5]), "f_obs"),
    (lambda: tarvik.chisquare([1, -1]), "f_obs"),
    (lambda: tarvik.chisquare([0, 0, 0]), "f_obs"),
    (lambda: tarvik.chisquare([1, NAN]), "f_obs"),
    (lambda: tarvik.chisquare([1, 2], [0.5]), "proportions"),
    (lambda: tarvik.chisquare([1, 2], [0.5, 0.6]), "proportions"),
    (lambda: tarvik.chisquare([1, 2], [1.0, 0.0]), "proportions"),
    (lambda: tarvik.chisquare([1, 2], method="bayes"), "method"),
    (lambda: tarvik.chisquare([1, 2], method="monte_carlo", draws=0), "draws"),
    (lambda: tarvik.chisquare([1, 2], method="monte_carlo", draws=2.5), "draws"),
    (lambda: tarvik.chisquare([1, 2], method="monte_carlo", seed=2**31), "seed"),
    (lambda: tarvik.chisquare([1, 2], method="monte_carlo", seed="7"), "seed"),
    (lambda: tarvik.chisquare([1, 2], time_limit=-1), "time_limit"),
    (lambda: tarvik.chisquare([1, 2], time_limit=NAN), "time_limit"),
    (lambda: tarvik.fisher_exact([[1, 2], [3]]), "table"),
    (lambda: tarvik.fisher_exact([1, 2, 3]), "table"),
    (lambda: tarvik.fisher_exact([]), "table"),
    (lambda: tarvik.fisher_exact([[1, NAN], [2, 3]]), "table"),
    (lambda: tarvik.fisher_exact([[1, 2], [3, 2**31]]), "table"),
    (lambda: tarvik.fisher_exact([[1, 2], [3, 4]], workspace=0), "workspace"),
    (lambda: tarvik.fisher_exact([[1, 2], [3, 4]], approximation=(0, 80, 1)), "approximation"),
    (lambda: tarvik.table_2xc([[1, 2], [3, 4], [5, 6]]), "table"),
    (lambda: tarvik.table_2xc([[0, 0], [1, 2]]), "table"),
    (lambda: tarvik.table_2xc(T, "kendall"), "statistic"),
    (lambda: tarvik.table_2xc(T, "chisq", [1, 2, 3]), "scores"),
    (lambda: tarvik.table_2xc(T, "chisq", alternative="less"), "alternative"),
    (lambda: tarvik.table_2xc(T, "linear", [1, 2]), "scores"),
    (lambda: tarvik.table_2xc(T, "linear", [1, 2, math.inf]), "scores"),
    (lambda: tarvik.table_2xc(T, "linear", alternative="both"), "alternative"),
    (lambda: tarvik.table_2xc(T, "linear", alternative="less", centre=3), "centre"),
    (lambda: tarvik.table_2xc(T, method="monte_carlo"), "method"),
    (lambda: tarvik.mannwhitneyu([], [1]), "x"),
    (lambda: tarvik.mannwhitneyu([1], [NAN]), "y"),
    (lambda: tarvik.mannwhitneyu([1], [[2]]), "y"),
    (lambda: tarvik.mannwhitneyu([1], [2], "bigger"), "alternative"),
    (lambda: tarvik.kruskal([1, 2]), "samples"),
    (lambda: tarvik.kruskal([1], []), "samples[1]"),
    (lambda: tarvik.friedman([[1, 2], [3]]), "data"),
    (lambda: tarvik.friedman([[1], [2]]), "treatments"),
    (lambda: tarvik.friedmanchisquare([1, 2], [1]), "treatments[1]"),
    (lambda: tarvik.ks_2samp([1], [2], "less"), "alternative"),
    (lambda: tarvik.median_test([1, 2], [3], ties="ignore"), "ties"),
    (lambda: tarvik.map_tests(tarvik.fisher_exact, [T], processes=0), "processes"),
]


@pytest.mark.parametrize("refused, name", REFUSED)
def test_bad_input_is_refused_before_the_library_is_called(monkeypatch, refused, name):
    def not_called(*args, **kwargs):
        raise AssertionError("the library was called")

    monkeypatch.setattr(tarvik._library, "_loaded", not_called)
    with pytest.raises(tarvik.InvalidInputError) as caught:
        refused()
    assert isinstance(caught.value, ValueError) and caught.value.status == 1
    assert str(caught.value).startswith(name + ": ")


LIBRARY_STATUSES = [
    (lambda: tarvik.chisquare([1] * 1001), tarvik.InvalidInputError, 1,
     "The number of elements - 1001 - exceeds 1000."),
    (lambda: tarvik.fisher_exact([[0, 0], [0, 0]]), tarvik.InvalidInputError, 1,
     "All elements of TABLE are zero."),
    (lambda: tarvik.mannwhitneyu(range(600), range(401)), tarvik.SizeLimitError, 8,
     "The number of elements - 1001.000000 - exceeds 1000."),
    (lambda: tarvik.fisher_exact([[1] * 26] * 40), tarvik.SizeLimitError, 8,
     "The number of cells - 1040 - exceeds 1000."),
    (lambda: tarvik.fisher_exact([[2501, 0], [0, 2500]], method="monte_carlo"), tarvik.SizeLimitError, 8,
     "The number of elements - 5001 - exceeds the maximum permitted (5000)."),
    (lambda: tarvik.ks_2samp(range(600), [x + 0.5 for x in range(401)], method="monte_carlo"),
     tarvik.SizeLimitError, 8, "The number of elements - 1001.000000 - exceeds 1000."),
]


@pytest.mark.parametrize("failing, cls, status, message", LIBRARY_STATUSES)
def test_library_status_becomes_its_exception(failing, cls, status, message):
    with pytest.raises(cls) as caught:
        failing()
    assert (caught.value.status, caught.value.message, str(caught.value)) == (status, message, message)


def test_friedman_exact_refuses_more_treatments_than_it_can_list():
    with pytest.raises(tarvik.SizeLimitError, match="at most 9 treatments") as caught:
        tarvik.friedman([list(range(10))] * 2)
    assert caught.value.status == 8
    assert tarvik.friedman([list(range(10))] * 2, method="monte_carlo", draws=10).draws == 10


@pytest.mark.parametrize("run", [
    lambda: tarvik.kruskal(range(300), range(300, 600), method="monte_carlo", draws=10**8, time_limit=0),
    # Ten groups of twenty: out of reach of any exact method within 10 ms.
    lambda: tarvik.kruskal(*(range(g, 200, 10) for g in range(10)), time_limit=0.01),
])
def test_time_limit(run):
    with pytest.raises(tarvik.TimeLimitError) as caught:
        run()
    assert isinstance(caught.value, TimeoutError) and caught.value.status == 7
    assert str(caught.value).startswith("Maximum time of ") and str(caught.value).endswith("Job aborted")


def test_workspace_error_after_twenty_attempts_prints_on_stderr(capfd):
    with pytest.raises(tarvik.WorkspaceError) as caught:
        tarvik.fisher_exact([[1, 2], [3, 4]], workspace=1)
    assert (caught.value.status, caught.value.message) == (9, "Insufficient workspace to solve Fisher Exact.")
    out, err = capfd.readouterr()
    assert out == ""
    assert err.count("\n FEXACT error:\n Out of workspace.\n") == 20


@pytest.mark.parametrize("status, cls, builtin", [
    (1, tarvik.InvalidInputError, ValueError),
    (7, tarvik.TimeLimitError, TimeoutError),
    (8, tarvik.SizeLimitError, tarvik.TarvikError),
    (9, tarvik.WorkspaceError, tarvik.TarvikError),
    (99, tarvik.InternalError, tarvik.TarvikError),
    (42, tarvik.TarvikError, Exception),
])
def test_every_status_has_its_class_and_survives_pickling(status, cls, builtin):
    error = error_for_status(float(status), "Stack length exceeded in f3xact.")
    assert type(error) is cls and isinstance(error, builtin) and isinstance(error, tarvik.TarvikError)
    assert (error.status, str(error)) == (status, "Stack length exceeded in f3xact.")
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is cls and (again.status, again.message) == (status, error.message)
