#!/usr/bin/env bash
# scripts/ci_steps.sh on a scratch Makefile of its own: the steps run in
# order with the variables given to all and to one; a step's CPU-minutes are
# the CPU time its processes used (a step that burns some 4.5 CPU-seconds
# shows 0.1, one that sleeps 0.0), whatever else the machine is doing; the
# first failing step ends the run, the table says FAILED and the exit is 1.
#   usage: ci_steps_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: ci_steps_test.sh SOURCE_DIR}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/scripts"
cp "$source_dir/scripts/ci_steps.sh" "$scratch/scripts/"
cat >"$scratch/Makefile" <<'MAKE'
burn:
	@echo "burn $(ALL) $(ONE)" >>order.txt
	@python3 -c "import time; exec('while time.process_time() < 4.5: pass')"
rest:
	@echo "rest $(ALL) $(ONE)" >>order.txt
	@sleep 1
broken:
	@echo "broken $(ALL)" >>order.txt
	@exit 3
MAKE

# A passing run: both steps in order, their CPU-minutes, the total.
out=$(cd "$scratch" && bash scripts/ci_steps.sh ALL=a -- burn "rest ONE=one" 2>&1)
status=$?
[[ $status == 0 ]] || fail "a passing run exits $status: $out"
[[ "$(cat "$scratch/order.txt")" == $'burn a \nrest a one' ]] || fail "steps or variables: $(cat "$scratch/order.txt")"
grep -Eq '^burn +passed +[0-9]+:[0-9]{2} +0\.1$' <<<"$out" || fail "burn's row: $out"
grep -Eq '^rest +passed +[0-9]+:[0-9]{2} +0\.0$' <<<"$out" || fail "rest's row: $out"
grep -Eq '^all +passed +[0-9]+:[0-9]{2} +0\.1$' <<<"$out" || fail "the total row: $out"
cmp -s <(grep -E '^(step|burn|rest|all) ' <<<"$out") "$scratch/ci-steps.txt" || fail "ci-steps.txt is not the table printed"

# A failing step ends the run: the step after it never starts.
rm -f "$scratch/order.txt"
out=$(cd "$scratch" && bash scripts/ci_steps.sh ALL=b -- broken rest 2>&1)
status=$?
[[ $status == 1 ]] || fail "a failing run exits $status"
[[ "$(cat "$scratch/order.txt")" == "broken b" ]] || fail "a step ran after the failure: $(cat "$scratch/order.txt")"
grep -Eq '^broken +FAILED ' <<<"$out" || fail "broken's row: $out"
grep -Eq '^all +FAILED ' <<<"$out" || fail "the total row of a failed run: $out"

((failures == 0)) && echo "ci_steps: all cases passed"
exit $((failures > 0))
