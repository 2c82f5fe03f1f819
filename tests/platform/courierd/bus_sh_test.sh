#!/usr/bin/env bash
# Black-box check of tests/support/bus.sh, and of courierd as ztc meets it:
# a root of its own, the broker and a served program started, a call through
# ztc, an unserved number, a failed wait that shows the logs, and the stop.
# Run by ctest with COURIERD, SERVED_PEER, ZTC and BUS_TMP_DIR set.
set -euo pipefail
. "$(dirname "$0")/../../support/bus.sh"

fail() {
  echo "FAIL: $*" >&2
  bus_print_logs
  exit 1
}

bus_root_new courierd_bus_sh
[[ -d $ZT_ROOT && -z $(ls -A "$ZT_ROOT/log") ]] || fail "root $ZT_ROOT is not fresh"

bus_start courierd "$COURIERD"
bus_wait_broker
bus_start peer "$SERVED_PEER" 150
bus_wait_served 150

reply=$("$ZTC" call 150,3 --cmd 0xfe0002 '{"0xfe0010": {"str": "hi"}}') || fail "call to 150 failed"
[[ $reply == *'"0xfe0010": {"str": "hi"}'* ]] || fail "echo missing in $reply"
[[ $reply == *'"0xff0002": {"u32[]": [150]}'* ]] || fail "sender path missing in $reply"

status=0
reply=$("$ZTC" call 151,4 --cmd 0xfe0002) || status=$?
((status == 1)) || fail "call to an unserved path ended with $status"
[[ $reply == *"no handler for path 151,4"* ]] || fail "no-handler text missing in $reply"

status=0
errors=$(BUS_WAIT_SECONDS=1 bus_wait_served 152 2>&1) || status=$?
((status != 0)) || fail "waiting for an unserved number succeeded"
[[ $errors == *"served_peer: connection 150"* ]] || fail "the logs were not shown: $errors"

broker=$(bus_pid courierd)
bus_stop_all
! kill -0 "$broker" 2>/dev/null || fail "courierd still runs after bus_stop_all"
[[ ! -e $ZT_ROOT/run/courier.sock ]] || fail "socket left behind"
rm -rf "$ZT_ROOT"
echo "bus.sh: ok"
