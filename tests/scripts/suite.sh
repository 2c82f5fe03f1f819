# The suite as `make run` starts it, for the script tests: sourced, it makes a
# platform root of its own and offers start_suite, wait_end, suite_programs
# and fail; stop_suite (run on exit) kills what is left and removes the root.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
suite_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run=$suite_dir/../../scripts/run.sh
ztc=$BUILD_DIR/tools/ztc/ztc
export WARDEX_RUN_ROOT
mkdir -p "$TMP_DIR" && WARDEX_RUN_ROOT=$(mktemp -d "$TMP_DIR/run-script.XXXXXX") || {
  echo "cannot make a platform root below $TMP_DIR" >&2
  exit 1
}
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

stop_suite() {
  if [[ -n ${suite:-} ]]; then
    for name in wardex probeagent talmord courierd; do
      kill -KILL $(suite_programs "$name") 2>/dev/null
    done
    kill -KILL "$suite" 2>/dev/null
  fi
  rm -rf "$WARDEX_RUN_ROOT"
}
trap stop_suite EXIT
