#!/usr/bin/env bash
# Configures one build of the program and its tests, or does nothing when the build folder already
# has this configuration.
# usage: configure.sh <build folder> <i686|x86_64>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
arch=$2
mkdir -p "$build"
build=$(cd "$build" && pwd)
emulator="$root/scripts/wine-run.sh;$build/wineprefix"
cache="$build/CMakeCache.txt"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache" 2>/dev/null; }
if [ -f "$build/build.ninja" ] && [ "$(cached TOVIK_BUILD_TESTS)" = ON ] &&
   [ "$(cached CMAKE_CROSSCOMPILING_EMULATOR)" = "$emulator" ]; then
  exit 0
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTOVIK_BUILD_TESTS=ON -DTOVIK_BUILD_BENCH=ON \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator"
