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
    grep -q "Wardex is running" "$out" 2>/dev/null && return 0
    kill -0 "$suite" 2>/dev/null || break
    sleep 0.1
  done
  echo "the suite did not come up:" >&2
  cat "$out" >&2
  return 1
}

# Waits up to 20 s for pid to end; its status in ended_status ("running"
# when it did not end: the caller says so, rather than waiting for good).
wait_end() {
  for ((i = 0; i < 200; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  ended_status=running
  kill -0 "$1" 2>/dev/null && return
  wait "$1"
  ended_status=$?
}

# The programs of the suite run.sh started (children of its run_suite.sh),
# never those of other tests that run from the same build tree.
suite_programs() {
  local child
  for child in $(pgrep -P "$suite"); do
    pgrep -P "$child" -x "$1"
  done
}

stop_suite() {
  if [[ -n ${suite:-} ]]; then
    for name in wardex probeagent talmord courierd; do
      kill -KILL $(suite_programs "$name") 2>/dev/null
    done
    # The whole group run.sh leads (start_suite made it a session of its
    # own), so that its log followers do not outlive it.
    kill -KILL -- "-$suite" 2>/dev/null
  fi
  [[ -n ${KEEP_ROOT:-} ]] || rm -rf "$WARDEX_RUN_ROOT"  # KEEP_ROOT=1 keeps it for a look
}
trap stop_suite EXIT

# The example lines of the pages from the fenced blocks opened with
# "```sh example" (blank lines and comment lines aside).
examples() { awk '/^```sh example$/ {on = 1; next} /^```/ {on = 0} on && NF && $1 !~ /^#/' "$@"; }

# Runs the lines of file $1 one after the other in one shell, as a reader
# pastes them into one terminal (a variable or function one sets serves the
# next), from the platform root, with ztc on the PATH. Nothing waits between
# two lines but what the lines themselves wait for, as for a reader: a
# backup that restarts the server must be waited for by its example. After
# the last line the server must run again with no job (30 s at most). Leaves
# in directory $2: out.N and err.N, each line's output, and status, "N
# STATUS" lines (and "end not running" when the server did not come back).
# Fails (fail) for each line that ended with an error or wrote to standard
# error.
run_examples() {
  local lines=$1 work=$2 n line status
  mkdir -p "$work" "$WARDEX_RUN_ROOT/bin"
  ln -sf "$ztc" "$WARDEX_RUN_ROOT/bin/ztc"
  : >"$work/status"
  {
    echo 'cd "$WARDEX_RUN_ROOT"'
    echo 'wait_running() {'
    echo '  local state i'
    echo '  for ((i = 0; i < 300; i++)); do'
    echo '    state=$(ztc call 103,100 --cmd 0xfe000d 2>/dev/null)'
    echo '    [[ $state == *"\"0x3\": {\"str\": \"running\"}"* && $state == *"\"0xfe000b\": {\"bool\": true}"* ]] && return 0'
    echo '    sleep 0.1'
    echo '  done'
    echo '  echo "$1 not running" >>"$work/status"'
    echo '}'
    n=0
    while IFS= read -r line; do
      n=$((n + 1))
      printf '{ %s\n} >"$work/out.%d" 2>"$work/err.%d" </dev/null; echo "%d $?" >>"$work/status"\n' \
        "$line" "$n" "$n" "$n"
    done <"$lines"
    echo 'wait_running end'
  } >"$work/script"
  PATH=$WARDEX_RUN_ROOT/bin:$PATH work=$work bash "$work/script" >"$work/script.out" 2>"$work/script.err"
  for ((n = 1; n <= $(wc -l <"$lines"); n++)); do
    line=$(sed -n "${n}p" "$lines")
    status=$(awk -v n="$n" '$1 == n && $2 != "not" {print $2}' "$work/status" | tail -n 1)
    if [[ $status != 0 || -s $work/err.$n ]]; then
      fail "example ended with status ${status:-none}: $line"
      sed 's/^/  out: /' "$work/out.$n" 2>/dev/null | head -n 5 >&2
      sed 's/^/  err: /' "$work/err.$n" 2>/dev/null >&2
    fi
  done
  grep -qx "end not running" "$work/status" && fail "the server did not run again after the last example"
  if [[ -s $work/script.err ]]; then
    fail "the examples' shell complained:"
    sed 's/^/  /' "$work/script.err" >&2
  fi
}
