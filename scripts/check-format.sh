#!/usr/bin/env bash
# Checks that every C++ source of the tree follows .clang-format (clang-format -i FILE puts one right).
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
drifted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" 2>/dev/null || drifted+=("$file")
done
if [ ${#drifted[@]} -gt 0 ]; then
  printf 'not in the layout of .clang-format (clang-format -i FILE puts it right):\n' >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "${#files[@]} files follow .clang-format"
