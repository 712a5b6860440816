# The RSA peer of the engine tests: python3-cryptography and openssl with keys given as numbers
# (hexadecimal n e d p q). Prints one line of hexadecimal, or "ok"/"bad" for a verification.
import os
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa, utils

HASHES = {"SHA1": hashes.SHA1, "SHA224": hashes.SHA224, "SHA256": hashes.SHA256,
          "SHA384": hashes.SHA384, "SHA512": hashes.SHA512, "MD5": hashes.MD5}


def private_key(n, e, d, p, q):
    n, e, d, p, q = (int(x, 16) for x in (n, e, d, p, q))
    return rsa.RSAPrivateNumbers(p, q, d, rsa.rsa_crt_dmp1(d, p), rsa.rsa_crt_dmq1(d, q),
                                 rsa.rsa_crt_iqmp(p, q), rsa.RSAPublicNumbers(e, n)).private_key()


def public_key(n, e):
    return rsa.RSAPublicNumbers(int(e, 16), int(n, 16)).public_key()


def salt(s):
    return padding.PSS.DIGEST_LENGTH if int(s) < 0 else int(s)


def openssl(args, key, data):
    with tempfile.TemporaryDirectory() as d:
        kf = os.path.join(d, "key.pem")
        with open(kf, "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
        inf = os.path.join(d, "in.bin")
        with open(inf, "wb") as f:
            f.write(data)
        return subprocess.run(["openssl"] + args + ["-inkey", kf, "-in", inf], check=True,
                              capture_output=True).stdout


op, a = sys.argv[1], sys.argv[2:]
b = bytes.fromhex
if op == "key":
    k = rsa.generate_private_key(65537, int(a[0]))
    v = k.private_numbers()
    nums = (v.public_numbers.n, v.public_numbers.e, v.d, v.p, v.q)
    print(" ".join(x.to_bytes((x.bit_length() + 7) // 8, "big").hex() for x in nums))
elif op == "sign-pkcs1":
    k = private_key(*a[1:6])
    print(k.sign(b(a[6]), padding.PKCS1v15(), HASHES[a[0]]()).hex())
elif op == "verify-pkcs1":
    try:
        public_key(a[1], a[2]).verify(b(a[4]), b(a[3]), padding.PKCS1v15(), HASHES[a[0]]())
        print("ok")
    except Exception:
        print("bad")
elif op == "sign-pss":
    k = private_key(*a[2:7])
    h = HASHES[a[0]]()
    print(k.sign(b(a[7]), padding.PSS(padding.MGF1(h), salt(a[1])), h).hex())
elif op == "verify-pss":
    h = HASHES[a[0]]()
    try:
        public_key(a[2], a[3]).verify(b(a[5]), b(a[4]), padding.PSS(padding.MGF1(h), salt(a[1])), h)
        print("ok")
    except Exception:
        print("bad")
elif op == "encrypt-oaep":
    pad = padding.OAEP(padding.MGF1(HASHES[a[1]]()), HASHES[a[0]](), b(a[2]) or None)
    print(public_key(a[3], a[4]).encrypt(b(a[5]), pad).hex())
elif op == "decrypt-oaep":
    pad = padding.OAEP(padding.MGF1(HASHES[a[1]]()), HASHES[a[0]](), b(a[2]) or None)
    print(private_key(*a[3:8]).decrypt(b(a[8]), pad).hex())
elif op == "encrypt-pkcs1":
    print(public_key(a[0], a[1]).encrypt(b(a[2]), padding.PKCS1v15()).hex())
elif op == "decrypt-pkcs1":
    print(private_key(*a[0:5]).decrypt(b(a[5]), padding.PKCS1v15()).hex())
elif op == "openssl-sign":
    # pkeyutl on a hash: a digest name (md5-sha1, sha256) or "raw" for no DigestInfo.
    args = ["pkeyutl", "-sign"]
    if a[0] != "raw":
        args += ["-pkeyopt", "digest:" + a[0]]
    print(openssl(args, private_key(*a[1:6]), b(a[6])).hex())
elif op == "openssl-verify":
    k = private_key(*a[1:6])
    with tempfile.TemporaryDirectory() as d:
        sf = os.path.join(d, "sig.bin")
        with open(sf, "wb") as f:
            f.write(b(a[7]))
        args = ["pkeyutl", "-verify", "-sigfile", sf]
        if a[0] != "raw":
            args += ["-pkeyopt", "digest:" + a[0]]
        try:
            openssl(args, k, b(a[6]))
            print("ok")
        except subprocess.CalledProcessError:
            print("bad")
elif op == "pem":
    with open(a[5], "wb") as f:
        f.write(private_key(*a[0:5]).private_bytes(serialization.Encoding.PEM,
                                                  serialization.PrivateFormat.TraditionalOpenSSL,
                                                  serialization.NoEncryption()))
    print("ok")
