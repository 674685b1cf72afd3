#!/usr/bin/env bash
# Checks that the sources listed in scripts/formatted-files.txt follow .clang-format. A file joins the
# list once it follows the layout (clang-format -i FILE); the others are left as written, so that work
# in progress on them does not conflict with a reformatting.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < scripts/formatted-files.txt
drifted=()
checked=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue  # moved or removed since it was listed
  checked=$((checked + 1))
  clang-format --dry-run --Werror "$file" 2>/dev/null || drifted+=("$file")
done
if [ ${#drifted[@]} -gt 0 ]; then
  printf 'not in the layout of .clang-format (clang-format -i FILE puts it right):\n' >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "$checked files follow .clang-format"
