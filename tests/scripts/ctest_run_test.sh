#!/usr/bin/env bash
# scripts/ctest_run.sh on a scratch test tree of its own (a passing test, a
# failing one and one that skips itself with a reason), one case a row: a
# selection that matches no test fails the run, where ctest alone passes it;
# a skipped test is listed with its reason and fails the run only in CI; a
# failed test fails it.
#   usage: ctest_run_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: ctest_run_test.sh SOURCE_DIR}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cat >"$tree/CTestTestfile.cmake" <<'EOF'
add_test(passes sh -c "exit 0")
set_tests_properties(passes PROPERTIES LABELS unit)
add_test(fails sh -c "exit 1")
set_tests_properties(fails PROPERTIES LABELS broken)
add_test(skips sh -c "echo no snmpd here; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77 LABELS unit)
EOF

# case | CI | ctest arguments | expected status (0 or 1: non-zero) | expected text in the output
cases=(
  "a pattern matching no test|false|-R nothing-by-this-name|1|no test"
  "a label no test has|false|-L integration|1|no test"
  "tests that pass|false|-R passes|0|0 tests skipped"
  "a skipped test outside CI|false|-L unit|0|skipped skips: no snmpd here"
  "a skipped test in CI|true|-L unit|1|a skipped test fails the run in CI"
  "a failed test|false|-R fails|1|The following tests FAILED"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name ci args want_status want_text <<<"$entry"
  # shellcheck disable=SC2086  # the arguments are blank-separated words
  output=$(CI=$ci bash "$source_dir/scripts/ctest_run.sh" "$tree" $args 2>&1)
  status=$?
  ((status > 0)) && status=1
  [[ $status == "$want_status" ]] || fail "$name: status $status, not $want_status:"$'\n'"$output"
  grep -qF -- "$want_text" <<<"$output" || fail "$name: no \"$want_text\" in:"$'\n'"$output"
done

((failures == 0)) && echo "ctest run: all ${#cases[@]} cases passed"
exit $((failures > 0))
