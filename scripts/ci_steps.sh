#!/usr/bin/env bash
# Runs make targets one after another as the steps of a CI run, stops at the
# first that fails, and ends with a table of each step's wall time and
# outcome (also written to ci-steps.txt), so that a slow step shows itself.
# Usage: scripts/ci_steps.sh [VAR=VALUE...] -- STEP...
#   VAR=VALUE: make variables given to every step
#   STEP: a make target, optionally with variables of its own
#         ("test-mips-ci MIPS_CI_TESTS=a b" gives MIPS_CI_TESTS the rest)
set -uo pipefail
cd "$(dirname "$0")/.."

common=()
while (($#)) && [[ "$1" != -- ]]; do
  common+=("$1")
  shift
done
if (($# < 2)); then
  echo "usage: $0 [VAR=VALUE...] -- STEP..." >&2
  exit 2
fi
shift

table=ci-steps.txt
: >"$table"
started=$(date +%s)
status=0
line() { printf '%-14s %-7s %8s\n' "$@" | tee -a "$table"; }
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

results=()
for step in "$@"; do
  target=${step%% *}
  args=()
  if [[ "$step" == *" "* ]]; then
    # One variable, whose value is the rest of the step.
    args+=("${step#* }")
  fi
  echo "ci: step $target"
  begin=$(date +%s)
  if make --no-print-directory "${common[@]}" "$target" "${args[@]}"; then
    outcome=passed
  else
    outcome=FAILED
    status=1
  fi
  results+=("$target $outcome $(clock $(($(date +%s) - begin)))")
  ((status == 0)) || break
done

echo
line step outcome "m:ss"
for r in "${results[@]}"; do
  # shellcheck disable=SC2086
  line $r
done
line all "$([[ $status == 0 ]] && echo passed || echo FAILED)" "$(clock $(($(date +%s) - started)))"
exit $status
