#!/usr/bin/env bash
# Builds and runs the whole test suite of both builds:
#   build/native  the portable modules, natively with clang, under AddressSanitizer and UBSan;
#   build/gcc     the same tree built with g++ (Release, no benchmarks or fuzzers): built only,
#                 so that both native compilers keep building it without a warning;
#   build/wintest the Windows build (the DLL and its tests), under 32-bit Wine.
# TAVREL_BUILD_DIR moves the build folders (default: build/ of the tree); TAVREL_JOBS sets the
# parallel jobs (default: every core).
# Exits non-zero when anything fails to build or any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build}
jobs=${TAVREL_JOBS:-$(nproc)}
# Paths below the tree are hashed relative to it, and the build folder is not hashed, so a fresh
# clone elsewhere reuses what an earlier build of the same sources put into the cache.
export CCACHE_BASEDIR=$root CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache} CCACHE_NOHASHDIR=1
status=0

echo "== native build (ASan + UBSan; benchmarks built, fuzz targets run briefly)"
cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVREL_SANITIZE=ON \
  -DTAVREL_BENCH=ON -DTAVREL_FUZZ=ON >/dev/null
cmake --build "$build/native" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build/native" && ctest -j "$jobs" --output-on-failure --timeout 900) || status=1

echo "== native build with g++ (build only)"
cmake -S "$root" -B "$build/gcc" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$build/gcc" -j "$jobs" || { echo "test.sh: the g++ build failed"; status=1; }

echo "== Windows build (tests under Wine)"
cmake -S "$root" -B "$build/wintest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build/wintest" -j "$jobs"
(cd "$build/wintest" && ctest -j "$jobs" --output-on-failure --timeout 1800) || status=1

if ((status)); then echo "test.sh: FAILED"; else echo "test.sh: all tests passed"; fi
exit $status
