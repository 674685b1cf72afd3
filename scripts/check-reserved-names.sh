#!/usr/bin/env bash
# Fails when the layers around the module (the facade, streams, reports, rasters, pictures, the tool and
# Python) declare a name reserved to the implementation: an underscore and a capital letter. The
# module's and the host platform's own names of that form (AdvancedMathematics/, host/ and the fixed
# LUM stream classes) are theirs and allowed wherever they are used.
set -euo pipefail
cd "$(dirname "$0")/.."
fixed=$(grep -rhoE '\b_[A-Z][A-Za-z0-9_]*' AdvancedMathematics host streams/include/LUM* streams/src/LUM* | sort -u)
found=()
while IFS= read -r file; do
  while IFS= read -r name; do
    grep -qxF -- "$name" <<<"$fixed" || found+=("$file: $name")
  done < <(grep -oE '\b_[A-Z][A-Za-z0-9_]*' "$file" | sort -u)
done < <(find facade streams reports raster plot cli python/src -type f \( -name '*.cpp' -o -name '*.h' \) ! -name 'LUM*' | sort)
if [ ${#found[@]} -gt 0 ]; then
  printf 'names reserved to the implementation (an underscore and a capital letter) in the new layers:\n' >&2
  printf '  %s\n' "${found[@]}" >&2
  exit 1
fi
echo "no reserved names in the layers around the module"
