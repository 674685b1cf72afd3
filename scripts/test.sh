#!/usr/bin/env bash
# Every test from scratch: installs what is needed, checks the layout of the formatted sources,
# then builds and runs the unit tests in an optimised build, under AddressSanitizer +
# UndefinedBehaviorSanitizer and under ThreadSanitizer, runs the Python module's tests on the
# optimised build, builds the DEB package and proves it unpacked in a scratch root (consumers built
# three ways, one of them a C++14 project, the installed headers checked, the tool run and the Python
# module imported from there, no build path inside; an install under another prefix moved and used
# through pkg-config), runs the benchmarks once briefly and runs each fuzz target for a short while
# from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
fuzz_seconds=${FUZZ_SECONDS:-60}
# Debian's interpreter, which has NumPy, pytest and SciPy from install-deps.sh.
python=/usr/bin/python3
# Fuzz targets run one per core this process may use; test cases two more, as the build does, since
# some wait on child processes, files and timers.
jobs=$(nproc)
test_jobs=$((jobs + 2))

# Each stage starts with a header and ends with its wall time and the processor time of its commands,
# so a slow gate shows where it spends it, and a loaded machine shows in the ratio of the two.
processor_ticks() {
  local fields
  read -ra fields </proc/$$/stat
  echo $((fields[13] + fields[14] + fields[15] + fields[16]))
}
ticks_per_second=$(getconf CLK_TCK)
stage_name=""
step() {
  [ -n "$stage_name" ] && printf 'stage %s: %d s, %d s of processor time\n' "$stage_name" $((SECONDS - stage_start)) \
    $((($(processor_ticks) - stage_ticks) / ticks_per_second))
  stage_name="$*"
  stage_start=$SECONDS
  stage_ticks=$(processor_ticks)
  printf '\n==== %s ====\n' "$*"
}

step "dependencies"
scripts/install-deps.sh

step "layout of the formatted sources"
scripts/check-format.sh
scripts/check-reserved-names.sh

for preset in release asan tsan; do
  step "build and test: $preset"
  rm -rf "build/$preset"
  options=()
  [ "$preset" = release ] && options=(-DCOMPACTFN_BUILD_PYTHON=ON)
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset "$preset" -j "$test_jobs"
  if [ "$preset" = release ]; then
    step "Python module tests: release"
    PYTHONPATH=build/release/python COMPACTFN_EXECUTABLE=build/release/cli/compactfn \
      "$python" -m pytest -q -p no:cacheprovider --durations=5 python/tests
  fi
done

step "package: the DEB, unpacked into a scratch root, consumed three ways; its tool run from there"
stage="$root/build/stage"
rm -rf "$stage" build/consumer-* build/release/compactfunction_*.deb
(cd build/release && cpack >/dev/null)
dpkg-deb -x build/release/compactfunction_*.deb "$stage"
libdir=$(dirname "$(find "$stage" -name libCompactFunction.so -print -quit)")
# No path of this machine's trees in any installed file (sources and build folders lie under $root).
mapfile -t installed < <(find "$stage" -type f)
for file in "${installed[@]}"; do
  if strings -a "$file" | grep -qF "$root"; then echo "$file holds a path of the build machine" >&2; exit 1; fi
done
cmake -S tests/consumer -B build/consumer-cmake -G Ninja -DCMAKE_PREFIX_PATH="$stage/usr" >/dev/null
cmake --build build/consumer-cmake
build/consumer-cmake/consumer_cmake build/consumer-cmake
build/consumer-cmake/consumer_cxx14 build/consumer-cmake
tests/check-public-headers.sh c++ "$stage/usr/include/CompactFunction" "$stage/usr/include/CompactFunction/streams"
mkdir -p build/consumer-pkgconfig
# The pkg-config files name the real multiarch folders of the package.
[ "$(realpath "$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg-config --variable=libdir compactfunction)")" = "$libdir" ]
PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" LD_LIBRARY_PATH="$libdir" \
  tests/consumer/build-with-pkg-config.sh build/consumer-pkgconfig
