#!/usr/bin/python3
"""The key derivations of the EC engine computed with hashlib and hmac, for one Z:
  method N hex        -- every derivation method over prepend || Z || append (12: TLS PRF of
                         label prepend and seed append)
  prf hex             -- the TLS 1.0 PRF of a 5-byte secret
  concat HASH LEN hex -- SP 800-56A concatenation KDF over Z and the other info
Arguments: Z, prepend, append (64 bytes), HMAC key, other info, all hexadecimal ('-' empty).
A hash that this Python lacks (MD2, MD4) prints '-'."""
import hashlib
import hmac
import sys


def arg(i):
    return b"" if sys.argv[i] == "-" else bytes.fromhex(sys.argv[i])


z, prepend, append, key, other = (arg(i) for i in range(1, 6))

METHOD_HASH = {0: "sha1", 1: "sha256", 2: "sha384", 3: "sha512", 4: "md2", 5: "md4", 6: "md5",
               7: "sha1", 8: "sha256", 9: "sha384", 10: "sha512", 11: "md5"}


def p_hash(name, secret, seed, length):
    out, a = b"", seed
    while len(out) < length:
        a = hmac.new(secret, a, name).digest()
        out += hmac.new(secret, a + seed, name).digest()
    return out[:length]


def tls10_prf(secret, seed, length):
    half = (len(secret) + 1) // 2
    md5 = p_hash("md5", secret[:half], seed, length)
    sha1 = p_hash("sha1", secret[len(secret) - half:], seed, length)
    return bytes(x ^ y for x, y in zip(md5, sha1))


def method(n):
    if n == 99:
        return z
    if n == 12:
        return tls10_prf(z, prepend + append, 48)
    name = METHOD_HASH.get(n, "sha1")
    try:
        if 7 <= n <= 11:
            return hmac.new(key, prepend + z + append, name).digest()
        return hashlib.new(name, prepend + z + append).digest()
    except ValueError:
        return None


def concat(name, length):
    out, counter = b"", 1
    while len(out) < length:
        out += hashlib.new(name, counter.to_bytes(4, "big") + z + other).digest()
        counter += 1
    return out[:length]


for n in list(range(14)) + [57, 99]:
    value = method(n)
    print("method", n, "-" if value is None else value.hex())
print("prf", tls10_prf(z[:5], prepend + append, 48).hex())
for name, length in (("sha256", 32), ("sha1", 32), ("sha384", 32), ("sha512", 32), ("sha1", 70),
                     ("sha256", 100)):
    print("concat", name, length, concat(name, length).hex())
