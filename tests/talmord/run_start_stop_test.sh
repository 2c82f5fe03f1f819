#!/usr/bin/env bash
# `make run` stopped while it starts the suite: SIGTERM to the run script as
# each program's start is written to its log, and a little after. Each time
# the script must end by itself, every program it started must have stopped
# on its SIGTERM (none killed: "did not stop"), no process of the suite may be
# left on its platform root, and a start right after must come up, not refuse
# as if a suite were running. Events are waited for, with time-outs that
# stand for "never".
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/../scripts/suite.sh"

# Processes of the suite on our root: a program of the build tree, or a log
# follower, whose environment names the root.
left_on_root() {
  local p
  for p in $(pgrep -f "^$BUILD_DIR/") $(pgrep -x tail); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "ZT_ROOT=$WARDEX_RUN_ROOT" &&
      echo "$p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"
  done
}

# Starts the script, and sends it SIGTERM once program's start is in its log
# and pause seconds more.
stop_while_starting() {
  local program=$1 pause=$2 log=$WARDEX_RUN_ROOT/log/$1.log out i seen
  local before=0
  [[ -e $log ]] && before=$(grep -c "=== run: $program started" "$log")
  out=$WARDEX_RUN_ROOT/run.$program.$pause.out
  setsid bash "$run" "$BUILD_DIR" >"$out" 2>&1 </dev/null &
  suite=$!
  seen=""
  for ((i = 0; i < 600; i++)); do
    if [[ -e $log ]] && (($(grep -c "=== run: $program started" "$log") > before)); then
      seen=yes
      break
    fi
    kill -0 "$suite" 2>/dev/null || break
    sleep 0.01
  done
  [[ -n $seen ]] || { fail "$program was never started: $(cat "$out")"; return; }
  sleep "$pause"
  kill -TERM "$suite"
  wait_end "$suite"
  if kill -0 "$suite" 2>/dev/null; then
    fail "the run script did not end after SIGTERM at the start of $program (+${pause}s)"
    kill -KILL -- "-$suite"
  fi
  grep -a "did not stop" "$out" && fail "a program had to be killed at the start of $program (+${pause}s)"
  left=$(left_on_root)
  [[ -z $left ]] || fail "left running after a stop at the start of $program (+${pause}s): $left"
  for p in $(left_on_root | cut -d' ' -f1); do kill -KILL "$p"; done
  suite=""
}

for pause in 0 0.02; do
  for program in courierd talmord probeagent wardex webhost; do
    stop_while_starting "$program" "$pause"
  done
done

start_suite after || fail "a start after the stops did not come up"
kill -TERM "$suite"
wait_end "$suite"
grep -a "did not stop" "$out" && fail "a program had to be killed at the end"
[[ -z $(left_on_root) ]] || fail "left running at the end: $(left_on_root)"
suite=""

((failures == 0)) || exit 1
echo "run script stopped while starting: all clear"
