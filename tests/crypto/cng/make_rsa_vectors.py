#!/usr/bin/python3
"""Writes rsa_peer_vectors.h: an RSA-2048 key made by Python's cryptography package as a CNG
private-key blob, with signatures and a ciphertext made by the same package for the platform-key
tests (which run under Wine, where Python cannot be started)."""
import hashlib
import struct

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
n = key.private_numbers()
be = lambda v, size: v.to_bytes(size, "big")
exp = be(n.public_numbers.e, 3)
blob = struct.pack("<6I", 0x32415352, 2048, 3, 256, 128, 128)
blob += exp + be(n.public_numbers.n, 256) + be(n.p, 128) + be(n.q, 128)
message = b"signed by the peer"
digest = hashlib.sha256(message).digest()
pkcs1 = key.sign(message, padding.PKCS1v15(), hashes.SHA256())
pss = key.sign(message, padding.PSS(padding.MGF1(hashes.SHA256()), 32), hashes.SHA256())
oaep = key.public_key().encrypt(
    b"secret for the platform key",
    padding.OAEP(padding.MGF1(hashes.SHA1()), hashes.SHA1(), None))
with open("rsa_peer_vectors.h", "w") as f:
    f.write("// Written by make_rsa_vectors.py (Python cryptography); do not edit.\n#pragma once\n\n")
    f.write("namespace tavrel::test::rsa_peer {\n\n")
    for name, value in (("kPrivateBlob", blob), ("kDigest", digest), ("kPKCS1Signature", pkcs1),
                        ("kPSSSignature", pss), ("kOAEPCiphertext", oaep)):
        f.write("inline constexpr char %s[] =\n" % name)
        text = value.hex()
        for i in range(0, len(text), 96):
            f.write('    "%s"\n' % text[i:i + 96])
        f.write("    ;\n")
    f.write('inline constexpr char kOAEPPlaintext[] = "secret for the platform key";\n\n')
    f.write("}  // namespace tavrel::test::rsa_peer\n")
