#!/usr/bin/env bash
# The store and a backup written by the native build open on the mipsel
# build under qemu-mipsel, and the reverse.
# Usage: cross_store_test.sh NATIVE_BUILD_DIR MIPS_BUILD_DIR
set -euo pipefail

native=$(realpath "${1:?usage: cross_store_test.sh NATIVE_BUILD MIPS_BUILD}")
mips=$(realpath "${2:?usage: cross_store_test.sh NATIVE_BUILD MIPS_BUILD}")
mkdir -p "$native/test-roots"
work=$(mktemp -d "$native/test-roots/cross-store.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/native" "$work/mips"

# Runs one case of the check with the given build; fails unless it ran and passed.
check() {
  local build=$1 case=$2 folder=$3 variable output
  variable=WARDEX_CROSS_STORE_OUT
  [[ "$case" == Read ]] && variable=WARDEX_CROSS_STORE_IN
  local program=("$build/tests/server/cross_store_check")
  [[ "$build" == "$mips" ]] && program=(qemu-mipsel -L "$mips/sysroot" "${program[@]}")
  if ! output=$(env "$variable=$folder" "${program[@]}" --gtest_filter="CrossStore.$case" 2>&1) ||
    ! grep -q '^\[  PASSED  \] 1 test' <<<"$output" || grep -q '^\[  SKIPPED' <<<"$output"; then
    echo "$output"
    echo "cross store: $case on $(basename "$build") failed"
    return 1
  fi
  echo "cross store: $case on $(basename "$build"): ok"
}

check "$native" Write "$work/native"
check "$mips" Read "$work/native"
check "$mips" Write "$work/mips"
check "$native" Read "$work/mips"
