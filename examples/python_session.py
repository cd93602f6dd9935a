#!/usr/bin/env python3
"""One call of each Tarvik test from Python, on the example data beside this file.

Install the package first (see the README, "From Python"), then:
    venv/bin/python examples/python_session.py
"""

import csv
from pathlib import Path

import tarvik

HERE = Path(__file__).resolve().parent


def rows(name):
    """The numeric rows of an example file, without comments and header."""
    with open(HERE / name, newline="") as f:
        lines = [line for line in f if not line.startswith("#")]
    return [[float(v) for v in row] for row in list(csv.reader(lines))[1:] if row]


def groups(name):
    """value,label rows as one list of values per label, labels ascending."""
    by_label = {}
    for value, label in rows(name):
        by_label.setdefault(label, []).append(value)
    return [by_label[label] for label in sorted(by_label)]


def show(question, result):
    print(f"\n{question}\n  {result!r}")


def main():
    dice = rows("dice.csv")
    counts, proportions = [int(c) for c, _ in dice], [p for _, p in dice]
    show("Is the die fair? (exact multinomial test)", tarvik.chisquare(counts, proportions))
    show("... and by simulation", tarvik.chisquare(counts, proportions, method="monte_carlo", seed=7))

    show("Does the outcome depend on the treatment? (Fisher's exact test)",
         tarvik.fisher_exact(rows("treatment_outcome.csv")))
    show("Is lung function independent of smoking? (Monte Carlo Fisher test, with its interval)",
         tarvik.fisher_exact(rows("smoking.csv"), method="monte_carlo", seed=7))

    dose = rows("dose_response.csv")
    show("Does the response depend on the dose? (exact chi-square, 2 x c)", tarvik.table_2xc(dose))
    show("Does it rise with the dose? (linear trend, scores 1..4)",
         tarvik.table_2xc(dose, "linear", alternative="greater"))

    rested, sleepless = groups("sleepless_night.csv")
    show("Are the rested quicker than the sleepless? (Mann-Whitney)",
         tarvik.mannwhitneyu(rested, sleepless, "less"))
    show("... and do their times tend to be smaller? (one-sided Kolmogorov-Smirnov)",
         tarvik.ks_2samp(rested, sleepless, "greater"))

    show("Do three fertilisers give seedlings of different heights? (Kruskal-Wallis)",
         tarvik.kruskal(*groups("fertiliser.csv")))

    show("Do eight judges score three wines differently? (Friedman)", tarvik.friedman(rows("tasting.csv")))

    daylight, dim = groups("reaction_times.csv")
    show("Do reaction times differ between daylight and dim light? (Kolmogorov-Smirnov)",
         tarvik.ks_2samp(daylight, dim))

    statistic, pvalue, median, table = tarvik.median_test(*groups("yields.csv"))
    print(f"\nDo the fertiliser regimes shift the median yield? (Brown-Mood)\n"
          f"  chi-square {statistic:.6g}, p = {pvalue:.6g}, grand median {median:g}, table {table}")

    tables = [[[a, 4], [2, b]] for a in range(10) for b in range(10)]
    many = tarvik.fisher_exact(tables)
    print(f"\n100 tables in one call: the smallest p-value is {min(many.pvalue):.6g}")
    results = tarvik.map_tests(tarvik.fisher_exact, tables)
    print(f"100 tables on every core: the smallest p-value is {min(r.pvalue for r in results):.6g}")

    try:
        tarvik.mannwhitneyu([1.5, float("nan")], [2.0])
    except tarvik.InvalidInputError as error:
        print(f"\nRefused: status {error.status}, {error}")


if __name__ == "__main__":
    main()
