#!/usr/bin/env bash
# `make run` with webhost replaced by a stand-in, each made to reach a moment
# the real programs reach only by chance:
# - lost: the stand-in takes the first SIGTERM and lives on, as a program
#   does whose signal came before it had its handler, and ends on the next:
#   the script must send it again and see the program stop by itself, not
#   kill it.
# - sigint: the stand-in ends with status 130 on SIGTERM, as a program ended
#   by SIGINT before it had its handler does: a stop, not a failure.
# - ctrl-c: the stand-in sends Ctrl-C (SIGINT to the run script's process
#   group) as soon as it starts, before it is ready: the program started just
#   before the signal must be stopped with the others.
# Each time the script must end with status 0, say "run: webhost stopped"
# and leave nothing running.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/suite.sh"

# A build tree of the real programs, but for the stand-in webhost.
build=$WARDEX_RUN_ROOT/build
mkdir -p "$build/platform/webhost"
for path in tools server probeagent kidcontrol examples platform/courierd platform/talmord; do
  ln -s "$BUILD_DIR/$path" "$build/$path"
done
stand_in=$build/platform/webhost/webhost

# The stand-ins, each a bash script's body after "#!/usr/bin/env bash".
declare -A stand_ins
stand_ins[lost]='trap '\''trap "exit 0" TERM; echo "first SIGTERM lost"'\'' TERM
echo "listening on http://127.0.0.1:0/ (a stand-in)"
while :; do sleep 0.1; done'
stand_ins[sigint]='trap '\''echo "SIGTERM taken"; exit 130'\'' TERM
echo "listening on http://127.0.0.1:0/ (a stand-in)"
while :; do sleep 0.1; done'
stand_ins[ctrl-c]='trap '\''echo "SIGTERM taken"; exit 0'\'' TERM
group=$(ps -o pgid= -p "$PPID" | tr -d " ")
kill -INT -- "-$group"
echo "Ctrl-C sent"
while :; do sleep 0.1; done'

# What each stand-in's log must show after the stop.
declare -A stand_in_says=([lost]="first SIGTERM lost" [sigint]="SIGTERM taken" [ctrl-c]="SIGTERM taken")

# Processes on our root, the run script's and their children aside.
left_of_suite() {
  local p
  for p in $(pgrep -f "^$build/|^$BUILD_DIR/|$stand_in"); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "ZT_ROOT=$WARDEX_RUN_ROOT" && echo "$p"
  done
}

for case in lost sigint ctrl-c; do
  printf '#!/usr/bin/env bash\n%s\n' "${stand_ins[$case]}" >"$stand_in"
  chmod +x "$stand_in"
  out=$WARDEX_RUN_ROOT/run.$case.out
  # A job of its own (set -m), so that its process group is its own and
  # SIGINT is not ignored in it.
  set -m
  bash "$run" "$build" >"$out" 2>&1 </dev/null &
  suite=$!
  set +m
  if [[ $case != ctrl-c ]]; then
    up=""
    for ((i = 0; i < 600; i++)); do
      grep -q "Wardex is running" "$out" && up=yes && break
      kill -0 "$suite" 2>/dev/null || break
      sleep 0.1
    done
    [[ -n $up ]] || { fail "$case: the suite did not come up: $(cat "$out")"; continue; }
    kill -TERM "$suite"
  fi
  wait_end "$suite"
  if [[ $ended_status == running ]]; then
    fail "$case: the run script did not end"
    kill -KILL -- "-$suite"
  fi
  [[ $ended_status == 0 ]] || fail "$case: the run script ended with status $ended_status"
  grep -qF "${stand_in_says[$case]}" "$WARDEX_RUN_ROOT/log/webhost.log" ||
    fail "$case: the stand-in's log does not say \"${stand_in_says[$case]}\": $(tail -n 3 "$WARDEX_RUN_ROOT/log/webhost.log")"
  grep -a "did not stop" "$out" && fail "$case: a program had to be killed"
  grep -a "stopped with status" "$out" && fail "$case: a stop was taken for a failure"
  grep -qx "run: webhost stopped" "$out" || fail "$case: webhost did not stop by itself: $(tail -n 8 "$out")"
  left=$(left_of_suite)
  [[ -z $left ]] || fail "$case: left running: $left"
  for p in $left; do kill -KILL "$p"; done
  suite=""
done

((failures == 0)) || exit 1
echo "stand-ins stopped at the moments they reach: all clear"
