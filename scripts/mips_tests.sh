#!/usr/bin/env bash
# Runs the tests of the mipsel build under qemu-mipsel, in the order that
# finds a fault soonest: the kernel modules' tests first (the code written for
# this word size and byte order), then the unit tests folder by folder, then
# the integration tests (they start the programs as child processes, which
# needs the kernel to hand mipsel programs to the emulator:
# scripts/mips_binfmt.sh, which --ci runs too for the death tests that start
# a fresh copy of their program), then the stores written on one architecture and
# read on the other. Tests that cannot run under the emulator are listed in
# tests/mips_skips.txt with the reason, and printed as skipped; in a whole
# run none is left out silently (--ci runs only the programs it is given).
# Usage: mips_tests.sh [--ci PROGRAMS] MIPS_BUILD_DIR [NATIVE_BUILD_DIR] [JOBS]
#   --ci: only the unit tests of these test programs (names separated by
#   blanks), nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=
if [[ "${1:-}" == --ci ]]; then
  programs=${2:?--ci takes the test programs}
  ci=--ci=${programs// /,}
  shift 2
fi
build=${1:?usage: mips_tests.sh [--ci PROGRAMS] MIPS_BUILD_DIR [NATIVE_BUILD_DIR] [JOBS]}
native=${2:-build}
jobs=${3:-$(nproc)}
skips=tests/mips_skips.txt
# Child processes that are mipsel programs find the target's libraries here.
export QEMU_LD_PREFIX
QEMU_LD_PREFIX=$(realpath "$build/sysroot")

# The kernel hands mipsel programs to the emulator: the integration tests
# start the programs they test, and a death test of the "threadsafe" style
# (a unit test too) starts a fresh copy of its own program.
integration=
status=0
if bash scripts/mips_binfmt.sh; then
  [[ -n "$ci" ]] || integration=--integration
elif [[ -n "$ci" ]]; then
  echo "test-mips: the kernel cannot start mipsel programs: a death test that starts a copy of its program fails"
else
  # A run that leaves out a whole step is not a pass.
  echo "test-mips: the kernel cannot start mipsel programs: integration tests NOT run"
  status=1
fi

# Each line of the plan: a step's name and its tests' numbers for ctest -I;
# the skipped tests are in no step.
plan=$(python3 scripts/mips_test_plan.py $ci $integration "$build" "$skips")
skipped=
while IFS=$'\t' read -r step numbers; do
  if [[ "$step" == skipped ]]; then
    skipped=$numbers
    continue
  fi
  [[ -n "$numbers" ]] || continue
  echo "test-mips: $step"
  # As every test run here: it ends by naming the tests that skipped
  # themselves and why, and under CI=true such a skip fails it.
  bash scripts/ctest_run.sh "$build" --output-on-failure -j "$jobs" --timeout 600 -I "$numbers" || status=1
done <<<"$plan"

# Only the skips that left out a test of this run, each with its reason.
if [[ -n "$skipped" ]]; then
  echo "test-mips: skipped under the emulator:"
  for pattern in $skipped; do
    awk -v p="$pattern" '$1 == p { print "  " $0 }' "$skips"
  done
else
  echo "test-mips: none of the tests run here is skipped under the emulator"
fi
[[ -z "$ci" ]] || exit $status

# The store and a backup written on one architecture open on the other.
if [[ -x "$native/tests/server/cross_store_check" ]]; then
  echo "test-mips: stores across architectures"
  bash tests/scripts/cross_store_test.sh "$native" "$build" || status=1
else
  echo "test-mips: no native build in $native: stores across architectures not checked"
  status=1
fi
exit $status
