#!/usr/bin/python3
"""Flattens the Wycheproof ECDSA verification files on the curves of the curve table into one
line per case: curve hash-id tcId result flags wx wy msg sig (hex; '-' for empty)."""
import json
import os
import sys

HASH_IDS = {"SHA-224": 3, "SHA-256": 2, "SHA-384": 7, "SHA-512": 4, "SHA3-224": 12,
            "SHA3-256": 13, "SHA3-384": 14, "SHA3-512": 15}
CURVES = {"secp256r1", "secp384r1", "secp521r1", "secp160k1", "secp192k1", "secp224k1",
          "secp256k1"} | {f"brainpoolp{b}{t}1" for b in (160, 192, 224, 256, 320, 384, 512)
                          for t in "rt"}


def fixed(hexText, size):
    return format(int(hexText, 16), "0%dx" % (2 * size))


def main(folder):
    lines = []
    for name in sorted(os.listdir(folder)):
        # The bitcoin variant also refuses a high s, a policy plain ECDSA does not have.
        if not name.startswith("ecdsa_") or not name.endswith(".json") or "bitcoin" in name:
            continue
        data = json.load(open(os.path.join(folder, name)))
        for group in data["testGroups"]:
            key = group["publicKey"]
            curve = key["curve"].lower()
            if curve not in CURVES or group["sha"] not in HASH_IDS:
                continue
            size = (len(key["uncompressed"]) // 2 - 1) // 2
            wx, wy = fixed(key["wx"], size), fixed(key["wy"], size)
            for t in group["tests"]:
                lines.append(" ".join([curve, str(HASH_IDS[group["sha"]]),
                                       "%s:%d" % (name, t["tcId"]), t["result"],
                                       ",".join(t["flags"]) or "-", wx, wy, t["msg"] or "-",
                                       t["sig"] or "-"]))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
