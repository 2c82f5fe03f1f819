#!/usr/bin/env bash
# `make run` stopped while it starts the suite: SIGTERM to the run script as
# each program's start is written to its log, and a little after, and a
# Ctrl-C (SIGINT to the script and every command it runs at that moment, as
# a terminal sends it) at many points of talmord's start and at two of each
# later program's. Each time the
# script must end by itself with status 0 and its stop lines only (no shell
# error, no "refused the settings"), with a "run: NAME stopped" line for each
# program it started, every program it started must have
# stopped on its SIGTERM (none killed: "did not stop"), no process of the
# suite may be left on its platform root, and a start right after must come
# up, not refuse as if a suite were running. Events are waited for, with
# time-outs that stand for "never".
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/../scripts/suite.sh"

# Processes of the suite on our root: a program of the build tree, or a log
# follower, whose environment names the root. A process listed may be gone
# (or another user's) when its /proc files are read: the shell's complaint
# about the redirection is silenced too, so it comes before the input.
left_on_root() {
  local p
  for p in $(pgrep -f "^$BUILD_DIR/") $(pgrep -x tail); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "ZT_ROOT=$WARDEX_RUN_ROOT" &&
      echo "$p $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
  done
}

suite_names=(courierd talmord probeagent wardex webhost)
# How many times the run script has started program (its log's start lines).
starts_of() {
  local log=$WARDEX_RUN_ROOT/log/$1.log
  if [[ -e $log ]]; then grep -c "=== run: $1 started" "$log"; else echo 0; fi
}

# Starts the script, and stops it once program's start is in its log and
# pause seconds more: with TERM, a SIGTERM to the script alone; with INT, a
# Ctrl-C.
stop_while_starting() {
  local signal=$1 program=$2 pause=$3 log=$WARDEX_RUN_ROOT/log/$2.log out i seen name
  local before=0 at="$2 (+${3}s, SIG$1)"
  [[ -e $log ]] && before=$(grep -c "=== run: $program started" "$log")
  local -A starts_before
  for name in "${suite_names[@]}"; do
    starts_before[$name]=$(starts_of "$name")
  done
  out=$WARDEX_RUN_ROOT/run.$program.$pause.$signal.out
  if [[ $signal == INT ]]; then
    # A job of its own (set -m), for it would ignore SIGINT as a background
    # command of a script, and a process group of its own to send it to.
    set -m
    bash "$run" "$BUILD_DIR" >"$out" 2>&1 </dev/null &
    suite=$!
    set +m
  else
    setsid bash "$run" "$BUILD_DIR" >"$out" 2>&1 </dev/null &
    suite=$!
  fi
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
  if [[ $signal == INT ]]; then
    kill -INT -- "-$suite"
  else
    kill -TERM "$suite"
  fi
  wait_end "$suite"
  if kill -0 "$suite" 2>/dev/null; then
    fail "the run script did not end after a stop at the start of $at"
    kill -KILL -- "-$suite"
  fi
  [[ $ended_status == 0 ]] || fail "a stop at the start of $at ended the run script with status $ended_status"
  grep -a "did not stop" "$out" && fail "a program had to be killed at the start of $at"
  grep -a "stopped with status" "$out" && fail "a program did not stop cleanly at the start of $at"
  # The shell's own complaints name the script; the script's lines do not.
  grep -aE "run(_suite)?\.sh: |refused the settings" "$out" && fail "a stop at the start of $at was taken for a failure"
  for name in "${suite_names[@]}"; do
    (($(starts_of "$name") > starts_before[$name])) || continue
    grep -qx "run: $name stopped" "$out" || fail "no stop line for $name after a stop at the start of $at"
  done
  left=$(left_on_root)
  [[ -z $left ]] || fail "left running after a stop at the start of $at: $left"
  for p in $(left_on_root | cut -d' ' -f1); do kill -KILL "$p"; done
  suite=""
}

for pause in 0 0.02; do
  for program in courierd talmord probeagent wardex webhost; do
    stop_while_starting TERM "$program" "$pause"
  done
done
for pause in 0 0.002 0.005 0.01 0.02 0.04 0.07 0.1 0.15 0.25; do
  stop_while_starting INT talmord "$pause"
done
# The later starts, and wardex's enable after webhost's.
for program in probeagent wardex webhost; do
  for pause in 0.05 0.3; do
    stop_while_starting INT "$program" "$pause"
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
