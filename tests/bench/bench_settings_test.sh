#!/usr/bin/env bash
# service_memory_bench refuses a hold (SERVICE_MEMORY_HOLD_S) that is no
# whole number of seconds or is below 10, naming the variable and the
# minimum on standard error, with status 1 and nothing run; a hold of 10
# is taken. A timeline period (SERVICE_MEMORY_TIMELINE_S) is checked the
# same way, at least 1. --benchmark_filter matches no benchmark, so that a hold taken
# runs none and the program only starts and stops its suite.
#   $1: the service_memory_bench program
set -uo pipefail
bench=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

for hold in 0 9 abc -5 " 20" 10x ""; do
  SERVICE_MEMORY_HOLD_S=$hold "$bench" --benchmark_filter='^$' >"$out" 2>"$err" </dev/null
  status=$?
  [[ $status == 1 ]] || fail "hold '$hold' ended with $status: $(cat "$out" "$err")"
  grep -q "SERVICE_MEMORY_HOLD_S=$hold refused: .*at least 10" "$err" ||
    fail "hold '$hold' was not refused by name: $(cat "$err")"
  [[ -s $out ]] && fail "hold '$hold' ran something: $(cat "$out")"
done

for period in 0 abc -5 30s ""; do
  SERVICE_MEMORY_TIMELINE_S=$period "$bench" --benchmark_filter='^$' >"$out" 2>"$err" </dev/null
  status=$?
  [[ $status == 1 ]] || fail "timeline '$period' ended with $status: $(cat "$out" "$err")"
  grep -q "SERVICE_MEMORY_TIMELINE_S=$period refused: .*at least 1" "$err" ||
    fail "timeline '$period' was not refused by name: $(cat "$err")"
done

SERVICE_MEMORY_HOLD_S=10 SERVICE_MEMORY_TIMELINE_S=5 "$bench" --benchmark_filter='^$' >"$out" 2>"$err" </dev/null
status=$?
[[ $status == 0 ]] || fail "hold 10 ended with $status: $(cat "$out" "$err")"
grep -q "refused" "$err" && fail "hold 10 with a timeline of 5 was refused: $(cat "$err")"

((failures == 0)) && echo "benchmark settings: all checks passed"
exit $((failures > 0))
