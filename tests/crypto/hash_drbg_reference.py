#!/usr/bin/python3
"""Hash_DRBG of NIST SP 800-90A (10.1.1) over hashlib, the reference of hash_drbg_test.cpp.

Prints the expected values of the known-answer cases: the returned bits of two generate calls,
and the SHA-256 of a 70,000-byte request (two generate steps of 65,536 and 4,464 bytes)."""
import hashlib

SEEDLEN = {"sha1": 440, "sha224": 440, "sha256": 440, "sha384": 888, "sha512": 888}


class HashDRBG:
    def __init__(self, name, entropy, nonce=b"", pers=b""):
        self.name = name
        self.seedlen = SEEDLEN[name]
        self._update(entropy + nonce + pers)

    def _h(self, data):
        return hashlib.new(self.name, data).digest()

    def _df(self, data):
        out, counter = b"", 1
        while len(out) * 8 < self.seedlen:
            out += self._h(bytes([counter]) + self.seedlen.to_bytes(4, "big") + data)
            counter += 1
        return out[: self.seedlen // 8]

    def _add(self, *values):
        mod = 1 << self.seedlen
        total = sum(int.from_bytes(v, "big") for v in values) % mod
        return total.to_bytes(self.seedlen // 8, "big")

    def _update(self, seed):
        self.v = self._df(seed)
        self.c = self._df(b"\x00" + self.v)
        self.counter = 1

    def reseed(self, entropy, additional=b""):
        self._update(b"\x01" + self.v + entropy + additional)

    def generate(self, count, additional=b""):
        if additional:
            w = self._h(b"\x02" + self.v + additional)
            self.v = self._add(self.v, w)
        out, data = b"", self.v
        while len(out) < count:
            out += self._h(data)
            data = self._add(data, b"\x01")
        h = self._h(b"\x03" + self.v)
        self.v = self._add(self.v, h, self.c, self.counter.to_bytes(4, "big"))
        self.counter += 1
        return out[:count]


if __name__ == "__main__":
    entropy = bytes(range(32))
    nonce = bytes(range(0x80, 0x90))
    for name in ("sha256", "sha512", "sha1"):
        d = HashDRBG(name, entropy, nonce, b"personal")
        print(name, d.generate(40).hex(), d.generate(40, b"extra").hex())
    d = HashDRBG("sha256", entropy)
    big = d.generate(65536) + d.generate(70000 - 65536)
    print("big", hashlib.sha256(big).hexdigest(), d.generate(16).hex())
    d = HashDRBG("sha256", entropy)
    d.reseed(bytes(range(32, 64)), b"add")
    print("reseed", d.generate(32).hex())
