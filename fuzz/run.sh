#!/bin/sh
# Runs every fuzz target of a libFuzzer build for a number of seconds each,
# from the seed corpus in fuzz/corpus/<target>. New inputs go to the build's
# own corpus, findings to its artifacts folder; any finding fails the run.
#   fuzz/run.sh BUILD_DIR SECONDS
set -u
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"

run_one() {
  target=$1
  mkdir -p "$build/fuzz-corpus/$target"
  # fexact's retries may double a work block up to 2^31 - 1 units (8 GiB),
  # asked for as the caller's contract allows; untouched, it costs no memory.
  if "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -malloc_limit_mb=9000 \
       -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
       "$build/fuzz-corpus/$target" "$here/corpus/$target" >"$build/fuzz-logs/$target.log" 2>&1; then
    echo "fuzz $target: clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$target.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $target: FAILED, see $build/fuzz-logs/$target.log"
    tail -n 40 "$build/fuzz-logs/$target.log"
    return 1
  fi
}

targets=$(ls "$build"/bin/fuzz_* | sed 's|.*/fuzz_||')
failed=0
# As many targets at once as there are cores.
running=0
pids=""
for t in $targets; do
  run_one "$t" &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    for p in $pids; do wait "$p" || failed=1; done
    pids=""
    running=0
  fi
done
for p in $pids; do wait "$p" || failed=1; done
exit $failed
