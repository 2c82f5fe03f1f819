#!/usr/bin/env bash
# The example commands of the README and the reference page, run in the order
# a reader meets them against a suite as `make run` starts it: each must end
# with status 0 and write nothing to standard error, so the pages cannot drift
# from what the programs do. Examples are the lines of the fenced blocks
# opened with "```sh example" (blank lines and comment lines aside).
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/suite.sh"
top=$suite_dir/../..
pages=("$top/README.md" "$top/docs/reference.md")

# The pages write `ztc` as a reader has it: on the PATH.
mkdir -p "$WARDEX_RUN_ROOT/bin"
ln -s "$ztc" "$WARDEX_RUN_ROOT/bin/ztc"
export PATH=$WARDEX_RUN_ROOT/bin:$PATH

examples() { awk '/^```sh example$/ {on = 1; next} /^```/ {on = 0} on && NF && $1 !~ /^#/' "$@"; }

# Until the server runs again with no job (a backup example restarts it), at
# most 30 s.
wait_running() {
  local state
  for ((i = 0; i < 300; i++)); do
    state=$(ztc call 103,100 --cmd 0xfe000d 2>/dev/null)
    [[ $state == *'"0x3": {"str": "running"}'* && $state == *'"0xfe000b": {"bool": true}'* ]] && return 0
    sleep 0.1
  done
  fail "the server did not run again after: $1"
}

start_suite 1 || exit 1

# Every probe of a fresh store, one object per line.
probes=$(ztc call 103,13 --all) || fail "ztc call 103,13 --all ended with an error"
[[ $(grep -c '^{.*"0xfe0001": {"u32": [0-9]*}.*}$' <<<"$probes") == 27 ]] ||
  fail "ztc call 103,13 --all printed $(wc -l <<<"$probes") lines, not the 27 probes one per line"

count=0
err=$WARDEX_RUN_ROOT/example.err
while IFS= read -r line; do
  count=$((count + 1))
  out=$(bash -c "$line" 2>"$err" </dev/null)
  status=$?
  if [[ $status != 0 || -s $err ]]; then
    fail "example ended with status $status: $line"
    echo "  out: $out" >&2
    sed 's/^/  err: /' "$err" >&2
  fi
  wait_running "$line"
done < <(examples "${pages[@]}")
((count >= 10)) || fail "only $count examples found in ${pages[*]}"

((failures == 0)) && echo "examples: all $count ran"
exit $((failures > 0))
