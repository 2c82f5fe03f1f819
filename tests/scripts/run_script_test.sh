#!/usr/bin/env bash
# `make run` as a user meets it: the suite comes up, a second run leaves the
# running suite and its logs alone, the shutdown command ends it with status
# 0, and the logs of earlier runs (one ended by kill -9 among them) are kept.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../scripts/run.sh
ztc=$BUILD_DIR/tools/ztc/ztc
export WARDEX_RUN_ROOT
WARDEX_RUN_ROOT=$(mktemp -d "$TMP_DIR/run-script.XXXXXX")
export ZT_ROOT=$WARDEX_RUN_ROOT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Starts run.sh in a session of its own; waits for its "is running" text.
start_suite() {
  out=$WARDEX_RUN_ROOT/run.$1.out
  setsid bash "$run" "$BUILD_DIR" >"$out" 2>&1 </dev/null &
  suite=$!
  for ((i = 0; i < 600; i++)); do
    grep -q "Wardex is running" "$out" && return 0
    kill -0 "$suite" 2>/dev/null || break
    sleep 0.1
  done
  echo "the suite did not come up:" >&2
  cat "$out" >&2
  return 1
}

# Waits up to 20 s for pid to end; its status in ended_status.
wait_end() {
  for ((i = 0; i < 200; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  wait "$1"
  ended_status=$?
}

# The programs of the suite run.sh started (its children), never those of
# other tests that run from the same build tree.
suite_programs() { pgrep -P "$suite" -x "$1"; }

cleanup() {
  if [[ -n ${suite:-} ]]; then
    for name in wardex talmord courierd; do
      kill -KILL $(suite_programs "$name") 2>/dev/null
    done
    kill -KILL "$suite" 2>/dev/null
  fi
  rm -rf "$WARDEX_RUN_ROOT"
}
trap cleanup EXIT

start_suite 1 || exit 1
bash "$run" "$BUILD_DIR" >"$WARDEX_RUN_ROOT/second.out" 2>&1
second=$?
[[ $second == 1 ]] || fail "a second run while one runs ended with $second"
grep -q "already running" "$WARDEX_RUN_ROOT/second.out" || fail "a second run did not say why: $(cat "$WARDEX_RUN_ROOT/second.out")"
sleep 0.5
"$ztc" call 103,100 --cmd 0xfe000d >/dev/null || fail "the running suite stopped answering"
for name in courierd talmord wardex; do
  [[ $(grep -c "=== run: $name started" "$WARDEX_RUN_ROOT/log/$name.log") == 1 ]] || fail "$name.log was touched by the second run"
done

"$ztc" call 103 --cmd 0xfe000c >/dev/null
wait_end "$suite"
[[ $ended_status == 0 ]] || fail "the shutdown command ended make run with status $ended_status"

start_suite 2 || exit 1
kill -KILL $(suite_programs wardex) || fail "no wardex to kill"
wait_end "$suite"
[[ $ended_status != 0 ]] || fail "a killed wardex ended make run with status 0"
start_suite 3 || exit 1
for name in courierd talmord wardex; do
  runs=$(grep -c "=== run: $name started" "$WARDEX_RUN_ROOT/log/$name.log")
  [[ $runs == 3 ]] || fail "$name.log holds $runs runs, not 3"
done
kill -TERM "$suite"  # as Ctrl-C: a background job here ignores SIGINT
wait_end "$suite"
[[ $ended_status == 0 ]] || fail "SIGTERM (as Ctrl-C) ended make run with status $ended_status"

((failures == 0)) && echo "run script: all checks passed"
exit $((failures > 0))
