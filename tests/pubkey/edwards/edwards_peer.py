#!/usr/bin/env python3
"""Raw-key peer for the Edwards and Montgomery tests, over pyca/cryptography.

Usage: edwards_peer.py DIR. Reads DIR/ours.txt ("name hex" lines: our public keys, a message
and our signatures), verifies our signatures, makes its own keys, signatures and shared secrets
with our public keys, and writes them to DIR/peer.txt in the same form.
"""
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed448, ed25519, x448, x25519

RAW = serialization.Encoding.Raw


def raw_private(key):
    return key.private_bytes(RAW, serialization.PrivateFormat.Raw, serialization.NoEncryption())


def raw_public(key):
    return key.public_key().public_bytes(RAW, serialization.PublicFormat.Raw)


def main():
    folder = sys.argv[1]
    ours = {}
    with open(folder + "/ours.txt") as f:
        for line in f:
            name, value = line.split()
            ours[name] = bytes.fromhex(value)
    msg = ours["msg"]
    out = {}
    for name, module in (("ed25519", ed25519.Ed25519PublicKey), ("ed448", ed448.Ed448PublicKey)):
        try:
            module.from_public_bytes(ours[name + "_pub"]).verify(ours[name + "_sig"], msg)
            out[name + "_ok"] = b"\x01"
        except InvalidSignature:
            out[name + "_ok"] = b"\x00"
    for name, module in (("ed25519", ed25519.Ed25519PrivateKey),
                         ("ed448", ed448.Ed448PrivateKey)):
        key = module.generate()
        out[name + "_priv"] = raw_private(key)
        out[name + "_pub"] = raw_public(key)
        out[name + "_sig"] = key.sign(msg)
    for name, private, public in (("x25519", x25519.X25519PrivateKey, x25519.X25519PublicKey),
                                  ("x448", x448.X448PrivateKey, x448.X448PublicKey)):
        key = private.generate()
        out[name + "_priv"] = raw_private(key)
        out[name + "_pub"] = raw_public(key)
        out[name + "_shared"] = key.exchange(public.from_public_bytes(ours[name + "_pub"]))
    with open(folder + "/peer.txt", "w") as f:
        for name, value in out.items():
            f.write("%s %s\n" % (name, value.hex()))


if __name__ == "__main__":
    main()
