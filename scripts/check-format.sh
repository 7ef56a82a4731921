#!/usr/bin/env bash
# Checks every C++ file of the project against its .clang-format: the files git knows, and any
# new ones not yet added, so nothing waits on a list to be checked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14 || command -v clang-format)

mapfile -t files < <(
  {
    git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
      find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print
  } | sed 's|^\./||' | grep -v '^build' | sort -u
)
if ((${#files[@]} == 0)); then
  echo "check-format: no C++ files found" >&2
  exit 1
fi

status=0
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  if ! "$format" --dry-run -Werror "$file" 2>/dev/null; then
    echo "not formatted: $file (run: $format -i $file)" >&2
    status=1
  fi
done
exit $status
