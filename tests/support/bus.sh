# Shell helpers for black-box scripts that drive the bus: a platform root of
# the script's own, programs started in the background with their logs in that
# root, waiting until a number is served, and stopping everything at the end.
#
#   . tests/support/bus.sh
#   bus_root_new mytest "$TMPDIR"           # exports ZT_ROOT
#   bus_start courierd "$COURIERD"
#   bus_wait_broker
#   bus_start talmord "$TALMORD"; bus_wait_served 2
#
# ztc is found as $ZTC, else $ZTC_BIN, else on PATH. Sourcing sets an EXIT trap
# that stops every started program (bus_stop_all); a script that needs a trap
# of its own should call bus_stop_all from it.

BUS_PIDS=()
BUS_NAMES=()
BUS_WAIT_SECONDS=${BUS_WAIT_SECONDS:-10}

# bus_root_new NAME [DIR]: a fresh, empty root DIR/NAME.PID (DIR: $BUS_TMP_DIR,
# else $TMPDIR, else /tmp), exported as ZT_ROOT.
bus_root_new() {
  local name=$1 dir=${2:-${BUS_TMP_DIR:-${TMPDIR:-/tmp}}}
  if [[ -z $name ]]; then
    echo "bus_root_new: NAME missing" >&2
    return 2
  fi
  ZT_ROOT="$dir/$name.$$"
  # The broker's socket lives in the root, and a Unix socket path has at most 107 bytes.
  if (( ${#ZT_ROOT} + 17 > 107 )); then
    echo "bus_root_new: $ZT_ROOT is too long for a socket path below it" >&2
    return 2
  fi
  rm -rf "$ZT_ROOT" && mkdir -p "$ZT_ROOT/log" || return 1
  export ZT_ROOT
}

# bus_start NAME CMD...: runs CMD in the background, stdout and stderr in
# $ZT_ROOT/log/NAME.log; its pid is remembered for bus_stop_all.
bus_start() {
  local name=$1
  shift
  if [[ -z ${ZT_ROOT:-} ]]; then
    echo "bus_start: no ZT_ROOT (call bus_root_new first)" >&2
    return 2
  fi
  mkdir -p "$ZT_ROOT/log"
  "$@" >"$ZT_ROOT/log/$name.log" 2>&1 </dev/null &
  BUS_PIDS+=("$!")
  BUS_NAMES+=("$name")
}

# The pid of the program started as NAME.
bus_pid() {
  local i
  for i in "${!BUS_NAMES[@]}"; do
    if [[ ${BUS_NAMES[$i]} == "$1" ]]; then
      echo "${BUS_PIDS[$i]}"
      return 0
    fi
  done
  return 1
}

_bus_ztc() {
  local ztc=${ZTC:-${ZTC_BIN:-}}
  [[ -n $ztc ]] || ztc=$(command -v ztc) || {
    echo "bus.sh: ztc not found (set ZTC)" >&2
    return 2
  }
  "$ztc" "$@"
}

# Prints every log of the root to stderr.
bus_print_logs() {
  local log
  for log in "$ZT_ROOT"/log/*.log; do
    [[ -e $log ]] || continue
    echo "----- $log -----" >&2
    cat "$log" >&2
  done
  echo "----- end of logs -----" >&2
}

# bus_wait_served N: waits until a keep-alive to N is answered without error
# ($BUS_WAIT_SECONDS, default 10); else prints the logs and fails.
bus_wait_served() {
  local number=$1 deadline=$((SECONDS + BUS_WAIT_SECONDS))
  until _bus_ztc call "$number" --cmd 0xfe0000 --timeout 2 >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "bus_wait_served: nobody serves $number after ${BUS_WAIT_SECONDS} s" >&2
      bus_print_logs
      return 1
    fi
    sleep 0.1
  done
}

# bus_wait_broker: waits until the broker itself answers.
bus_wait_broker() {
  bus_wait_served 0
}

# Stops every started program, the last started first: SIGTERM, then SIGKILL
# for one still there after 5 s.
bus_stop_all() {
  local i pid tries
  for ((i = ${#BUS_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${BUS_PIDS[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for ((tries = 0; tries < 50; tries++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "bus_stop_all: ${BUS_NAMES[$i]} ($pid) ignored SIGTERM, killing it" >&2
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null || true
  done
  BUS_PIDS=()
  BUS_NAMES=()
}

trap bus_stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
