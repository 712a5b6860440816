#!/usr/bin/python3
"""Hashgen and Hash_df of the reference generator in tests/crypto/hash_drbg_reference.py, for
primes_test.cpp: one line per hash, "name V hashgen(100) hash_df(input)"."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "crypto"))
from hash_drbg_reference import HashDRBG  # noqa: E402

entropy = bytes(range(32))
nonce = bytes(range(0x80, 0x90))
for name in ("sha256", "sha512", "sha1"):
    d = HashDRBG(name, entropy, nonce, b"personal")
    out, data = b"", d.v
    while len(out) < 100:
        out += d._h(data)
        data = d._add(data, b"\x01")
    print(name, d.v.hex(), out[:100].hex(), d._df(b"some input to derive from").hex())
