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
# The same question answered exactly, and by simulation.
run chisq-exact "$here/dice.csv"
run chisq-mc --draws 20000 --seed 7 "$here/dice.csv"

# Mann-Whitney: are the rested quicker than the sleepless?
run mw-exact "$here/reaction_times.csv"
run mw-mc --draws 20000 --seed 7 "$here/reaction_times.csv"
