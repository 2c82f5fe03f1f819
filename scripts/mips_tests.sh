#!/usr/bin/env bash
# Runs the tests of the mipsel build under qemu-mipsel, in the order that
# finds a fault soonest: the kernel modules' tests first (the code written for
# this word size and byte order), then the unit tests folder by folder. Tests
# that cannot run under the emulator are listed in tests/mips_skips.txt with
# the reason, and printed as skipped; none is left out silently.
# Usage: mips_tests.sh MIPS_BUILD_DIR [NATIVE_BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: mips_tests.sh MIPS_BUILD_DIR [NATIVE_BUILD_DIR] [JOBS]}
native=${2:-build}
jobs=${3:-$(nproc)}
skips=tests/mips_skips.txt

# Each line of the plan: a step's name and its tests' numbers for ctest -I;
# the skipped tests are in no step.
plan=$(python3 scripts/mips_test_plan.py "$build" "$skips")
status=0
while IFS=$'\t' read -r step numbers; do
  [[ -n "$numbers" ]] || continue
  echo "test-mips: $step"
  (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 -I "$numbers") || status=1
done <<<"$plan"

echo "test-mips: skipped under the emulator:"
grep -v '^#' "$skips" | grep -v '^$' | sed 's/^/  /'

# The store and a backup written on one architecture open on the other.
if [[ -x "$native/tests/server/server_tests" ]]; then
  echo "test-mips: stores across architectures"
  bash tests/scripts/cross_store_test.sh "$native" "$build" || status=1
else
  echo "test-mips: no native build in $native: stores across architectures not checked"
  status=1
fi
exit $status
