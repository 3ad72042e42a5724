#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, then builds a program against
# it twice: through the CMake package and through pkg-config.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in include/vintrel/vintrel.h lib/libvintrel.a lib/libvintrel_pc.a lib/cmake/Vintrel/VintrelConfig.cmake lib/pkgconfig/vintrel.pc; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$source_dir" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
VINTREL_DISPLAY=headless "$work/cmake-build/consumer" | grep -qx "Vintrel 3.1"

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
c++ -std=c++20 "$source_dir/consumer.cpp" -o "$work/pc-consumer" $(pkg-config --cflags --libs vintrel)
VINTREL_DISPLAY=headless "$work/pc-consumer" | grep -qx "Vintrel 3.1"
echo "installed package builds and runs"
