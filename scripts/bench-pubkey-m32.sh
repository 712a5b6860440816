#!/usr/bin/env bash
# Builds the benchmarks as 32-bit code (-m32 -msse2, as the DLL is built) against Debian's i386
# libcrypto and Google Benchmark, and runs the public-key ones:
#   bash scripts/bench-pubkey-m32.sh [benchmark filter, default "ModPow|BM_RSA/|BM_DSA"]
# The elliptic and Edwards rows beside 32-bit OpenSSL:
#   bash scripts/bench-pubkey-m32.sh 'BM_ECDSA|BM_ECDH|BM_KeyShares/[012]$|BM_Agreement|BM_Signature'
# Needs (as root, once): dpkg --add-architecture i386; apt-get install g++-multilib
#   libssl-dev:i386 libbenchmark-dev:i386 zlib1g-dev:i386
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build}/bench-m32
filter=${1:-ModPow|BM_RSA/|BM_DSA}
export CCACHE_BASEDIR=$root
# pkg-config must find the i386 libraries (GMime, glib), not the native ones.
export PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-m32 -msse2 -mfpmath=sse" -DCMAKE_CXX_FLAGS="-m32 -msse2 -mfpmath=sse" \
  -DCMAKE_EXE_LINKER_FLAGS=-m32 \
  -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu -DCMAKE_IGNORE_PATH=/usr/lib/x86_64-linux-gnu \
  -DTAVREL_TESTS=OFF -DTAVREL_BENCH=ON >/dev/null
cmake --build "$build" -j "${TAVREL_JOBS:-6}" --target tavrel_bench
file "$build/bench/tavrel_bench" | grep -q "ELF 32-bit" || { echo "not a 32-bit build" >&2; exit 1; }
"$build/bench/tavrel_bench" --benchmark_filter="$filter"
