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

# Kruskal-Wallis: do three fertilisers give seedlings of different heights?
run kw-exact "$here/fertiliser.csv"
run kw-mc "$here/fertiliser.csv" --draws 20000 --seed 7
run kw-exact --groups "1.2,3.4,2.2;5.1,4.8;6.0,5.5,7.1"

# Friedman: do eight judges score three wines differently?
run friedman-exact "$here/tasting.csv"
run friedman-mc "$here/tasting.csv" --draws 20000 --seed 7
