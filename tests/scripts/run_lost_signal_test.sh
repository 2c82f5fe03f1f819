#!/usr/bin/env bash
# `make run` stopped while a program has lost its first SIGTERM, as one that
# comes between the fork of its process and the exec of the program is lost
# (taken by the shell that forked it). webhost is here a stand-in that takes
# the first SIGTERM and lives on, and ends on the next: the script must send
# it again and see the program stop by itself, not kill it.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/suite.sh"

# A build tree of the real programs, but for the stand-in webhost.
build=$WARDEX_RUN_ROOT/build
mkdir -p "$build/platform/webhost"
for path in tools server probeagent kidcontrol examples platform/courierd platform/talmord; do
  ln -s "$BUILD_DIR/$path" "$build/$path"
done
cat >"$build/platform/webhost/webhost" <<'STAND_IN'
#!/usr/bin/env bash
trap 'trap "exit 0" TERM; echo "first SIGTERM lost"' TERM
echo "listening on http://127.0.0.1:0/ (a stand-in)"
while :; do sleep 0.1; done
STAND_IN
chmod +x "$build/platform/webhost/webhost"

out=$WARDEX_RUN_ROOT/run.out
setsid bash "$run" "$build" >"$out" 2>&1 </dev/null &
suite=$!
up=""
for ((i = 0; i < 600; i++)); do
  grep -q "Wardex is running" "$out" && up=yes && break
  kill -0 "$suite" 2>/dev/null || break
  sleep 0.1
done
[[ -n $up ]] || { fail "the suite did not come up: $(cat "$out")"; exit 1; }
kill -TERM "$suite"
wait_end "$suite"
kill -0 "$suite" 2>/dev/null && fail "the run script did not end after SIGTERM"
grep -q "first SIGTERM lost" "$WARDEX_RUN_ROOT/log/webhost.log" || fail "the stand-in never had a SIGTERM"
grep -a "did not stop" "$out" && fail "a program that lost its first SIGTERM had to be killed"
grep -qx "run: webhost stopped" "$out" || fail "webhost did not stop by itself: $(tail -n 8 "$out")"
[[ $ended_status == 0 ]] || fail "SIGTERM ended the run script with status $ended_status"
suite=""

((failures == 0)) || exit 1
echo "a lost SIGTERM is sent again: all clear"
