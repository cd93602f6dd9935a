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

# Two-sample Kolmogorov-Smirnov: do reaction times differ between daylight and dim light?
run ks-exact "$here/reaction_times.csv"
run ks-mc "$here/reaction_times.csv" --alternative greater --draws 20000

# Brown-Mood median test: do the fertiliser regimes shift the median yield?
run median-exact "$here/yields.csv"
run median-mc "$here/yields.csv" --draws 20000
