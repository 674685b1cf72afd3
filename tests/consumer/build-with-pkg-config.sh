#!/usr/bin/env bash
# Builds and runs the consumer with the flags pkg-config gives for the installed package.
set -euo pipefail
out="$1"
here=$(dirname "$0")
c++ -std=c++17 "$here/consumer.cpp" -o "$out/consumer_pkgconfig" $(pkg-config --cflags --libs compactfunction-facade)
"$out/consumer_pkgconfig" "$out"
