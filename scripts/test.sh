#!/usr/bin/env bash
# Every test from scratch: installs what is needed, then builds and runs the unit tests in an
# optimised build, under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer,
# runs the Python module's tests on the optimised build, proves the installed package by building a
# consumer against it and importing the installed Python module, runs the benchmarks once briefly
# and runs each fuzz target for a short while from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
fuzz_seconds=${FUZZ_SECONDS:-60}
# Debian's interpreter, which has NumPy, pytest and SciPy from install-deps.sh.
python=/usr/bin/python3

step() { printf '\n==== %s ====\n' "$*"; }

for preset in release asan tsan; do
  step "build and test: $preset"
  rm -rf "build/$preset"
  options=()
  [ "$preset" = release ] && options=(-DCOMPACTFN_BUILD_PYTHON=ON)
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset "$preset"
  if [ "$preset" = release ]; then
    step "Python module tests: release"
    PYTHONPATH=build/release/python COMPACTFN_EXECUTABLE=build/release/cli/compactfn \
      "$python" -m pytest -q -p no:cacheprovider python/tests
  fi
done

step "install and consume the package"
prefix="$root/build/install"
rm -rf "$prefix" build/consumer
cmake --install build/release --prefix "$prefix" >/dev/null
cmake -S tests/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/consumer
LD_LIBRARY_PATH="$prefix/lib" build/consumer/consumer_cmake build/consumer
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib" tests/consumer/build-with-pkg-config.sh build/consumer
# The installed module finds its libraries by itself (no LD_LIBRARY_PATH); its tests compare it with
# the tool of the build tree.
site_packages="$prefix/$(sed -n 's/^COMPACTFN_PYTHON_INSTALL_DIR:STRING=//p' build/release/CMakeCache.txt)"
PYTHONPATH="$site_packages" COMPACTFN_EXECUTABLE="$root/build/release/cli/compactfn" \
  "$python" -m pytest -q -p no:cacheprovider "$root/python/tests"

step "benchmarks (one short run each, a measurement only)"
for bench in build/release/benchmarks/*_benchmark; do
  [ -x "$bench" ] && "$bench" --benchmark_min_time=0.01 >/dev/null
done
PYTHONPATH=build/release/python "$python" python/benchmarks/throughput.py --quick >/dev/null

if ls fuzz/*.cpp >/dev/null 2>&1; then
  step "fuzz targets, ${fuzz_seconds}s each"
  rm -rf build/fuzz
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    work="build/fuzz/corpus-$name"
    mkdir -p "$work"
    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$work" "fuzz/corpus/$name"
  done
fi
step "all tests passed"
