"""Peer for the cipher differential tests: encrypts each case of the input file with the
Python `cryptography` package and writes one hex result per line.

Input lines: algorithm key iv aad data (hex; "-" for empty). Results: the ciphertext, followed by
the 16-byte tag for the AEAD algorithms.
"""
import sys
import warnings

warnings.filterwarnings("ignore")

from cryptography.hazmat.primitives import padding  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, AESOCB3, ChaCha20Poly1305  # noqa: E402


def block(algorithm, key):
    return {
        "aes": algorithms.AES,
        "tdes": algorithms.TripleDES,
        "bf": algorithms.Blowfish,
        "cast5": algorithms.CAST5,
        "idea": algorithms.IDEA,
    }[algorithm](key)


def run(name, key, iv, aad, data):
    if name == "gcm":
        return AESGCM(key).encrypt(iv, data, aad)
    if name == "chapoly":
        return ChaCha20Poly1305(key).encrypt(iv, data, aad)
    if name == "ocb":
        return AESOCB3(key).encrypt(iv, data, aad)
    if name == "rc4":
        return Cipher(algorithms.ARC4(key), None).encryptor().update(data)
    if name == "chacha20":  # iv: 4-byte little-endian counter then the 12-byte nonce
        return Cipher(algorithms.ChaCha20(key, iv), None).encryptor().update(data)
    if name == "xts":
        enc = Cipher(algorithms.AES(key), modes.XTS(iv)).encryptor()
        return enc.update(data) + enc.finalize()
    algorithm, mode = name.split("-", 1)
    pad = mode.endswith("+pkcs7")
    mode = mode.replace("+pkcs7", "")
    cipher = block(algorithm, key)
    m = {
        "ecb": lambda: modes.ECB(),
        "cbc": lambda: modes.CBC(iv),
        "cfb": lambda: modes.CFB(iv),
        "cfb8": lambda: modes.CFB8(iv),
        "ofb": lambda: modes.OFB(iv),
        "ctr": lambda: modes.CTR(iv),
    }[mode]()
    if pad:
        padder = padding.PKCS7(cipher.block_size).padder()
        data = padder.update(data) + padder.finalize()
    enc = Cipher(cipher, m).encryptor()
    return enc.update(data) + enc.finalize()


def main():
    def unhex(s):
        return b"" if s == "-" else bytes.fromhex(s)

    with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
        for line in f:
            parts = line.split()
            if len(parts) != 5:
                continue
            out.write(run(parts[0], *(unhex(p) for p in parts[1:])).hex() + "\n")


main()
