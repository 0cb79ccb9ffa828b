#!/usr/bin/env bash
# Runs every fuzz target in turn, one at a time, for SECONDS each (default 600).
# Usage: fuzz/run-all.sh [build dir] [seconds]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-600}
mkdir -p "$build/logs"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
for t in ${FUZZ_TARGETS:-tcpline udprecords framecut launchfile}; do
  mkdir -p "$build/corpus/$t"
  nice "$build/bin/fuzz_$t" "$build/corpus/$t" "tests/fixtures/fuzz/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/logs/$t-" >"$build/logs/$t.log" 2>&1
  echo "$t exit $?" >>"$build/logs/summary.txt"
done
