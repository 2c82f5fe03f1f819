#!/usr/bin/env bash
# Checks that every C++ source the repository tracks is laid out as
# .clang-format says. Changes no file; lists each one that differs, with the
# lines clang-format would change, and fails if there is any.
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

differing=0
changed=0
for file in "${files[@]}"; do
  if ! diff=$("$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -); then
    differing=$((differing + 1))
    changed=$((changed + $(grep -c '^-[^-]' <<<"$diff" || true)))
    printf '%s\n' "$diff"
  fi
done

if ((differing)); then
  echo "format-check: $differing of ${#files[@]} files differ from .clang-format ($changed lines would change)" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files as .clang-format says"
