#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher floor.

The floors, lowest first; a folder may include its own floor and every lower one, and folders on
one floor do not include each other. An entry may name a subfolder ("docs/smtp"): the longest entry
that holds a file or a header decides its floor."""
import os
import re
import sys

FLOORS = [
    ["platform"],
    ["core"],
    ["crypto", "docs"],
    ["pubkey", "docs/smtp/portable"],
    ["pki"],
    ["tls", "auth"],
    ["net"],
    ["oauth"],
    ["docs/smtp"],
    ["components"],
]
LEVEL = {folder: i for i, floor in enumerate(FLOORS) for folder in floor}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z0-9_/]+)/[^/"]+"')


def folder_of(path):
    """The longest entry of FLOORS that holds path (a path below src/), or None."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        prefix = "/".join(parts[:n])
        if prefix in LEVEL:
            return prefix
    return None


def main(src):
    faults = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(root, name)
            own = folder_of(os.path.relpath(path, src).replace(os.sep, "/"))
            if own is None:
                faults.append(f"{path}: its folder has no floor in scripts/check-floors.py")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    other = folder_of(m.group(1) + "/x") if m else None
                    if other is None or other == own:
                        continue
                    if LEVEL[other] >= LEVEL[own]:
                        faults.append(f"{path}:{number}: {own} includes {other}: {line.strip()}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
