#!/usr/bin/env bash
# Runs ctest in BUILD_DIR with the given arguments, then says how many tests
# were skipped and why. ctest counts a skipped test as passed, so a machine
# without namespaces, snmpd, dnsmasq or nmbd would lose those tests silently;
# in CI (CI=true) a skipped test fails the run. A run in which no test ran
# (a label or pattern that matches none, a build without its tests) fails
# too: ctest alone would call it a pass.
# Usage: scripts/ctest_run.sh BUILD_DIR [CTEST-ARGUMENTS...]
set -uo pipefail

if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [CTEST-ARGUMENTS...]" >&2
  exit 2
fi
build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
results=ctest-results.xml

cd "$build" || exit 2
rm -f "$results"
ctest --output-junit "$results" --no-tests=error "$@"
status=$?
python3 "$here/skipped_tests.py" "$results" || status=1
exit "$status"
