#!/usr/bin/env bash
# Regenerates the pictures of the README (docs/images/*.png) with compactfn plot, from a release build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target compactfn >/dev/null
compactfn=build/release/cli/compactfn
out=docs/images
mkdir -p "$out"
# The default page: a journal column, 3.5 in wide, at 200 dpi.
bump="exp(-30*((x-0.4)^2+(y-0.6)^2))"
"$compactfn" plot --kind nodes --f "$bump" --tol 1e-4 -o "$out/nodes.png"
"$compactfn" plot --kind error --f "$bump" --tol 1e-4 -o "$out/error.png"
"$compactfn" plot --kind value -o "$out/value.png"
"$compactfn" plot --kind surface -o "$out/surface.png"
ls -l "$out"
