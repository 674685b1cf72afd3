#!/usr/bin/env bash
# Installs the Debian packages the build, the tools and the tests need (skipped when all are present).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev dpkg-dev binutils
          libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev libgdal-dev libzfp-dev zlib1g-dev python-matplotlib-data libginac-dev libmuparser-dev nlohmann-json3-dev
          pybind11-dev python3-dev python3-numpy python3-pytest python3-scipy python3-dask python3-distributed
          libcairo2-dev fonts-dejavu-core libexpat1-dev libgsl-dev
          libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
          libocct-data-exchange-dev libtbb-dev occt-misc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
