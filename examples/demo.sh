#!/bin/sh
# Runs the command-line host on the example data: one call of each test.
# Usage: examples/demo.sh [path/to/tarvik]
set -eu
tarvik=${1:-tarvik}
here=$(cd "$(dirname "$0")" && pwd)

run() {
  printf '\n$ tarvik %s\n' "$*"
  "$tarvik" "$@"
}

echo "Tarvik demo: exact and Monte Carlo significance tests"
run check

# Goodness of fit: is the die fair? The statistic, then its exact and
# simulated p-values.
run chisq "$here/dice.csv"
run chisq-exact "$here/dice.csv"
run chisq-mc --draws 20000 --seed 7 "$here/dice.csv"

# Fisher's exact test: does the outcome depend on the treatment? For a 2 x 2
# table also one-sided: is the odds ratio above 1?
run fisher "$here/treatment_outcome.csv"
run fisher --table "3,1;1,3" --alternative greater --json
# --method auto: exact within half the time limit, else Monte Carlo, and the
# note says why (the exact test of this table takes about half a minute).
run fisher --method auto --time-limit 2 "$here/survey.csv"

# Contingency tables: is lung function independent of smoking habit?
run fisher-mc --seed 7 "$here/smoking.csv"
# Does the response rise with the dose? The exact chi-square, then a linear
# trend with scores 1..4, two-sided about its null expectation.
run exact-ct "$here/dose_response.csv"
run exact-ct --statistic linear --two-sided "$here/dose_response.csv"

# Mann-Whitney: are the rested quicker than the sleepless (the first sample
# smaller)?
run mw-exact --alternative less "$here/sleepless_night.csv"
run mw-mc --draws 20000 --seed 7 "$here/sleepless_night.csv"

# Kruskal-Wallis: do three fertilisers give seedlings of different heights?
run kw-exact "$here/fertiliser.csv"
run kw-mc "$here/fertiliser.csv" --draws 20000 --seed 7
run kw-exact --groups "1.2,3.4,2.2;5.1,4.8;6.0,5.5,7.1"

# Friedman: do eight judges score three wines differently?
run friedman-exact "$here/tasting.csv"
run friedman-mc "$here/tasting.csv" --draws 20000 --seed 7

# Two-sample Kolmogorov-Smirnov: do reaction times differ between daylight
# and dim light?
run ks-exact "$here/reaction_times.csv"
run ks-mc "$here/reaction_times.csv" --alternative greater --draws 20000

# Brown-Mood median test: do the fertiliser regimes shift the median yield?
run median-exact "$here/yields.csv"
run median-mc "$here/yields.csv" --draws 20000

# Many tests in one run: one Fisher test per variant, a row for each line of
# the file, in its order; then the same as JSON Lines.
run batch --jobs 2 fisher "$here/variants.txt"
run --json batch --jobs 2 fisher "$here/variants.txt"
