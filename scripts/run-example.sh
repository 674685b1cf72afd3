#!/usr/bin/env bash
# The main job on a fresh machine: install what is needed, build (the Python module too, so that
# PYTHONPATH=build/release/python imports it), and approximate the built-in example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release -DCOMPACTFN_BUILD_PYTHON=ON >/dev/null
cmake --build --preset release
if [ -x build/release/cli/compactfn ]; then
  build/release/cli/compactfn approx "$@"
else
  build/release/examples/handbuilt_example
fi
