"""An independent TLS record codec for the record tests, on python3-cryptography.

record_peer.py open KIND VERSION KEY IV MACKEY SEQ RECORD   -> plaintext "TYPE:CONTENT" in hex
record_peer.py seal KIND VERSION KEY IV MACKEY SEQ TYPE DATA -> the whole record in hex
KIND: gcm, ccm, chacha (AEAD), cbc-sha1, cbc-sha256, cbc-sha384 (AES, MAC-then-encrypt).
VERSION: 0301, 0302, 0303, 0304. IV: the AEAD IV (4 or 12 bytes) or the CBC chaining value.
"""
import hashlib
import hmac
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESCCM, AESGCM, ChaCha20Poly1305

MACS = {"cbc-sha1": hashlib.sha1, "cbc-sha256": hashlib.sha256, "cbc-sha384": hashlib.sha384}


def aead(kind, key):
    return {"gcm": AESGCM, "ccm": AESCCM, "chacha": ChaCha20Poly1305}[kind](key)


def nonce_of(iv, seq, explicit=None):
    if len(iv) == 4:
        return iv + (explicit if explicit is not None else struct.pack(">Q", seq))
    return bytes(a ^ b for a, b in zip(iv, b"\0\0\0\0" + struct.pack(">Q", seq)))


def seal(kind, version, key, iv, mackey, seq, ctype, data):
    tls13 = version == 0x0304
    if kind in MACS:
        mac = hmac.new(mackey, struct.pack(">QBHH", seq, ctype, version, len(data)) + data,
                       MACS[kind]).digest()
        body = data + mac
        pad = 15 - len(body) % 16
        body += bytes([pad]) * (pad + 1)
        if version >= 0x0302:
            iv = os.urandom(16)
        enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
        frag = (iv if version >= 0x0302 else b"") + enc.update(body) + enc.finalize()
        return struct.pack(">BHH", ctype, version, len(frag)) + frag
    if tls13:
        inner = data + bytes([ctype])
        header = struct.pack(">BHH", 23, 0x0303, len(inner) + 16)
        return header + aead(kind, key).encrypt(nonce_of(iv, seq), inner, header)
    explicit = struct.pack(">Q", seq ^ 0x5A5A) if len(iv) == 4 else b""
    aad = struct.pack(">QBHH", seq, ctype, version, len(data))
    ct = aead(kind, key).encrypt(nonce_of(iv, seq, explicit or None), data, aad)
    frag = explicit + ct
    return struct.pack(">BHH", ctype, version, len(frag)) + frag


def open_record(kind, version, key, iv, mackey, seq, record):
    ctype, rversion, length = struct.unpack(">BHH", record[:5])
    frag = record[5:]
    if kind in MACS:
        if version >= 0x0302:
            iv, frag = frag[:16], frag[16:]
        dec = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
        plain = dec.update(frag) + dec.finalize()
        pad = plain[-1]
        if any(b != pad for b in plain[-pad - 1:]):
            return None
        size = MACS[kind]().digest_size
        body = plain[:-pad - 1]
        data, mac = body[:-size], body[-size:]
        want = hmac.new(mackey, struct.pack(">QBHH", seq, ctype, version, len(data)) + data,
                        MACS[kind]).digest()
        return (ctype, data) if hmac.compare_digest(mac, want) else None
    if version == 0x0304:
        inner = aead(kind, key).decrypt(nonce_of(iv, seq), frag, record[:5]).rstrip(b"\0")
        return inner[-1], inner[:-1]
    explicit = frag[:8] if len(iv) == 4 else None
    ct = frag[8:] if explicit else frag
    aad = struct.pack(">QBHH", seq, ctype, rversion, len(ct) - 16)
    return ctype, aead(kind, key).decrypt(nonce_of(iv, seq, explicit), ct, aad)


def main(argv):
    op, kind, version = argv[1], argv[2], int(argv[3], 16)
    key, iv, mackey = (bytes.fromhex(a) for a in argv[4:7])
    seq = int(argv[7])
    if op == "seal":
        print(seal(kind, version, key, iv, mackey, seq, int(argv[8]), bytes.fromhex(argv[9])).hex())
    else:
        got = open_record(kind, version, key, iv, mackey, seq, bytes.fromhex(argv[8]))
        print("FAIL" if got is None else "%02x:%s" % (got[0], got[1].hex()))


main(sys.argv)