# An install under another prefix, moved after installing, still serves pkg-config users.
rm -rf build/install-elsewhere build/install-moved build/consumer-moved
cmake --install build/release --prefix "$root/build/install-elsewhere" >/dev/null
mv build/install-elsewhere build/install-moved
movedLibdir=$(dirname "$(find build/install-moved -name libCompactFunction.so -print -quit)")
mkdir -p build/consumer-moved
PKG_CONFIG_LIBDIR="$movedLibdir/pkgconfig" LD_LIBRARY_PATH="$movedLibdir" \
  tests/consumer/build-with-pkg-config.sh build/consumer-moved
# No empty folder is installed.
[ -z "$(find "$stage" build/install-moved -type d -empty)" ]
# As a sub-project the tree builds its libraries alone: no tool, test or benchmark dependency is looked for.
cmake -S tests/consumer -B build/consumer-subproject -G Ninja -DCOMPACTFN_SOURCE_DIR="$root" >/dev/null
if grep -qiE '^[^/#:]*(ginac|muparser|cli11|nlohmann|gtest|benchmark_dir)[^:]*:' build/consumer-subproject/CMakeCache.txt
then
  echo "the sub-project looked for a dependency of the tools or tests" >&2; exit 1
fi
cmake --build build/consumer-subproject
build/consumer-subproject/consumer_cmake build/consumer-subproject
build/consumer-subproject/consumer_cxx14 build/consumer-subproject
# The unpacked tool finds its libraries from its own folder.
ldd "$stage/usr/bin/compactfn" | grep -F "libCompactFunction.so.1 => " | grep -qF "$stage/usr/"
env -u LD_LIBRARY_PATH "$stage/usr/bin/compactfn" approx --tol 0.01 -o build/consumer-cmake/staged.cfb >/dev/null
env -u LD_LIBRARY_PATH "$stage/usr/bin/compactfn" info build/consumer-cmake/staged.cfb
# The unpacked Python module finds its libraries by itself; its tests compare it with the tool of the
# build tree.
site_packages="$stage/usr/$(sed -n 's/^COMPACTFN_PYTHON_INSTALL_DIR:STRING=//p' build/release/CMakeCache.txt)"
PYTHONPATH="$site_packages" COMPACTFN_EXECUTABLE="$root/build/release/cli/compactfn" \
  "$python" -m pytest -q -p no:cacheprovider "$root/python/tests"

step "benchmarks (one short run each, a measurement only)"
for bench in build/release/benchmarks/*_benchmark; do
  # The data benchmark's 4096 x 4096 fit at max error 5 takes 1.1 GiB and about a minute: measured by hand.
  [ -x "$bench" ] && "$bench" --benchmark_min_time=0.01 --benchmark_filter=-4096x4096/5 >/dev/null
done
PYTHONPATH=build/release/python "$python" python/benchmarks/throughput.py --quick >/dev/null
PYTHONPATH=build/release/python "$python" python/benchmarks/mosaic_dask.py --quick >/dev/null
"$python" python/benchmarks/dyadic_floor.py /usr/share/matplotlib/mpl-data/sample_data/topobathy.npz 20 >/dev/null

if ls fuzz/*.cpp >/dev/null 2>&1; then
  step "fuzz targets, ${fuzz_seconds}s each, $jobs at a time"
  rm -rf build/fuzz
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  # Each target runs alone in its own process for the whole time; the log of a target that fails is
  # shown and leaves a mark, since a background job cannot stop the script.
  fuzz_target() {
    local name work
    name=$(basename "$1")
    work="build/fuzz/corpus-$name"
    mkdir -p "$work"
    if "$1" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$work" "fuzz/corpus/$name" \
      >"build/fuzz/$name.log" 2>&1; then
      echo "$name: $(grep -E '^Done [0-9]+ runs' "build/fuzz/$name.log")"
    else
      cat "build/fuzz/$name.log"
      touch "build/fuzz/$name.failed"
    fi
  }
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    fuzz_target "$target" &
  done
  wait
  if ls build/fuzz/*.failed >/dev/null 2>&1; then
    echo "fuzz targets failed: $(basename -s .failed build/fuzz/*.failed)" >&2
    exit 1
  fi
fi
step "all tests passed"
