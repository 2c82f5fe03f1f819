#!/usr/bin/env bash
# Runs every benchmark program BUILD_DIR/bench/*_bench.
#   full:  Google Benchmark's default run lengths; then one table of each
#          benchmark beside its reference (ratio ours / reference, and the
#          previous run's figures beside) is printed and written to
#          BUILD_DIR/bench-table.md
#   smoke: each benchmark once at its smallest size, to prove it still runs
#          (the table goes to BUILD_DIR/bench-table-smoke.md)
# WARDEX_BENCH_LARGE=1 adds the sizes too slow for every run (a million objects).
# Each program has a time-out, WARDEX_BENCH_TIMEOUT seconds (by default 2
# hours for a full run, 15 minutes for a smoke run), after which it is
# stopped. The table is written from whatever results there are; then the
# script exits non-zero, naming them, if any program failed, ran out of time
# or reported an error for one of its benchmarks.
# Usage: scripts/bench.sh BUILD_DIR full|smoke
set -euo pipefail

if (($# != 2)) || [[ "$2" != full && "$2" != smoke ]]; then
  echo "usage: $0 BUILD_DIR full|smoke" >&2
  exit 2
fi
build=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)

args=()
table="$build/bench-table.md"
limit=${WARDEX_BENCH_TIMEOUT:-7200}
if [[ "$mode" == smoke ]]; then
  # Benchmark 1.7 (Debian 12) takes a plain number of seconds here.
  args+=(--benchmark_min_time=0.001)
  export WARDEX_BENCH_SMOKE=1
  table="$build/bench-table-smoke.md"
  limit=${WARDEX_BENCH_TIMEOUT:-900}
fi
if [[ ! "$limit" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench: WARDEX_BENCH_TIMEOUT must be a number of seconds, not \"$limit\"" >&2
  exit 2
fi

programs=()
for exe in "$build"/bench/*_bench; do
  [[ -f "$exe" && -x "$exe" ]] && programs+=("$exe")
done
if ((${#programs[@]} == 0)); then
  echo "bench: no benchmark programs in $build/bench" >&2
  exit 1
fi

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
failed=()
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  json="$results/$name.json"
  echo "bench: $name ($mode)"
  # In the foreground, so that Ctrl-C still reaches the program; it takes the
  # programs it started with it when stopped, and one that ignores SIGTERM is
  # killed a minute later.
  status=0
  timeout --foreground --kill-after=60 "$limit" "$exe" "${args[@]}" --benchmark_out="$json" --benchmark_out_format=json ||
    status=$?
  if ((status == 124)); then
    echo "bench: $name: stopped after its time-out of $limit s (WARDEX_BENCH_TIMEOUT)" >&2
    failed+=("$name")
  elif ((status != 0)); then
    echo "bench: $name: ended with status $status" >&2
    failed+=("$name")
  # Google Benchmark marks a benchmark that called SkipWithError in its
  # results and still exits 0.
  elif ! python3 "$here/bench_errors.py" "$name" "$json"; then
    failed+=("$name")
  fi
done

echo "bench: ${#programs[@]} programs ran, $((${#programs[@]} - ${#failed[@]})) of them to the end"
outputs=()
for json in "$results"/*.json; do
  [[ -e "$json" ]] && outputs+=("$json")
done
if ((${#outputs[@]})); then
  if python3 "$here/../bench/bench_table.py" "$table" "${outputs[@]}"; then
    echo "bench: table written to $table"
  else
    failed+=("bench_table.py")
  fi
else
  echo "bench: no results, no table" >&2
fi
if ((${#failed[@]})); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
