#!/usr/bin/python3
"""Writes keys made by python3-cryptography and the CNG key blobs packed from them with struct,
one "name hex" line each, on standard output: the reference of the blob writer and reader tests."""
import os
import struct


from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import dsa, ec, rsa
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature

out = []


def put(name, data):
    out.append("%s %s" % (name, data.hex()))


def be(value, size=None):
    if size is None:
        size = max(1, (value.bit_length() + 7) // 8)
    return value.to_bytes(size, "big")


# RSA: the three blobs of one key, parts at their own lengths.
k = rsa.generate_private_key(65537, 2048).private_numbers()
pub = k.public_numbers
half = len(be(k.p))
parts = {"e": be(pub.e), "n": be(pub.n), "p": be(k.p), "q": be(k.q, half), "dp": be(k.dmp1, half),
         "dq": be(k.dmq1, half), "qi": be(k.iqmp, half), "d": be(k.d, len(be(pub.n)))}
for name, value in parts.items():
    put("rsa." + name, value)
e, n, p, q = parts["e"], parts["n"], parts["p"], parts["q"]
put("rsa.RSA1", b"RSA1" + struct.pack("<5I", len(n) * 8, len(e), len(n), 0, 0) + e + n)
put("rsa.RSA2", b"RSA2" + struct.pack("<5I", len(n) * 8, len(e), len(n), len(p), len(q)) +
    e + n + p + q)
put("rsa.RSA3", b"RSA3" + struct.pack("<5I", len(n) * 8, len(e), len(n), len(p), len(q)) +
    e + n + p + q + parts["dp"] + parts["dq"] + parts["qi"] + parts["d"])


# DSA: version 1 with and without a seed, version 2 for 2048/256 and 3072/256.
def dsa_case(name, bits, seed, counter):
    private_key = dsa.generate_private_key(bits)
    key = private_key.private_numbers()
    if bits == 1024 and not seed:
        # A SHA-1 signature of the key, DER as OpenSSL writes it.
        digest = hashes.Hash(hashes.SHA1())
        digest.update(b"platform DSA")
        put(name + ".digest", digest.finalize())
        put(name + ".signature", private_key.sign(b"platform DSA", hashes.SHA1()))
    pn = key.public_numbers.parameter_numbers
    cb = bits // 8
    qlen = (pn.q.bit_length() + 7) // 8
    put(name + ".p", be(pn.p, cb))
    put(name + ".q", be(pn.q, qlen))
    put(name + ".g", be(pn.g, cb))
    put(name + ".y", be(key.public_numbers.y, cb))
    put(name + ".x", be(key.x, qlen))
    put(name + ".seed", seed)
    put(name + ".counter", struct.pack(">I", counter))
    count = struct.pack(">I", counter) if seed else b"\xff" * 4
    seed_bytes = seed if seed else b"\xff" * qlen
    tail = be(pn.q, qlen) + be(pn.p, cb) + be(pn.g, cb) + be(key.public_numbers.y, cb)
    if bits <= 1024:
        head = lambda magic: magic + struct.pack("<I", cb) + count + seed_bytes
    else:
        head = lambda magic: magic + struct.pack("<5I", cb, 1, 1, len(seed_bytes), qlen) + \
            count + seed_bytes
    v = bits > 1024
    put(name + ".public", head(b"DPB2" if v else b"DSPB") + tail)
    put(name + ".private", head(b"DPV2" if v else b"DSPV") + tail + be(key.x, qlen))


dsa_case("dsa1024seed", 1024, os.urandom(20), 1234)
dsa_case("dsa1024", 1024, b"", 0)
dsa_case("dsa2048", 2048, b"", 0)
dsa_case("dsa3072", 3072, os.urandom(32), 99)

# EC: blobs of one key per curve; the P-521 d is fitted to 66 bytes.
for digit, curve, size in ((1, ec.SECP256R1(), 32), (3, ec.SECP384R1(), 48),
                           (5, ec.SECP521R1(), 66)):
    while True:
        key = ec.generate_private_key(curve)
        nums = key.private_numbers()
        # A d shorter than the coordinate size checks the fitting.
        if curve.name != "secp521r1" or nums.private_value.bit_length() <= 520:
            break
    x = be(nums.public_numbers.x, size)
    y = be(nums.public_numbers.y, size)
    d = be(nums.private_value, size)
    name = "ec%d" % digit
    put(name + ".x", be(nums.public_numbers.x))
    put(name + ".y", be(nums.public_numbers.y))
    put(name + ".d", be(nums.private_value))
    for kind in (b"S", b"K"):
        put("%s.EC%s%d" % (name, kind.decode(), digit),
            b"EC" + kind + str(digit).encode() + struct.pack("<I", size) + x + y)
        put("%s.EC%s%d" % (name, kind.decode(), digit + 1),
            b"EC" + kind + str(digit + 1).encode() + struct.pack("<I", size) + x + y + d)

# A DER ECDSA signature on P-256 whose r has a leading zero byte (r of 256 bits).
key = ec.generate_private_key(ec.SECP256R1())
while True:
    der = key.sign(b"message", ec.ECDSA(hashes.SHA256()))
    r, s = decode_dss_signature(der)
    if r.bit_length() == 256 and s.bit_length() > 248:
        break
put("ecdsa.der", der)
put("ecdsa.raw", be(r, 32) + be(s, 32))

# DH over the 2048-bit MODP group: a 255-byte peer value is left-padded to cbKey 256.
P = int("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
        "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
        "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA4836"
        "1C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804"
        "F1746C08CA18217C32905E462E36CE3BE39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6"
        "955817183995497CEA956AE515D2261898FA051015728E5A8AACAA68FFFFFFFFFFFFFFFF", 16)
x = int.from_bytes(os.urandom(32), "big")
peer = int.from_bytes(b"\x00" + os.urandom(255), "big") | (1 << 2032)
y = pow(2, x, P)
p = be(P, 256)
put("dh.p", p)
put("dh.x", be(x))
put("dh.y", be(y))
put("dh.peer", be(peer))
put("dh.DHPM", struct.pack("<I", 12 + 512) + b"DHPM" + struct.pack("<I", 256) + p + be(2, 256))
put("dh.DHPB", b"DHPB" + struct.pack("<I", 256) + p + be(2, 256) + be(peer, 256))
put("dh.DHPV", b"DHPV" + struct.pack("<I", 256) + p + be(2, 256) + be(y, 256) + be(x, 256))

print("\n".join(out))
