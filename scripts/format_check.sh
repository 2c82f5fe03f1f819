#!/usr/bin/env bash
# Checks that every C++ source the repository tracks is laid out as
# .clang-format says. Changes no file; lists each one that differs, with the
# lines clang-format would change, and fails if there is any.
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

# clang-format --dry-run names each file that would change in a warning line
# "FILE:LINE:COL: warning: code should be clang-formatted".
jobs=$(nproc 2>/dev/null || echo 2)
mapfile -t differ < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$jobs" "$format" --style=file --dry-run 2>&1 |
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
