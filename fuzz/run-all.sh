#!/usr/bin/env bash
# Runs every fuzz target in turn, one at a time, for SECONDS each (default 600),
# and writes one summary line per target: executions, executions per second,
# crashes found. scripts/fuzz builds the targets and calls this.
# Usage: fuzz/run-all.sh [build dir] [seconds]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-600}
mkdir -p "$build/logs"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
targets=${FUZZ_TARGETS:-$(sed -n '/^set(KE_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | tr '\n' ' ' | sed 's/.*KE_FUZZ_TARGETS\([^)]*\)).*/\1/')}
for t in $targets; do
  mkdir -p "$build/corpus/$t"
  nice "$build/bin/fuzz_$t" "$build/corpus/$t" "tests/fixtures/fuzz/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/logs/$t-" >"$build/logs/$t.log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$t.log" | tail -1)
  crashes=$(ls "$build/logs/$t-"crash-* "$build/logs/$t-"leak-* "$build/logs/$t-"timeout-* "$build/logs/$t-"oom-* 2>/dev/null | wc -l)
  echo "$t exit $rc runs ${runs:-?} exec/s ${rate:-?} findings $crashes" >>"$build/logs/summary.txt"
done
