#!/usr/bin/python3
"""Flattens the Wycheproof ECDH files on prime curves of the curve table into one line per case:
curve tcId result point private shared (hex; '-' for empty). Points of the SPKI files are taken
out of their BIT STRING; a case whose wrapper does not parse is left out (the wrapper is the key
format's business)."""
import json
import os
import sys

FILES = ["ecdh_secp256r1_ecpoint_test.json", "ecdh_secp384r1_ecpoint_test.json",
         "ecdh_secp521r1_ecpoint_test.json", "ecdh_secp256k1_test.json"] + [
    "ecdh_brainpoolP%dr1_test.json" % b for b in (224, 256, 320, 384, 512)]


def der_item(data, offset):
    tag = data[offset]
    length = data[offset + 1]
    offset += 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 2:
            raise ValueError
        length = int.from_bytes(data[offset:offset + count], "big")
        offset += count
    if offset + length > len(data):
        raise ValueError
    return tag, data[offset:offset + length], offset + length


def spki_point(hexText):
    data = bytes.fromhex(hexText)
    tag, body, end = der_item(data, 0)
    if tag != 0x30 or end != len(data):
        raise ValueError
    tag, _, offset = der_item(body, 0)
    if tag != 0x30:
        raise ValueError
    tag, bits, end = der_item(body, offset)
    if tag != 0x03 or end != len(body) or not bits or bits[0] != 0:
        raise ValueError
    return bits[1:].hex()


def main(folder):
    lines = []
    for name in FILES:
        data = json.load(open(os.path.join(folder, name)))
        for group in data["testGroups"]:
            curve = group["curve"].lower()
            for t in group["tests"]:
                # Explicit domain parameters, broken ASN.1 and a wrapper naming another curve
                # are the key format's cases.
                wrapper = {"UnnamedCurve", "InvalidAsn"}
                if group["encoding"] != "ecpoint":
                    wrapper.add("WrongCurve")
                if wrapper & set(t["flags"]):
                    continue
                point = t["public"]
                if group["encoding"] != "ecpoint":
                    try:
                        point = spki_point(point)
                    except (ValueError, IndexError):
                        continue
                lines.append(" ".join([curve, "%s:%d" % (name, t["tcId"]), t["result"],
                                       point or "-", t["private"] or "-", t["shared"] or "-"]))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
