#!/usr/bin/env bash
# Installs the built tree into a scratch prefix (also through `make install`
# with PREFIX and DESTDIR), then builds two programs against it, through the
# CMake package and through pkg-config: a consumer and the README's minimal
# program, whose text in the README must be the file's.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in include/vintrel/vintrel.h lib/libvintrel.a lib/libvintrel_pc.a lib/cmake/Vintrel/VintrelConfig.cmake lib/pkgconfig/vintrel.pc; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

# make install PREFIX=... DESTDIR=... puts the same files under DESTDIR (its
# installing half: the build is the one under test).
make -s -C "$source_dir/../.." install-built BUILD="$build" PREFIX=/opt/vintrel DESTDIR="$work/stage" >/dev/null
[ -e "$work/stage/opt/vintrel/include/vintrel/vintrel.h" ] || { echo "make install ignored PREFIX or DESTDIR"; exit 1; }

# The README shows examples/minimal.cpp word for word.
minimal="$source_dir/../../examples/minimal.cpp"
sed -n '/^<!-- examples\/minimal.cpp -->$/,/^```$/p' "$source_dir/../../README.md" | sed '1,2d;$d' > "$work/readme-minimal.cpp"
diff -u "$minimal" "$work/readme-minimal.cpp" || { echo "README's minimal program differs from examples/minimal.cpp"; exit 1; }

# The minimal program draws and saves a 320x200 picture.
check_minimal() {
  (cd "$work" && rm -f minimal.png && VINTREL_DISPLAY=headless "$1" >/dev/null)
  [ "$(od -An -tx1 -j16 -N8 "$work/minimal.png" | tr -d ' \n')" = "00000140000000c8" ] || { echo "$1: no 320x200 minimal.png"; exit 1; }
}

cmake -S "$source_dir" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
VINTREL_DISPLAY=headless "$work/cmake-build/consumer" | grep -qx "Vintrel 3.1"
check_minimal "$work/cmake-build/minimal"

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
c++ -std=c++20 "$source_dir/consumer.cpp" -o "$work/pc-consumer" $(pkg-config --cflags --libs vintrel)
VINTREL_DISPLAY=headless "$work/pc-consumer" | grep -qx "Vintrel 3.1"
c++ -std=c++20 "$minimal" -o "$work/pc-minimal" $(pkg-config --cflags --libs vintrel)
check_minimal "$work/pc-minimal"
echo "installed package builds and runs"
