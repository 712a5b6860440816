#!/usr/bin/env bash
# check_exports.sh OBJDUMP DLL DEF: the DLL exports exactly the names the .def file lists, and
# every name the .def pins to an ordinal ("Name = Name@N @ordinal") has that ordinal.
set -euo pipefail
objdump=$1 dll=$2 def=$3
expected=$(awk '/^EXPORTS/{on=1;next} on && NF {print $1}' "$def" | sort)
table=$("$objdump" -p "$dll")
actual=$(echo "$table" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^\t\[/ {print $NF} on && /^$/ {on=0}' | sort)
if [[ "$expected" != "$actual" ]]; then
  echo "export table differs from $def:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
base=$(echo "$table" | awk '/Ordinal Base/ && !b {print $NF; b=1}')
pinned=$(awk '/^EXPORTS/{on=1;next} on && $NF ~ /^@[0-9]+$/ {print $1, substr($NF, 2)}' "$def")
if [[ -n "$pinned" ]]; then
  ordinals=$(echo "$table" | awk -v base="$base" '/\[Ordinal\/Name Pointer\] Table/{on=1;next}
    on && /^\t\[/ {i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i); print $NF, i + base}
    on && /^$/ {on=0}')
  while read -r name ordinal; do
    got=$(echo "$ordinals" | awk -v n="$name" '$1 == n {print $2}')
    if [[ "$got" != "$ordinal" ]]; then
      echo "$name has ordinal ${got:-none}, $def pins $ordinal"
      exit 1
    fi
  done <<<"$pinned"
fi
echo "exports ok: $(echo "$actual" | wc -l) names, $(echo -n "$pinned" | grep -c . || true) pinned"
