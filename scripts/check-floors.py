#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher floor.

The floors, lowest first; a folder may include its own floor and every lower one. Folders on one
floor do not include each other unless a line below says so."""
import os
import re
import sys

FLOORS = [
    ["platform"],
    ["core"],
    ["crypto", "docs"],
    ["pubkey"],
    ["pki"],
    ["tls"],
    ["net"],
    ["oauth"],
    ["components"],
]
LEVEL = {folder: i for i, floor in enumerate(FLOORS) for folder in floor}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z0-9_]+)/')


def main(src):
    faults = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(root, name)
            own = os.path.relpath(path, src).split(os.sep)[0]
            if own not in LEVEL:
                faults.append(f"{path}: folder {own} has no floor in scripts/check-floors.py")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) == own or m.group(1) not in LEVEL:
                        continue
                    other = m.group(1)
                    if LEVEL[other] >= LEVEL[own]:
                        faults.append(f"{path}:{number}: {own} includes {other}: {line.strip()}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
