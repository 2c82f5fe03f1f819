#!/usr/bin/env bash
# scripts/format_check.sh on a scratch repository of its own, one case a row:
# sources laid out as its .clang-format says pass; a source that differs fails
# with its diff; a top .clang-format clang-format cannot read fails once with
# its error, and one in a folder fails naming each file it covers, where the
# check once passed having seen no "should be clang-formatted" line; a file
# that is not there fails naming it.
#   usage: format_check_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: format_check_test.sh SOURCE_DIR}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The texts the cases are made of, by name.
declare -A text=(
  [good]=$'int main() { return 0; }\n'
  [messy]=$'int  main( ) {return 0;}\n'
  [style]=$'BasedOnStyle: LLVM\n'
  [unknown-style]=$'BasedOnStyle: Nope\n'
  [unclosed]=$'ColumnLimit: [\n'
  [unknown-key]=$'Garbage: 1\n'
)

# case | top .clang-format | lib/.clang-format (- for none) | a.cpp | lib/b.cpp |
# arguments (- for none: every tracked file) | expected status | expected text
# in the output (CASE: the case's repository)
cases=(
  "laid out|style|-|good|good|-|0|format-check: 2 files as .clang-format says"
  "a file differs|style|-|messy|good|-|1|+int main()"
  "an unknown style, named once|unknown-style|-|good|good|-|2|format-check: clang-format cannot read the style, so no file was checked: CASE/.clang-format:1:1: error: "
  "unreadable|unclosed|-|good|good|-|2|format-check: clang-format cannot read the style, so no file was checked: CASE/.clang-format:1:"
  "broken in a folder|style|unknown-key|good|good|-|2|lib/b.cpp: CASE/lib/.clang-format:1:1: error: unknown key 'Garbage'"
  "broken in a folder, the rest checked|style|unknown-key|good|good|-|2|failed on 1 of 2 files"
  "a file not there|style|-|good|good|a.cpp gone.cpp|2|format-check: clang-format failed on gone.cpp: "
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name top sub a b args want_status want_text <<<"$entry"
  n=$((n + 1))
  repo=$scratch/$n
  mkdir -p "$repo/scripts" "$repo/lib"
  cp "$source_dir/scripts/format_check.sh" "$repo/scripts/"
  printf '%s' "${text[$top]}" >"$repo/.clang-format"
  [[ $sub == - ]] || printf '%s' "${text[$sub]}" >"$repo/lib/.clang-format"
  printf '%s' "${text[$a]}" >"$repo/a.cpp"
  printf '%s' "${text[$b]}" >"$repo/lib/b.cpp"
  git -C "$repo" init -q && git -C "$repo" add -A
  [[ $args == - ]] && args=
  # shellcheck disable=SC2086  # the arguments are blank-separated names
  output=$(bash "$repo/scripts/format_check.sh" $args 2>&1)
  status=$?
  want_text=${want_text//CASE/$repo}
  [[ $status == "$want_status" ]] || fail "$name: status $status, not $want_status:"$'\n'"$output"
  grep -qF -- "$want_text" <<<"$output" || fail "$name: no \"$want_text\" in:"$'\n'"$output"
done

((failures == 0)) && echo "format check: all ${#cases[@]} cases passed"
exit $((failures > 0))
