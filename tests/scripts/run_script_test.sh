#!/usr/bin/env bash
# `make run` as a user meets it: the suite comes up, a second run leaves the
# running suite and its logs alone, a broker that dies is started again and
# the server connects to it, the syslog listener receives on loopback
# only, the shutdown command ends it with status
# 0, and the logs of earlier runs (one ended by kill -9 among them) are kept.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/suite.sh"

start_suite 1 || exit 1
bash "$run" "$BUILD_DIR" >"$WARDEX_RUN_ROOT/second.out" 2>&1
second=$?
[[ $second == 1 ]] || fail "a second run while one runs ended with $second"
grep -q "already running" "$WARDEX_RUN_ROOT/second.out" || fail "a second run did not say why: $(cat "$WARDEX_RUN_ROOT/second.out")"
sleep 0.5
"$ztc" call 103,100 --cmd 0xfe000d >/dev/null || fail "the running suite stopped answering"
for name in courierd talmord probeagent wardex; do
  [[ $(grep -c "=== run: $name started" "$WARDEX_RUN_ROOT/log/$name.log") == 1 ]] || fail "$name.log was touched by the second run"
done

# The syslog listener, on as the stored settings have it, receives on
# loopback only: moved to a free high port as the walk-through does, it is
# bound to 127.0.0.1 there, never to every address.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
config=$("$ztc" call 103,3 --cmd 0xfe0004 | grep -o '"0xfe0001": {"u32": [0-9]*}' | head -n 1 | sed 's/.*"u32": \([0-9]*\)}/\1/')
"$ztc" call 103,3 --cmd 0xfe0003 '{"0xfe0001": {"u32": '"$config"'}, "0x100fb2": {"bool": true}, "0x100fb3": {"u32": '"$port"'}}' >/dev/null ||
  fail "the configuration (id ${config:-none}) refused the syslog port"
hex=$(printf '%04X' "$port")
bound=""
for ((tries = 0; tries < 50; tries++)); do
  bound=$(awk -v port=":$hex" 'NR > 1 && substr($2, length($2) - 4) == port { print $2 }' /proc/net/udp | head -n 1)
  [[ -n $bound ]] && break
  sleep 0.1
done
[[ $bound == "0100007F:$hex" ]] || fail "make run's syslog listener on port $port is bound to ${bound:-nothing}, not 127.0.0.1"

"$ztc" call 103 --cmd 0xfe000c >/dev/null
wait_end "$suite"
[[ $ended_status == 0 ]] || fail "the shutdown command ended make run with status $ended_status"

start_suite 2 || exit 1
kill -KILL $(suite_programs wardex) || fail "no wardex to kill"
wait_end "$suite"
[[ $ended_status != 0 ]] || fail "a killed wardex ended make run with status 0"
start_suite 3 || exit 1
for name in courierd talmord probeagent wardex; do
  runs=$(grep -c "=== run: $name started" "$WARDEX_RUN_ROOT/log/$name.log")
  [[ $runs == 3 ]] || fail "$name.log holds $runs runs, not 3"
done
# The broker dies: make run starts it again, as the router's init would, and
# the others connect to it by themselves; wardex stays the same process.
server=$(suite_programs wardex)
kill -KILL $(suite_programs courierd) || fail "no courierd to kill"
answered=""
for ((i = 0; i < 300; i++)); do
  "$ztc" call 103,100 --cmd 0xfe000d --timeout 1 >/dev/null 2>&1 && answered=yes && break
  sleep 0.1
done
[[ -n $answered ]] || fail "wardex did not answer through a new broker: $(tail -n 5 "$out")"
grep -q "courierd ended (status 137); starting it again" "$out" || fail "make run did not say it started the broker again"
[[ $(suite_programs wardex) == "$server" ]] || fail "wardex was started again instead of connecting to the new broker"
kill -TERM "$suite"  # as Ctrl-C: a background job here ignores SIGINT
wait_end "$suite"
[[ $ended_status == 0 ]] || fail "SIGTERM (as Ctrl-C) ended make run with status $ended_status"

((failures == 0)) && echo "run script: all checks passed"
exit $((failures > 0))
