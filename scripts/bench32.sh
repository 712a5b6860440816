#!/usr/bin/env bash
# The 32-bit bench leg: builds bench/ for i686 (g++ -m32 with the DLL's code-generation flags,
# cmake/linux-i686.cmake) against Debian's 32-bit OpenSSL, zlib and Google Benchmark, and runs it.
# Arguments go to the bench, e.g. --benchmark_filter='BM_Cipher|BM_Hash'.
# TAVREL_BUILD_DIR moves the build folder (default: build/ of the tree); TAVREL_JOBS sets the
# parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build}
jobs=${TAVREL_JOBS:-$(nproc)}
export CCACHE_BASEDIR=$root
# pkg-config must find the i386 libraries (GMime, glib), not the native ones.
export PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig
cmake -S "$root" -B "$build/bench32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i686.cmake" -DTAVREL_TESTS=OFF -DTAVREL_BENCH=ON \
  >/dev/null
cmake --build "$build/bench32" -j "$jobs" --target tavrel_bench
file "$build/bench32/bench/tavrel_bench" | grep -q 'ELF 32-bit' ||
  { echo "bench32.sh: the bench is not a 32-bit program" >&2; exit 1; }
exec "$build/bench32/bench/tavrel_bench" "$@"
