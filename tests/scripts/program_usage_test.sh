#!/usr/bin/env bash
# Each program's --help prints its usage on standard output and ends with 0;
# an option it does not know is named on standard error with status 2.
#   env: BUILD_DIR (the build tree)
set -uo pipefail
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

for program in platform/talmord/talmord platform/webhost/webhost probeagent/probeagent server/wardex; do
  name=${program##*/}
  "$BUILD_DIR/$program" --help >"$out" 2>"$err" </dev/null
  status=$?
  [[ $status == 0 ]] || fail "$name --help ended with $status: $(cat "$err")"
  grep -q "usage: $name\|usage:.*$name" "$out" || fail "$name --help printed no usage on standard output: $(cat "$out" "$err")"
  "$BUILD_DIR/$program" --bogus >"$out" 2>"$err" </dev/null
  status=$?
  [[ $status == 2 ]] || fail "$name --bogus ended with $status"
  grep -q "unknown option '\?--bogus" "$err" || fail "$name --bogus did not say so: $(cat "$err")"
done

((failures == 0)) && echo "program usage: all checks passed"
exit $((failures > 0))
