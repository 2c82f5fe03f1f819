#!/usr/bin/env bash
# The reference page's table of map paths is the one the schema dump prints,
# and each row of its Kinds table lists a field's values as the dump names
# them, so the page cannot drift from the schema. With --update it writes the
# dump's table and values into the page instead of comparing (a new probe or
# notification kind reaches the page so).
#   usage: map_table_test.sh SCHEMA_DUMP PAGE [--update]
set -uo pipefail
dump=${1:?usage: map_table_test.sh SCHEMA_DUMP PAGE [--update]}
page=${2:?usage: map_table_test.sh SCHEMA_DUMP PAGE [--update]}
begin='<!-- map table: begin -->'
end='<!-- map table: end -->'

table=$("$dump" --map-table) || {
  echo "FAIL: $dump --map-table ended with an error" >&2
  exit 1
}
markers=$(grep -cxF -e "$begin" -e "$end" "$page")
if [[ $markers != 2 ]]; then
  echo "FAIL: $page needs one '$begin' line and one '$end' line" >&2
  exit 1
fi

# The page's lines between the markers; with a table, the page with it there.
between() { awk -v b="$begin" -v e="$end" '$0 == e {on = 0} on {print} $0 == b {on = 1}' "$page"; }
replaced() {
  awk -v b="$begin" -v e="$end" -v t="$table" '
    $0 == e {print t; on = 0}
    !on {print}
    $0 == b {on = 1}' "$page"
}

# "| Probe `typeID` (`0x1036b0`) | 1 icmp, 2 random, ... |": the values line
# under that field in `schema_dump Probe`, its names unquoted.
kindsRows() { awk '/^## Kinds$/ {on = 1; next} /^## / {on = 0} on && /^\| [A-Z]/ && !/^\| field/' "$1"; }
dumpValues() {
  local type name
  type=$(sed 's/ *`.*//; s/^ *//' <<<"$1")
  name=$(grep -o '`[A-Za-z]*`' <<<"$1" | head -n 1 | tr -d '`')
  "$dump" "$type" | awk -v f="$name" '$1 == f {on = 1; next} on && $1 == "values" {sub(/^ *values /, ""); gsub(/"/, ""); print} {on = 0}'
}

if [[ ${3:-} == --update ]]; then
  replaced >"$page.new" || exit 1
  while IFS='|' read -r _ field values _; do
    row="|$field|$values|"
    fresh="|$field| $(dumpValues "$field") |"
    ROW=$row FRESH=$fresh awk '$0 == ENVIRON["ROW"] {print ENVIRON["FRESH"]; next} {print}' "$page.new" >"$page.next" &&
      mv "$page.next" "$page.new"
  done < <(kindsRows "$page.new")
  mv "$page.new" "$page"
  exit 0
fi
if ! diff -u <(between) <(echo "$table"); then
  echo "FAIL: the map table in $page differs from the schema (above: - the page, + the schema)." >&2
  echo "Regenerate it: bash tests/scripts/map_table_test.sh $dump $page --update" >&2
  exit 1
fi

failed=0
while IFS='|' read -r _ field values _; do
  want=$(sed 's/^ *//; s/ *$//' <<<"$values")
  got=$(dumpValues "$field")
  if [[ $got != "$want" ]]; then
    echo "FAIL: $page says $(sed 's/^ *//; s/ *$//' <<<"$field") is \"$want\"; the schema: \"$got\"" >&2
    failed=1
  fi
done < <(kindsRows "$page")
if ((failed != 0)); then
  echo "Regenerate them: bash tests/scripts/map_table_test.sh $dump $page --update" >&2
  exit 1
fi
echo "map table: the page matches the schema"
