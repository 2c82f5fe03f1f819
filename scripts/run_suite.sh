#!/usr/bin/env bash
# The start, the watch and the stop of `make run`'s suite (scripts/run.sh,
# which takes the signals, runs this as its child): the programs start in
# order on a platform root of their own, and run until this script is told to
# stop (its stop file appears), until the shutdown command to [103] ends
# wardex (status 0), or until a program ends by itself; then they all stop:
# wardex first, then the others, the last started first. Logs in var/log are
# appended to, so a crash's log survives the next run. Each program writes its
# log file itself; what this script shows is read back from those files, so
# the logs and the stop never depend on where this script's output goes (a
# pipe to a pager or `tee` that has gone away included).
#   usage: scripts/run_suite.sh BUILD_DIR STOP_FILE
#   WARDEX_RUN_ROOT: another platform root than ./var (the tests use one)
set -uo pipefail
# This script takes no signal: Ctrl-C (which the terminal sends to us too),
# SIGTERM and a closed terminal are run.sh's, which answers them by making
# the stop file. bash may run a trap while it parses a command, and then
# fails the trap with parse errors; ignored, a signal runs nothing here, and
# the stop is one more step of this script, at the point it has reached.
trap '' INT TERM HUP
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

build=${1:?usage: scripts/run_suite.sh BUILD_DIR STOP_FILE}
stop_file=${2:?usage: scripts/run_suite.sh BUILD_DIR STOP_FILE}
# Whether we were told to stop; every waiting loop asks at each round, and
# then ends this script with status 0 (the EXIT trap stops what was started).
stop_asked() { [[ -e $stop_file ]]; }
stop_if_asked() { stop_asked && exit 0; return 0; }

pids=()
names=()
followers=()  # the tail processes that show the logs on our output

# Starts a command in the background with SIGTERM and SIGHUP as they were
# before we ignored them (SIGINT stays ignored, as for any background
# command of a script), so that the stop can end it.
start_stoppable() { (trap - TERM HUP && exec "$@") & }

# Stops the program at index i: SIGTERM, 5 s to end, then SIGKILL. The
# signal goes again each second, for a program that lost the first one
# (one that comes before its handler is set up may be).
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
  # SIGTERM itself, 130 SIGINT taken before the program had its handler
  # (the programs end on either): a stop.
  if [[ -z $killed && $status -ne 0 && $status -ne 143 && $status -ne 130 ]]; then
    say -e "run: ${names[$i]} stopped with status $status"
  else
    say "run: ${names[$i]} stopped"
  fi
}

# wardex first, so that it flushes its store while the bus is up; then the
# others, the last started first; the log followers last, so that they show
# the programs' last lines.
stop_all() {
  local i pid
  for ((i = 0; i < ${#names[@]}; i++)); do
    [[ ${names[$i]:-} == wardex ]] && stop_one "$i"
  done
  for ((i = ${#names[@]} - 1; i >= 0; i--)); do
    stop_one "$i"
  done
  pids=()
  sleep 0.2
  for pid in "${followers[@]}" $(jobs -p); do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  followers=()
}
trap stop_all EXIT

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

# Whether TEXT is in log from line `from` on.
log_shows() { tail -n "+$2" "$1" 2>/dev/null | grep -qF -- "$3"; }

# Waits until a program is ready (see programs above), 10 s at most; a log
# is read from line `from` on, what this run wrote.
wait_ready() {
  local name=$1 ready=$2 log=$3 pid=$4 from=$5 tries
  for ((tries = 0; tries < 100; tries++)); do
    stop_if_asked
    case $ready in
      log:*) log_shows "$log" "$from" "${ready#log:}" && return 0 ;;
      served:*) "$ztc" call "${ready#served:}" --cmd 0xfe0000 --timeout 1 >/dev/null 2>&1 && return 0 ;;
      *) return 0 ;;
    esac
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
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
  # reaches only the scripts, which then stop them in order.
  names[$i]=$name
  start_stoppable setsid "${argv[@]}" >>"$log" 2>&1 </dev/null
  pids[$i]=$!
  if [[ $follow == follow ]]; then
    start_stoppable tail -n "+$from" -F "$log" 2>/dev/null </dev/null
    followers+=("$!")
  fi
  wait_ready "$name" "$ready" "$log" "${pids[$i]}" "$from"
}

for ((i = 0; i < ${#programs[@]}; i++)); do
  stop_if_asked
  start_program "$i" follow || exit 1
done
stop_if_asked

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
  stop_if_asked
  wardex_running && up=yes && break
  sleep 0.1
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

# Runs until told to stop, or until a program ends by itself: then the rest
# is stopped too, except the broker, which is started again as the router's
# init would (the others connect to it again by themselves; after 5 restarts
# the suite stops). wardex ending with 0 is the shutdown command: a clean
# end. A watcher of the stop file ends when it appears, and so ends the wait
# for whichever process ends first.
start_stoppable bash -c 'until [[ -e $1 ]]; do sleep 0.1; done' stop-watch "$stop_file"
stop_watch=$!
broker_restarts=0
while true; do
  stop_if_asked
  running=("$stop_watch")
  for pid in "${pids[@]}"; do
    [[ -n $pid ]] && running+=("$pid")
  done
  ended=""
  wait -n -p ended "${running[@]}"
  status=$?
  [[ $ended == "$stop_watch" ]] && exit 0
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
