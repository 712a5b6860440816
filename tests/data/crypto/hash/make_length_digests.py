#!/usr/bin/python3
# Writes length_digests.txt: for every hash id, SHA-256 over the concatenated digests of the
# messages of every length in LENGTHS (message byte i is (7 * i + 1) mod 256), computed with
# Python's hashlib and pycryptodome (MD2, MD4, Keccak). Run from this folder:
#   /usr/bin/python3 make_length_digests.py > length_digests.txt
import hashlib
from Cryptodome.Hash import MD2, MD4, keccak

LENGTHS = list(range(0, 301)) + [335, 336, 337, 511, 512, 513, 1023, 1024, 1025]


def h(name):
    return lambda m: hashlib.new(name, m).digest()


ALGORITHMS = [
    (0, "sha1", h("sha1")),
    (1, "md5", h("md5")),
    (2, "sha256", h("sha256")),
    (3, "sha224", h("sha224")),
    (4, "sha512", h("sha512")),
    (5, "sha512_224", h("sha512_224")),
    (6, "sha512_256", h("sha512_256")),
    (7, "sha384", h("sha384")),
    (8, "ripemd160", h("ripemd160")),
    (9, "md4", lambda m: MD4.new(m).digest()),
    (10, "md2", lambda m: MD2.new(m).digest()),
    (11, "md5sha1", lambda m: hashlib.md5(m).digest() + hashlib.sha1(m).digest()),
    (12, "sha3_224", h("sha3_224")),
    (13, "sha3_256", h("sha3_256")),
    (14, "sha3_384", h("sha3_384")),
    (15, "sha3_512", h("sha3_512")),
    (16, "shake128", lambda m: hashlib.shake_128(m).digest(32)),
    (17, "shake256", lambda m: hashlib.shake_256(m).digest(64)),
    # The same ids with the original Keccak padding.
    (12, "keccak224", lambda m: keccak.new(data=m, digest_bits=224).digest()),
    (13, "keccak256", lambda m: keccak.new(data=m, digest_bits=256).digest()),
    (14, "keccak384", lambda m: keccak.new(data=m, digest_bits=384).digest()),
    (15, "keccak512", lambda m: keccak.new(data=m, digest_bits=512).digest()),
]

message = bytes((7 * i + 1) % 256 for i in range(max(LENGTHS)))
print("# id name sha256(digest(len 0) || digest(len 1) || ...), lengths 0-300, 335-337, 511-513, 1023-1025")
for ident, name, fn in ALGORITHMS:
    joined = b"".join(fn(message[:n]) for n in LENGTHS)
    print(ident, name, hashlib.sha256(joined).hexdigest())
