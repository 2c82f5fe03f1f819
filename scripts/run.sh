#!/usr/bin/env bash
# `make run`: starts the programs of the suite on a platform root of its own
# (./var under the checkout) and keeps them running until Ctrl-C, which stops
# them all (wardex first). The shutdown command to [103] ends it too, with
# status 0. The start, the watch and the stop are scripts/run_suite.sh's;
# this script only takes the signals: Ctrl-C, SIGTERM or a closed terminal,
# at any step of the start, makes the stop file that tells run_suite.sh to
# stop what it started, and we end with its status (0).
#   usage: scripts/run.sh BUILD_DIR
#   WARDEX_RUN_ROOT: another platform root than ./var (the tests use one)
#
# bash may run a trap while it parses a command (a command substitution in
# particular) and then fails the trap and the rest of that command with
# parse errors: the signal is lost. Here the trap is set inside a group that
# bash reads in full before it runs any of it, whose commands parse nothing
# more, and the trap itself only makes a file: a signal is taken while we
# wait for run_suite.sh, or between two simple commands of the group.
set -uo pipefail
trap '' PIPE

build=${1:?usage: scripts/run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
stop_dir=$(mktemp -d "${TMPDIR:-/tmp}/wardex-run.XXXXXX") || exit 2
{
  trap ': >"$stop_dir/stop" 2>/dev/null' INT TERM HUP
  bash "$here/run_suite.sh" "$build" "$stop_dir/stop" &
  suite=$!
  while kill -0 "$suite" 2>/dev/null; do
    wait "$suite"
  done
  # The status of the ended child, which bash keeps for a later wait.
  wait "$suite"
  status=$?
  rm -rf "$stop_dir"
  exit "$status"
}
