#!/usr/bin/env bash
# Runs every libFuzzer target in BUILD_DIR/fuzz for SECONDS each. Each target
# keeps a corpus in BUILD_DIR/fuzz-corpus/<name>, seeded from fuzz/corpus/<name>;
# crash inputs land in BUILD_DIR/fuzz-artifacts/<name>/. Fails if any target
# finds a crash, a leak or a time-out.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

targets=()
for exe in "$build"/fuzz/*_fuzz; do
  [[ -f "$exe" && -x "$exe" ]] && targets+=("$exe")
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets in $build/fuzz (build them with 'make fuzz')" >&2
  exit 1
fi

# One target's run; its verdict is the exit status, its lines go to stdout.
fuzz_one() {
  local exe=$1 name corpus artifacts
  name=$(basename "$exe")
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  if [[ -d "$root/fuzz/corpus/$name" ]]; then
    cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  fi
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$artifacts/log.txt" 2>&1; then
    echo "fuzz: $name FAILED; last lines of $artifacts/log.txt:"
    tail -n 40 "$artifacts/log.txt"
    return 1
  fi
  grep -a -E '^stat::number_of_executed_units' "$artifacts/log.txt" | sed "s/^/fuzz: $name /" || true
}

# The targets run side by side, one per processor, each for its full time.
jobs=$(nproc)
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
declare -A running=()
failed=()
reap() {
  local pid
  for pid in "${!running[@]}"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || failed+=("${running[$pid]}")
      unset "running[$pid]"
    fi
  done
}
for exe in "${targets[@]}"; do
  while ((${#running[@]} >= jobs)); do
    sleep 1
    reap
  done
  fuzz_one "$exe" &
  running[$!]=$(basename "$exe")
done
while ((${#running[@]})); do
  sleep 1
  reap
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran without a crash"
