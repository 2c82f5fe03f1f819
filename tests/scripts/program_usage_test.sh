#!/usr/bin/env bash
# Each program's --help prints its whole usage on standard output, every
# option on a line of its own, and ends with 0; an option it does not know is
# named on standard error ("unknown option X") with status 2.
#   env: BUILD_DIR (the build tree)
set -uo pipefail
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# program, then every option it takes
programs=(
  "platform/talmord/talmord --allow --store --arp --router --links-per-opener --help"
  "platform/webhost/webhost --config --listen --port --port-file --workers --max-body --max-queue --client-connections --request-time --debug --help"
  "probeagent/probeagent --allow --help"
  "platform/courierd/courierd --socket --max-connections --hello-timeout --max-buffered --help"
  "server/wardex --test --db --help"
  "tools/ztc/ztc --cmd --all --count --bits --timeout --help"
)
for entry in "${programs[@]}"; do
  read -r program options <<<"$entry"
  name=${program##*/}
  "$BUILD_DIR/$program" --help >"$out" 2>"$err" </dev/null
  status=$?
  [[ $status == 0 ]] || fail "$name --help ended with $status: $(cat "$err")"
  grep -q "usage: $name" "$out" || fail "$name --help printed no usage on standard output: $(cat "$out" "$err")"
  [[ -s $err ]] && fail "$name --help wrote to standard error: $(cat "$err")"
  for option in $options; do
    grep -qE -- "^ *$option( |$)" "$out" || fail "$name --help has no line for $option: $(cat "$out")"
  done
  "$BUILD_DIR/$program" --bogus >"$out" 2>"$err" </dev/null
  status=$?
  [[ $status == 2 ]] || fail "$name --bogus ended with $status"
  grep -q "^$name: unknown option --bogus\( \|$\)" "$err" || fail "$name --bogus did not say so: $(cat "$err")"
done

((failures == 0)) && echo "program usage: all checks passed"
exit $((failures > 0))
