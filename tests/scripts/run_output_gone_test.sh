#!/usr/bin/env bash
# `make run | tee run.log` and Ctrl-C, as a user does it: the reader of make
# run's output goes away (tee dies with the terminal, or a pager is closed)
# while the suite runs, then SIGINT. Everything must still stop, wardex first
# and the broker last, each program's log must hold its lines up to its end,
# and a second run must start.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/suite.sh"
# With job control on, a background job keeps SIGINT as a terminal's
# foreground job has it (otherwise bash starts it with SIGINT ignored).
set -m

names=(courierd talmord probeagent wardex webhost)
reader_fifo=$WARDEX_RUN_ROOT/output.fifo
mkfifo "$reader_fifo"
# The reader takes the first line and exits, closing the pipe.
head -n 1 <"$reader_fifo" >/dev/null &
reader=$!
bash "$run" "$BUILD_DIR" >"$reader_fifo" 2>&1 </dev/null &
suite=$!

running=""
for ((i = 0; i < 600; i++)); do
  state=$("$ztc" call 103,100 --cmd 0xfe000d --timeout 1 2>/dev/null)
  [[ $state == *'"0x3": {"str": "running"}'* ]] && running=yes && break
  kill -0 "$suite" 2>/dev/null || break
  sleep 0.1
done
[[ -n $running ]] || { fail "the suite did not come up"; exit 1; }
wait "$reader"
declare -A program_pid
for name in "${names[@]}"; do
  program_pid[$name]=$(suite_programs "$name")
  [[ -n ${program_pid[$name]} ]] || fail "$name is not running"
done
# Lines written after the reader went away must reach the log: wardex logs
# the device added.
sleep 1
marker="marker-$$"
"$ztc" call 103,15 --cmd 0xfe0005 "{\"0xfe0010\": {\"str\": \"$marker\"}}" >/dev/null || fail "adding a device failed"
sleep 0.5

kill -INT "$suite"
wait_end "$suite"
[[ $ended_status == 0 ]] || fail "Ctrl-C ended make run with status $ended_status"
for name in "${names[@]}"; do
  pid=${program_pid[$name]}
  [[ -z $pid ]] && continue
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name ($pid) still runs after Ctrl-C"
    kill -KILL "$pid"
  fi
done
grep -q "$marker" "$WARDEX_RUN_ROOT/log/wardex.log" ||
  fail "wardex.log lost the lines written after the output's reader went away"

# Each program's log ends with its stop, in the stop order: wardex, then
# webhost, probeagent (its leaving the bus, in the broker's log), talmord,
# and the broker last.
log=$WARDEX_RUN_ROOT/log
time_of() { grep -m 1 -- "$2" "$log/$1.log" | cut -c1-23 | tr -d -- '-T:.'; }
previous=0
for step in "wardex|Wardex going to stop" "webhost|webhost: stopped" \
  "courierd|connection 104 (user root) disconnected" "talmord|talmord: stopped"; do
  IFS='|' read -r name text <<<"$step"
  at=$(time_of "$name" "$text")
  if [[ ! $at =~ ^[0-9]+$ ]]; then
    fail "$name.log does not show \"$text\": $(tail -n 2 "$log/$name.log")"
    continue
  fi
  ((at >= previous)) || fail "\"$text\" came before the stop of the program ahead of it"
  previous=$at
done

set +m
start_suite 2 || exit 1
"$ztc" call 103 --cmd 0xfe000c >/dev/null
wait_end "$suite"
[[ $ended_status == 0 ]] || fail "the second run ended with status $ended_status"

((failures == 0)) && echo "run script with its output gone: all checks passed"
exit $((failures > 0))
