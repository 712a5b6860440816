#!/usr/bin/env bash
# Installs what is needed (when run as root) and builds the product: build/win/tavrel.dll
# and its import library build/win/libtavrel.dll.a.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${TAVREL_BUILD_DIR:-$root/build}
jobs=${TAVREL_JOBS:-$(nproc)}
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DTAVREL_TESTS=OFF >/dev/null
cmake --build "$build/win" -j "$jobs" --target tavrel
ls -l "$build/win/tavrel.dll" "$build/win/libtavrel.dll.a"
