#!/usr/bin/env bash
# Runs make targets one after another as the steps of a CI run, stops at the
# first that fails, and ends with a table of each step's outcome, wall time
# and CPU-minutes (user and system time of every process the step waited
# for; also written to ci-steps.txt), so that a slow step shows itself, and a
# step slowed by a busy machine shows as wall time rather than CPU time.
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
line() { printf '%-14s %-7s %8s %8s\n' "$@" | tee -a "$table"; }
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# The user and system time of the finished children so far, in hundredths of
# a second, into $cpu: the second line of bash's `times`, which must run in
# this shell (not in a pipe or a $(...)) to see this shell's children.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
children_cpu() {
  local field
  times >"$cpu_file"
  cpu=0
  for field in $(tail -n 1 "$cpu_file"); do
    [[ "$field" =~ ^([0-9]+)m([0-9]+)\.([0-9]+)s$ ]] || continue
    cpu=$((cpu + 10#${BASH_REMATCH[1]} * 6000 + 10#${BASH_REMATCH[2]} * 100 + 10#${BASH_REMATCH[3]:0:2}))
  done
}
# Hundredths of a second as minutes, to the nearest tenth.
minutes() {
  local tenths=$((($1 + 300) / 600))
  printf '%d.%d' $((tenths / 10)) $((tenths % 10))
}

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
  children_cpu
  cpu_begin=$cpu
  if make --no-print-directory "${common[@]}" "$target" "${args[@]}"; then
    outcome=passed
  else
    outcome=FAILED
    status=1
  fi
  children_cpu
  results+=("$target $outcome $(clock $(($(date +%s) - begin))) $(minutes $((cpu - cpu_begin)))")
  ((status == 0)) || break
done

echo
line step outcome "m:ss" "CPU-min"
for r in "${results[@]}"; do
  # shellcheck disable=SC2086
  line $r
done
children_cpu
line all "$([[ $status == 0 ]] && echo passed || echo FAILED)" "$(clock $(($(date +%s) - started)))" "$(minutes "$cpu")"
exit $status
