#!/usr/bin/env bash
# `make run`: starts the programs of the suite on a platform root of its own
# (./var under the checkout) and keeps them running until Ctrl-C, which stops
# them all: wardex first, then the others, the last started first. The
# shutdown command to [103] ends it too, with status 0. Logs in var/log are
# appended to, so a crash's log survives the next run. Each program writes its
# log file itself; what this script shows is read back from those files, so
# the logs and the stop never depend on where this script's output goes (a
# pipe to a pager or `tee` that has gone away included).
#   usage: scripts/run.sh BUILD_DIR
#   WARDEX_RUN_ROOT: another platform root than ./var (the tests use one)
set -uo pipefail
# A reader of our output that has gone away must not end us halfway through
# stopping the suite: writes to it fail quietly instead (see say).
trap '' PIPE

# A status line on standard output (or, with -e, standard error); a failed
# write is ignored.
say() {
  if [[ ${1:-} == -e ]]; then
    shift
    printf '%s\n' "$*" >&2 2>/dev/null
  else
    printf '%s\n' "$*" 2>/dev/null
  fi
  return 0
}

pids=()
names=()
followers=()  # the tail processes that show the logs on our output
# The index of the program being started, and the last background process
# before it: a signal may stop us between its start and the line that lists
# it in pids, and the program must be stopped all the same.
launching=""
before_launch=""

