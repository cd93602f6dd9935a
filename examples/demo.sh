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

# Fisher's exact test: does the outcome depend on the treatment?
run fisher "$here/treatment_outcome.csv"
run fisher --table "3,1;1,3" --json
