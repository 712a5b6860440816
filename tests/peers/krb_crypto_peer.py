#!/usr/bin/env python3
"""krb_crypto_peer.py FILE: impacket's Kerberos profiles as the oracle of the rc4-hmac and
des-cbc-md5 encryption and of the checksums.

Each line of FILE: "key TYPE PASSWORD SALT" prints impacket's string-to-key ("key HEX");
"enc TYPE KEY USAGE CONFOUNDER PLAIN OURS" (hex fields, "-" for empty) prints
"enc IMPACKET_CIPHER DECRYPTION_OF_OURS" with the decryption "refused" when impacket's
integrity check fails; "sum KIND KEY USAGE DATA" prints "sum HEX" (kind 1 is the CRC-32 without
complements, 7 plain MD5, else impacket's checksum type)."""
import binascii
import hashlib
import sys

from impacket.krb5 import crypto


def unhex(text):
    return b"" if text == "-" else bytes.fromhex(text)


for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "key":
        etype = int(f[1])
        # impacket's DES string-to-key joins bytes, its rc4-hmac one encodes a text.
        password = unhex(f[2]) if etype == 3 else unhex(f[2]).decode("utf-8")
        key = crypto.string_to_key(etype, password, unhex(f[3]), None)
        print("key", key.contents.hex())
    elif f[0] == "enc":
        etype = int(f[1])
        key = crypto.Key(etype, unhex(f[2]))
        usage = int(f[3])
        cipher = crypto._enctype_table[etype].encrypt(key, usage, unhex(f[5]), unhex(f[4]))
        try:
            back = crypto._enctype_table[etype].decrypt(key, usage, unhex(f[6])).hex() or "-"
        except Exception:
            back = "refused"
        print("enc", cipher.hex(), back)
    elif f[0] == "sum":
        kind = int(f[1])
        data = unhex(f[4])
        if kind == 1:
            value = (binascii.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF).to_bytes(4, "little")
        elif kind == 7:
            value = hashlib.md5(data).digest()
        else:
            profile = crypto._checksum_table[kind]
            value = profile.checksum(crypto.Key(int(f[5]), unhex(f[2])), int(f[3]), data)
        print("sum", value.hex())
    sys.stdout.flush()