# Stops the program at index i: SIGTERM, 5 s to end, then SIGKILL. The
# signal goes again each second: one that comes between the start of the
# process and its exec of the program is taken by the shell that forked it,
# and lost.
stop_one() {
  local i=$1 pid=${pids[$1]:-} tries
  [[ -n $pid ]] || return 0
  pids[$i]=""
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((tries = 1; tries <= 50; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    ((tries % 10 == 0)) && kill -TERM "$pid" 2>/dev/null
    sleep 0.1
  done
  local killed=""
  if kill -0 "$pid" 2>/dev/null; then
    say -e "run: ${names[$i]} did not stop, killing it"
    kill -KILL "$pid" 2>/dev/null
    killed=1
  fi
  wait "$pid" 2>/dev/null
  local status=$?
  # Every program ends with 0 on SIGTERM: anything else (a crash on the
  # way out is 128 + its signal) must not read as a clean stop. 143 is the
  # SIGTERM itself, 130 the terminal's Ctrl-C (sent to every program of the
  # group), taken before the program had its handler: a stop.
  if [[ -z $killed && $status -ne 0 && $status -ne 143 && $status -ne 130 ]]; then
    say -e "run: ${names[$i]} stopped with status $status"
  else
    say "run: ${names[$i]} stopped"
  fi
}

# wardex first, so that it flushes its store while the bus is up; then the
# others, the last started first.
stop_all() {
  local i pid
  trap '' INT TERM
  if [[ -n $launching && -z ${pids[$launching]:-} && ${!:-} != "$before_launch" ]]; then
    pids[$launching]=$!
  fi
  launching=""
  for ((i = 0; i < ${#names[@]}; i++)); do
    [[ ${names[$i]:-} == wardex ]] && stop_one "$i"
  done
  for ((i = ${#names[@]} - 1; i >= 0; i--)); do
    stop_one "$i"
  done
  pids=()
  # The log followers last, so they show the programs' last lines; a
  # follower started just before the signal is not listed yet, and every
  # background process left now is one (or the command of a waiting loop
  # the signal came in, see waited).
  sleep 0.2
  local left
  left=$(jobs -p)
  for pid in "${followers[@]}" $left; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  followers=()
}
# From here on a stop by Ctrl-C or SIGTERM stops what was started and ends
# with status 0, whatever step it comes in. No command substitution below
# stands inside another expansion (a quoted string, an arithmetic one): bash
# may run this trap while it parses such a one, and then fails the trap and
# the rest of the command with parse errors, so that the signal is lost and
# the start goes on half done.
trap 'stop_all; exit 0' INT TERM
trap stop_all EXIT

build=${1:?usage: scripts/run.sh BUILD_DIR}
here=$(dirname "$0")
cd "$here/.."
build=$(cd "$build" && pwd) || exit 2

export ZT_ROOT=${WARDEX_RUN_ROOT:-$PWD/var}
ztc=$build/tools/ztc/ztc
# A suite already running on this root keeps its bus and its logs.
if "$ztc" call 0 --cmd 0xfe0000 --timeout 1 >/dev/null 2>&1; then
  say -e "run: a suite is already running on $ZT_ROOT; stop it first (Ctrl-C where it runs)"
  exit 1
fi
mkdir -p "$ZT_ROOT/log" "$ZT_ROOT/flash/user"
# The package's own files, which every data directory links to.
bash scripts/install_files.sh "$ZT_ROOT"
bash platform/webhost/run_files.sh "$ZT_ROOT" "$build"

# What to run, in start order: "name|ready when|command line below the build
# folder". A program is started once the one before it is ready: "log:TEXT"
# waits for TEXT in its output, "served:N" until N answers a keep-alive.
# wardex's syslog listener (on in its stored settings, as on the router)
# receives on loopback only: a workstation's suite opens no port to the
# network; README.md says how to receive from other hosts.
programs=(
  "courierd|log:listening on|platform/courierd/courierd"
  "talmord|served:24,2|platform/talmord/talmord"
  "probeagent|served:104|probeagent/probeagent"
  "wardex|served:103,100|server/wardex --syslog-address 127.0.0.1"
  "webhost|log:listening on|platform/webhost/webhost --config $ZT_ROOT/etc/webhost/mounts"
)

# Runs a command of a waiting loop in the background and waits for it, so
# that a Ctrl-C interrupts the wait and stops us at once. In the foreground,
# a command that ends just as the Ctrl-C comes makes bash take the signal
# for one the command handled, and go on as if none had come.
waited() {
  "$@" &
  wait "$!"
}

# Whether TEXT is in log from line `from` on.
log_shows() { tail -n "+$2" "$1" 2>/dev/null | grep -qF -- "$3"; }

# Waits until a program is ready (see programs above), 10 s at most; a log
# is read from line `from` on, what this run wrote.
wait_ready() {
  local name=$1 ready=$2 log=$3 pid=$4 from=$5 tries
  for ((tries = 0; tries < 100; tries++)); do
    case $ready in
      log:*) waited log_shows "$log" "$from" "${ready#log:}" && return 0 ;;
      served:*) waited "$ztc" call "${ready#served:}" --cmd 0xfe0000 --timeout 1 >/dev/null 2>&1 && return 0 ;;
      *) return 0 ;;
    esac
    kill -0 "$pid" 2>/dev/null || break
    waited sleep 0.1
  done
  say -e "run: $name did not come up; its log ($log):"
  tail -n "+$from" "$log" >&2 2>/dev/null
  return 1
}

# Starts programs[i] as pids[i] and waits until it is ready; with "follow",
# its log is shown on our output from here on.
start_program() {
  local i=$1 follow=${2:-} name ready command log from argv
  IFS='|' read -r name ready command <<<"${programs[$i]}"
  read -r -a argv <<<"$command"
  argv[0]=$build/${argv[0]}
  if [[ ! -x ${argv[0]} ]]; then
    say -e "run: ${argv[0]} is not built"
    return 1
  fi
  log=$ZT_ROOT/log/$name.log
  # In the programs' own line form: UTC time with milliseconds, then the level.
  date -u "+%Y-%m-%dT%H:%M:%S.%3NZ INFO  === run: $name started" >>"$log"
  from=$(wc -l <"$log")
  from=$((from + 1))
  # The program writes its log itself (and keeps it within its bound,
  # WARDEX_LOG_MAX_BYTES); a follower shows it on our output and may go away
  # with it. Each program runs in a session of its own, so that Ctrl-C
  # reaches only this script, which then stops them in order.
  names[$i]=$name
  before_launch=${!:-}
  launching=$i
  setsid "${argv[@]}" >>"$log" 2>&1 </dev/null &
  pids[$i]=$!
  launching=""
  if [[ $follow == follow ]]; then
    tail -n "+$from" -F "$log" 2>/dev/null </dev/null &
    followers+=("$!")
  fi
  wait_ready "$name" "$ready" "$log" "${pids[$i]}" "$from"
}

for ((i = 0; i < ${#programs[@]}; i++)); do
  start_program "$i" follow || exit 1
done

# Enables the server with its data directory below the user-files area
# ($ZT_ROOT/flash/user/wardex) and waits until it reports "running".
"$ztc" call 103,100 --cmd 0xfe000e '{"1": {"bool": true}, "2": {"str": "wardex"}}' >/dev/null || {
  say -e "run: wardex refused the settings"
  exit 1
}
# The server's state, as "0x3": {"str": "running"}.
wardex_state() { "$ztc" call 103,100 --cmd 0xfe000d --timeout 2 2>/dev/null | grep -o '"0x3": {"str": "[^"]*"}'; }
wardex_running() { wardex_state | grep -qF '"running"'; }
up=""
for ((tries = 0; tries < 300; tries++)); do
  waited wardex_running && up=yes && break
  waited sleep 0.1
done
if [[ -z $up ]]; then
  state=$(wardex_state)
  say -e "run: wardex did not reach \"running\" (last state: ${state:-none})"
  exit 1
fi

web=$(grep -o 'http://[^ ]*/' "$ZT_ROOT/log/webhost.log" | tail -n 1)
{ cat <<INFO

Wardex is running on the platform root $ZT_ROOT (logs in $ZT_ROOT/log),
data directory $ZT_ROOT/flash/user/wardex. Talk to it with ztc, for example:
  export ZT_ROOT=$ZT_ROOT
  $ztc call 103,100 --cmd 0xfe000d                                  # settings and state
  $ztc call 103,13 --cmd 0xfe0004 '{"0xfe000c": {"u32": 7}}'       # the probes (0xfe000c: which fields, 7 all)
  $ztc call 103,15 --cmd 0xfe0004                                  # the devices
  $ztc call 103,4 --cmd 0xfe0004                                   # the tools
  $ztc listen 103,15                                               # device changes as they happen
The kid-control page: ${web}kid-control (its answers in $ZT_ROOT/etc/talmord/kid-control).
The web toolkit demo: ${web}ovkdemo (its pages need the toolkit's browser
scripts, which are not part of this project: without them a browser shows an
empty page; the exchange itself answers, see README.md).
talmord and probeagent probe loopback only; to monitor other networks start
them with --allow (for example --allow 127.0.0.0/8,192.0.2.0/24). The syslog
listener receives on 127.0.0.1 only (wardex --syslog-address; see README.md).
Ctrl-C stops everything (wardex first), as does the shutdown command:
  $ztc call 103 --cmd 0xfe000c
The field ids of every type: $build/tools/schema_dump/schema_dump TYPE

INFO
} 2>/dev/null

# Runs until Ctrl-C, or until a program ends by itself: then the rest is
# stopped too, except the broker, which is started again as the router's init
# would (the others connect to it again by themselves; after 5 restarts the
# suite stops). wardex ending with 0 is the shutdown command: a clean end.
broker_restarts=0
while true; do
  running=()
  for pid in "${pids[@]}"; do
    [[ -n $pid ]] && running+=("$pid")
  done
  ended=""
  wait -n -p ended "${running[@]}"
  status=$?
  name=""
  for ((i = 0; i < ${#pids[@]}; i++)); do
    if [[ ${pids[$i]} == "$ended" ]]; then
      name=${names[$i]}
      pids[$i]=""
      break
    fi
  done
  if [[ $name == courierd && $broker_restarts -lt 5 ]]; then
    broker_restarts=$((broker_restarts + 1))
    say -e "run: courierd ended (status $status); starting it again, the others connect to it by themselves"
    start_program "$i" || exit 1
    continue
  fi
  if [[ $name == wardex && $status == 0 ]]; then
    say "run: wardex was shut down; stopping the rest"
    exit 0
  fi
  say -e "run: ${name:-a program} ended (status $status); stopping the rest"
  exit 1
done
