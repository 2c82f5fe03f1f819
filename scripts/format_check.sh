#!/usr/bin/env bash
# Checks that every C++ source the repository tracks is laid out as
# .clang-format says. Changes no file; lists each one that differs, with the
# lines clang-format would change, and fails if there is any (status 1).
# When clang-format itself fails on a file (a broken .clang-format in a
# folder, a file it cannot read) it names each such file with clang-format's
# error (status 2); a broken top .clang-format is named once (status 2).
# The files are checked in batches, one per processor, and only those that
# differ are formatted once more to show their diff.
# Usage: scripts/format_check.sh [FILE...]   (default: every tracked .h, .c, .cpp)
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "format-check: $format not found (scripts/setup.sh installs it)" >&2
  exit 2
fi

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.c' '*.cpp')
fi
if ((${#files[@]} == 0)); then
  echo "format-check: no files to check"
  exit 0
fi

# A top .clang-format that clang-format cannot read fails every file alike:
# say so once and stop, where each file would be named with the same error.
if ! style_error=$("$format" --style=file --dump-config 2>&1 >/dev/null); then
  echo "format-check: clang-format cannot read the style, so no file was checked: $(head -n 1 <<<"$style_error")" >&2
  exit 2
fi

# clang-format --dry-run names each file that would change in a warning
# "FILE:LINE:COL: warning: code should be clang-formatted", followed by the
# source line and a caret line. Anything else it prints, or a failure, is
# clang-format itself failing (a broken .clang-format, a file it cannot
# read): it then reports nothing about the files, so a check that kept only
# the warnings would pass. Each batch writes what it found to a file of its
# own in the scratch folder; a batch that failed is run once more one file
# at a time, to name each file clang-format fails on and its message.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export format scratch
# What clang-format printed other than the warnings and their two lines of context.
other_output() {
  awk '/: warning: code should be clang-formatted/ {context = 2; next}
    context == 2 {context = 1; next}
    context == 1 {context = 0; if ($0 ~ /^[ \t]*\^~*[ \t]*$/) next}
    NF {print}' "$1"
}
check_batch() {
  local out status file message
  out=$(mktemp "$scratch/batch.XXXXXX")
  status=0
  "$format" --style=file --dry-run "$@" >"$out" 2>&1 || status=$?
  ((status == 0)) && [[ -z $(other_output "$out") ]] && return 0
  for file; do
    status=0
    "$format" --style=file --dry-run "$file" >"$out.one" 2>&1 || status=$?
    message=$(other_output "$out.one" | head -n 1)
    if ((status != 0)) || [[ -n $message ]]; then
      printf '%s: %s\n' "$file" "${message:-clang-format exited with status $status}" >>"$out.failed"
    fi
  done
  rm -f "$out.one"
}
export -f other_output check_batch
jobs=$(nproc 2>/dev/null || echo 2)
printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$jobs" bash -c 'check_batch "$@"' check_batch
mapfile -t failed < <(cat "$scratch"/*.failed 2>/dev/null | sort)
if ((${#failed[@]})); then
  printf 'format-check: clang-format failed on %s\n' "${failed[@]}" >&2
  echo "format-check: clang-format failed on ${#failed[@]} of ${#files[@]} files: nothing checked there" >&2
  exit 2
fi
mapfile -t differ < <(cat "$scratch"/batch.* |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)

changed=0
for file in "${differ[@]}"; do
  diff=$("$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -) || true
  changed=$((changed + $(grep -c '^-[^-]' <<<"$diff" || true)))
  printf '%s\n' "$diff"
done

if ((${#differ[@]})); then
  echo "format-check: ${#differ[@]} of ${#files[@]} files differ from .clang-format ($changed lines would change)" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files as .clang-format says"
