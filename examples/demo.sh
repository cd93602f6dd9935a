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

# Goodness of fit: is the die fair?
run chisq "$here/dice.csv"

# Contingency tables: is lung function independent of smoking habit?
run fisher-mc --seed 7 "$here/smoking.csv"
# Does the response rise with the dose? The exact chi-square, then a linear
# trend with scores 1..4, two-sided about its null expectation.
run exact-ct "$here/dose_response.csv"
run exact-ct --statistic linear --two-sided "$here/dose_response.csv"
