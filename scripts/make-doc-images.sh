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
# |g - data| at every sample of an elevation raster fitted to 5 height units.
dem=/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$compactfn" approx --grid "$dem" --rect 0,402,0,343 --tol 5 -o "$work/dem.cfb" >/dev/null
"$compactfn" plot --kind error --in "$work/dem.cfb" --data "$dem" --rect 0,402,0,343 \
  --title "jacksboro DEM fitted to 5: |g - data| at its 403 x 344 samples" --dpi 120 -o "$out/data-error.png"
ls -l "$out"
