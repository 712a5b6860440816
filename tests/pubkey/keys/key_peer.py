# The peer of the key-record tests: Python's cryptography, and openssl through PEM files it
# writes. Keys travel as hexadecimal numbers:
#   rsa: n e d p q    dsa: p q g y x    ec (P-256): d x y    ed25519 / ed448: private public
# Operations:
#   sign KIND HASH PSS DATA            prints the key's numbers, then the signature of DATA
#   verify KIND HASH PSS KEY... DATA SIG        prints "ok" or "bad" (cryptography)
#   openssl-verify KIND HASH PSS KEY... DATA SIG    the same through openssl
#   blob-rsa PUBLIC|PRIVATE            a BCRYPT_RSAKEY_BLOB and the key's n e p q
#   blob-ec PUBLIC|PRIVATE             a BCRYPT_ECCKEY_BLOB (P-256) and the key's d x y
import os
import struct
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed448, ed25519, padding, rsa
from cryptography.hazmat.primitives.asymmetric.utils import (decode_dss_signature,
                                                             encode_dss_signature)

HASHES = {"SHA1": hashes.SHA1, "SHA256": hashes.SHA256, "SHA384": hashes.SHA384,
          "SHA512": hashes.SHA512}


def hx(x, width=0):
    return x.to_bytes(max(width, (x.bit_length() + 7) // 8), "big").hex()


def num(s):
    return int(s, 16)


def load(kind, k):
    if kind == "rsa":
        n, e, d, p, q = map(num, k)
        pub = rsa.RSAPublicNumbers(e, n)
        priv = rsa.RSAPrivateNumbers(p, q, d, d % (p - 1), d % (q - 1), rsa.rsa_crt_iqmp(p, q),
                                     pub)
        return priv.private_key()
    if kind == "dsa":
        p, q, g, y, x = map(num, k)
        pub = dsa.DSAPublicNumbers(y, dsa.DSAParameterNumbers(p, q, g))
        return dsa.DSAPrivateNumbers(x, pub).private_key()
    if kind == "ec":
        d, x, y = map(num, k)
        return ec.EllipticCurvePrivateNumbers(
            d, ec.EllipticCurvePublicNumbers(x, y, ec.SECP256R1())).private_key()
    cls = ed25519.Ed25519PrivateKey if kind == "ed25519" else ed448.Ed448PrivateKey
    return cls.from_private_bytes(bytes.fromhex(k[0]))


def numbers(kind, key):
    if kind == "rsa":
        v = key.private_numbers()
        return [hx(v.public_numbers.n), hx(v.public_numbers.e), hx(v.d), hx(v.p), hx(v.q)]
    if kind == "dsa":
        v = key.private_numbers()
        pn = v.public_numbers.parameter_numbers
        return [hx(pn.p), hx(pn.q), hx(pn.g), hx(v.public_numbers.y), hx(v.x)]
    if kind == "ec":
        v = key.private_numbers()
        return [hx(v.private_value, 32), hx(v.public_numbers.x, 32), hx(v.public_numbers.y, 32)]
    raw = serialization.Encoding.Raw
    return [key.private_bytes(raw, serialization.PrivateFormat.Raw,
                              serialization.NoEncryption()).hex(),
            key.public_key().public_bytes(raw, serialization.PublicFormat.Raw).hex()]


def rsa_padding(h, pss):
    return padding.PSS(padding.MGF1(h), padding.PSS.DIGEST_LENGTH) if pss else padding.PKCS1v15()


def sign(kind, hname, pss, data):
    if kind == "rsa":
        key = rsa.generate_private_key(65537, 2048)
        h = HASHES[hname]()
        sig = key.sign(data, rsa_padding(h, pss), h)
    elif kind == "dsa":
        key = dsa.generate_private_key(2048)
        r, s = decode_dss_signature(key.sign(data, HASHES[hname]()))
        sig = bytes.fromhex(hx(r, 32) + hx(s, 32))
    elif kind == "ec":
        key = ec.generate_private_key(ec.SECP256R1())
        r, s = decode_dss_signature(key.sign(data, ec.ECDSA(HASHES[hname]())))
        sig = bytes.fromhex(hx(r, 32) + hx(s, 32))
    else:
        key = (ed25519.Ed25519PrivateKey if kind == "ed25519" else ed448.Ed448PrivateKey).generate()
        sig = key.sign(data)
    print(" ".join(numbers(kind, key)))
    print(sig.hex())


def der_of(sig):
    half = len(sig) // 2
    return encode_dss_signature(int.from_bytes(sig[:half], "big"), int.from_bytes(sig[half:], "big"))


def verify(kind, hname, pss, key, data, sig):
    pub = key.public_key()
    try:
        if kind == "rsa":
            h = HASHES[hname]()
            pub.verify(sig, data, rsa_padding(h, pss), h)
        elif kind == "dsa":
            pub.verify(der_of(sig), data, HASHES[hname]())
        elif kind == "ec":
            pub.verify(der_of(sig), data, ec.ECDSA(HASHES[hname]()))
        else:
            pub.verify(sig, data)
        return True
    except Exception:
        return False


def openssl_verify(kind, hname, pss, key, data, sig):
    with tempfile.TemporaryDirectory() as d:
        pem, sf, df = (os.path.join(d, f) for f in ("pub.pem", "sig.bin", "data.bin"))
        with open(pem, "wb") as f:
            f.write(key.public_key().public_bytes(serialization.Encoding.PEM,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo))
        with open(sf, "wb") as f:
            f.write(der_of(sig) if kind in ("dsa", "ec") else sig)
        with open(df, "wb") as f:
            f.write(data)
        if kind in ("ed25519", "ed448"):
            args = ["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", pem, "-rawin", "-in", df,
                    "-sigfile", sf]
        else:
            args = ["openssl", "dgst", "-" + hname.lower(), "-verify", pem, "-signature", sf]
            if pss:
                args += ["-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest"]
            args.append(df)
        return subprocess.run(args, capture_output=True).returncode == 0


def blob_rsa(public):
    key = rsa.generate_private_key(65537, 2048)
    v = key.private_numbers()
    n, e = v.public_numbers.n, v.public_numbers.e
    parts = [bytes.fromhex(hx(e)), bytes.fromhex(hx(n, 256))]
    if not public:
        parts += [bytes.fromhex(hx(v.p, 128)), bytes.fromhex(hx(v.q, 128))]
    magic = b"RSA1" if public else b"RSA2"
    header = magic + struct.pack("<IIIII", 2048, len(parts[0]), len(parts[1]),
                                 0 if public else 128, 0 if public else 128)
    print((header + b"".join(parts)).hex())
    print(" ".join([hx(n), hx(e), hx(v.p), hx(v.q), hx(v.d)]))


def blob_ec(public):
    key = ec.generate_private_key(ec.SECP256R1())
    v = key.private_numbers()
    x, y, d = hx(v.public_numbers.x, 32), hx(v.public_numbers.y, 32), hx(v.private_value, 32)
    magic = b"ECS1" if public else b"ECS2"
    body = bytes.fromhex(x + y + ("" if public else d))
    print((magic + struct.pack("<I", 32) + body).hex())
    print(d, x, y)


op, a = sys.argv[1], sys.argv[2:]
if op == "sign":
    sign(a[0], a[1], a[2] == "1", bytes.fromhex(a[3]))
elif op in ("verify", "openssl-verify"):
    kind = a[0]
    key = load(kind, a[3:-2])
    check = verify if op == "verify" else openssl_verify
    ok = check(kind, a[1], a[2] == "1", key, bytes.fromhex(a[-2]), bytes.fromhex(a[-1]))
    print("ok" if ok else "bad")
elif op == "blob-rsa":
    blob_rsa(a[0] == "PUBLIC")
elif op == "blob-ec":
    blob_ec(a[0] == "PUBLIC")
