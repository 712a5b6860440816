#!/usr/bin/env bash
# check_exports.sh OBJDUMP DLL DEF: the DLL exports exactly the names the .def file lists.
set -euo pipefail
objdump=$1 dll=$2 def=$3
expected=$(awk '/^EXPORTS/{on=1;next} on && NF {print $1}' "$def" | sort)
actual=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^\t\[/ {print $NF} on && /^$/ {on=0}' | sort)
if [[ "$expected" != "$actual" ]]; then
  echo "export table differs from $def:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports ok: $(echo "$actual" | wc -l) names"
