#!/usr/bin/env bash
# Runs every benchmark program BUILD_DIR/bench/*_bench.
#   full:  Google Benchmark's default run lengths
#   smoke: each benchmark once at minimal length, to prove it still runs
# Exits non-zero if any program fails.
# Usage: scripts/bench.sh BUILD_DIR full|smoke
set -euo pipefail

if (($# != 2)) || [[ "$2" != full && "$2" != smoke ]]; then
  echo "usage: $0 BUILD_DIR full|smoke" >&2
  exit 2
fi
build=$1
mode=$2

args=()
# Benchmark 1.7 (Debian 12) takes a plain number of seconds here.
[[ "$mode" == smoke ]] && args+=(--benchmark_min_time=0.001)

programs=()
for exe in "$build"/bench/*_bench; do
  [[ -f "$exe" && -x "$exe" ]] && programs+=("$exe")
done
if ((${#programs[@]} == 0)); then
  echo "bench: no benchmark programs in $build/bench" >&2
  exit 1
fi

failed=()
for exe in "${programs[@]}"; do
  echo "bench: $(basename "$exe") ($mode)"
  "$exe" "${args[@]}" || failed+=("$(basename "$exe")")
done

if ((${#failed[@]})); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
echo "bench: ${#programs[@]} programs ran"
