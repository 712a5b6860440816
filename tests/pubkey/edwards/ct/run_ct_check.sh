#!/usr/bin/env bash
# Runs the constant-time check of the Edwards secret paths under valgrind's memcheck: builds the
# library without sanitizers (build/ct), compiles the check with the Edwards sources declassifying
# their public results, and fails when memcheck finds any secret-dependent branch or index.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build}/ct
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTAVREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "${TAVREL_JOBS:-6}" --target tavrel_core >/dev/null
clang++ -std=c++20 -O2 -gdwarf-4 -DTAVREL_CT_VALIDATION -I"$root/src" -I"$root/include" \
  "$root/tests/pubkey/edwards/ct/edwards_ct_check.cpp" "$root"/src/pubkey/edwards/*.cpp \
  "$build/libtavrel_core.a" -lz -ldl -o "$build/edwards_ct_check"
status=0
for case in 0 1 2 3 4 5 6 7; do
  if ! valgrind -q --error-exitcode=9 "$build/edwards_ct_check" "$case"; then
    echo "ct: case $case depends on the secret" >&2
    status=1
  fi
done
exit $status
