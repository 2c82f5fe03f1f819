#!/usr/bin/env bash
# The example commands of the README and the reference page, run in the order
# a reader meets them against a suite as `make run` starts it: each must end
# with status 0 and write nothing to standard error, so the pages cannot drift
# from what the programs do. Examples are the lines of the fenced blocks
# opened with "```sh example" (blank lines and comment lines aside); they run
# one after the other in one shell, as a reader types them into one
# terminal, so a name set by one (a shell variable, a function) serves the
# next. The programs the pages name under build/ must be built by `make run`.
#   env: BUILD_DIR (the build tree), TMP_DIR (where roots are made)
set -uo pipefail
source "$(dirname "$0")/suite.sh"
top=$suite_dir/../..
pages=("$top/README.md" "$top/docs/reference.md")

# Every program a page tells to run from build/ (the package maker among
# the tests' tools included) is one that `make run` builds.
made=$(make -s -n -C "$top" run BUILD="$BUILD_DIR" 2>/dev/null | grep -- ' -t ')
for program in $(grep -oh 'build/[a-z_/]*' "${pages[@]}" | sort -u); do
  name=${program##*/}
  [[ -z $name || $name == bench || $program == build/tools/ztc ]] && continue
  [[ " $made " == *" $name "* ]] || fail "$program is named by the pages but make run does not build $name"
done

start_suite 1 || exit 1

# Every probe of a fresh store, one object per line.
probes=$("$ztc" call 103,13 --all) || fail "ztc call 103,13 --all ended with an error"
[[ $(grep -c '^{.*"0xfe0001": {"u32": [0-9]*}.*}$' <<<"$probes") == 27 ]] ||
  fail "ztc call 103,13 --all printed $(wc -l <<<"$probes") lines, not the 27 probes one per line"

work=$WARDEX_RUN_ROOT/examples
mkdir -p "$work"
examples "${pages[@]}" >"$work/lines"
count=$(wc -l <"$work/lines")
run_examples "$work/lines" "$work"
((count >= 10)) || fail "only $count examples found in ${pages[*]}"

# What the README's walk through shows: the output of the example line that
# starts with $1.
output_of() {
  local n
  n=$(awk -v p="$1" 'index($0, p) == 1 {print NR; exit}' "$work/lines")
  [[ -n $n ]] && cat "$work/out.$n" 2>/dev/null
}
expect_output() {  # the line starting with $1 printed a line matching $2
  output_of "$1" | grep -qE -- "$2" || fail "\"$1...\" did not print /$2/: $(output_of "$1" | head -n 3)"
}
expect_output "ztc call 103,17 --cmd 0xfe0002 '{\"0xfe0001\": {\"u32\": 20102}}' | grep" '"0x102ef5": \{"str": "[^"]+"\}'
expect_output "outages_of 20102" '^20102 20100 20200 [0-9]+ 1 0$'
expect_output 'within 30 prints logged "ssh on dev1' '"walk: Service ssh on dev1 is now down \('
expect_output "ztc call 103,18 --cmd 0xfe0004 '{\"0x1003f6\": {\"str\": \"byTime\"}" '"0x1003f4": \{"raw": "([0-9a-f]{48})+"'
# A value as perl prints a number: 0.000123, 9e-05 (a round trip of exactly
# 90 µs), 1 or 1.79769313486232e+308 (a gap).
expect_output 'values_of $source' '^[0-9]+ [0-9]+ [0-9]+(\.[0-9]+)?(e[-+][0-9]+)?$'
expect_output 'within 10 prints logged' '"test: hello from the walk"'
expect_output 'within 10 prints logged' '"syslog: 127.0.0.1: hello over syslog"'
expect_output "ztc call 103,74 --cmd 0xfe0002" '"0x105dc1": \{"str": "dev1'
expect_output "ztc call 103,10 --cmd 0xfe0002" '"0x1061fc": \{"u32": 1\}'
expect_output "ztc call 103,10 --cmd 0xfe0002" '"0x1061ff": \{"u32": 1\}'
expect_output "ztc call 103,100 --cmd 5" '"0x100004": \{"u32": [0-9]+\}'
expect_output "ztc call 103,10 --cmd 0xfe0002" '"0x106200": \{"u32": 0\}'
expect_output "ztc call 103,15 --cmd 0xfe0002 '{\"0xfe0001\": {\"u32\": 20100}}' | grep" '"dev1"'

# Many devices from a shell loop, none with SNMP: the logs name what was
# added and do not fill with the failed SNMP reads of every device.
for ((i = 1; i <= 300; i++)); do
  "$ztc" call 103,15 --cmd 0xfe0005 "{\"0xfe0010\": {\"str\": \"bulk$i\"}, \"0x101f40\": {\"ip4[]\": [\"127.0.1.$((i % 250 + 1))\"]}}" >/dev/null ||
    { fail "adding device bulk$i failed"; break; }
done
sleep 3
log=$WARDEX_RUN_ROOT/log
warnings=$(grep -c 'WARN  talmord: snmp' "$log/talmord.log")
[[ $warnings == 0 ]] || fail "talmord warned $warnings times of SNMP reads nobody asked for: $(grep -m 2 'WARN  talmord: snmp' "$log/talmord.log")"
grep -q 'Service  added' "$log/wardex.log" && fail "wardex.log has a service without a name: $(grep -m 1 'Service  added' "$log/wardex.log")"
grep -q 'INFO  wardex: Service "ping @ dev1" (#20101) added' "$log/wardex.log" || fail "wardex.log does not name the added service"
grep -q 'Device bulk300 added' "$log/wardex.log" || fail "wardex.log does not name the 300th device"
for word in testFunctions "obj count"; do
  grep -q "$word" "$log/wardex.log" && fail "wardex.log shows the internal step \"$word\""
done

((failures == 0)) && echo "examples: all $count ran"
exit $((failures > 0))
