# The DSA peer of the engine tests. "wycheproof DIR" prints the cases of the Wycheproof DSA files
# (hash computed here); the other operations use python3-cryptography and openssl with the key
# as numbers (hexadecimal p q g y x).
import glob
import hashlib
import json
import os
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import dsa, utils

NAMES = {"SHA-1": "sha1", "SHA-224": "sha224", "SHA-256": "sha256"}


def key(p, q, g, y, x):
    pn = dsa.DSAParameterNumbers(int(p, 16), int(q, 16), int(g, 16))
    return dsa.DSAPrivateNumbers(int(x, 16), dsa.DSAPublicNumbers(int(y, 16), pn)).private_key()


def der_int(v):
    b = v.to_bytes(v.bit_length() // 8 + 1, "big")
    return der(0x02, b)


def der(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        lb = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(lb)]) + lb
    return bytes([tag]) + head + body


op, a = sys.argv[1], sys.argv[2:]
if op == "wycheproof":
    for path in sorted(glob.glob(os.path.join(a[0], "dsa_*_test.json"))):
        base = os.path.basename(path)
        for g in json.load(open(path))["testGroups"]:
            k = g["publicKey"]
            for t in g["tests"]:
                h = hashlib.new(NAMES[g["sha"]], bytes.fromhex(t["msg"])).hexdigest()
                print(k["p"], k["q"], k["g"], k["y"], h, t["sig"] or "-", t["result"], t["tcId"],
                      base)
elif op == "sign":
    # A DER signature from the peer, given to the engine as raw r || s of q's length.
    k = key(*a[0:5])
    r, s = utils.decode_dss_signature(k.sign(bytes.fromhex(a[5]), hashes.SHA256()))
    n = (k.parameters().parameter_numbers().q.bit_length() + 7) // 8
    print((r.to_bytes(n, "big") + s.to_bytes(n, "big")).hex())
elif op == "verify":
    k = key(*a[0:5])
    sig = bytes.fromhex(a[6])
    half = len(sig) // 2
    der_sig = utils.encode_dss_signature(int.from_bytes(sig[:half], "big"),
                                         int.from_bytes(sig[half:], "big"))
    try:
        k.public_key().verify(der_sig, bytes.fromhex(a[5]), hashes.SHA256())
        print("ok")
    except Exception:
        print("bad")
elif op == "check-params":
    body = b"".join(der_int(int(x, 16)) for x in a[0:3])
    import base64
    pem = ("-----BEGIN DSA PARAMETERS-----\n" + base64.encodebytes(der(0x30, body)).decode() +
           "-----END DSA PARAMETERS-----\n")
    with tempfile.TemporaryDirectory() as d:
        f = os.path.join(d, "params.pem")
        open(f, "w").write(pem)
        r = subprocess.run(["openssl", "pkeyparam", "-in", f, "-check", "-noout"],
                           capture_output=True, text=True)
        print("ok" if r.returncode == 0 and "valid" in (r.stdout + r.stderr).lower() else "bad")
elif op == "verify-numbers":
    # DSA verification with plain integers, for groups the cryptography package refuses (a q of
    # any bit length): p q g y, the hash in hexadecimal (its leftmost bits of q taken), raw r || s.
    p, q, g, y = (int(v, 16) for v in a[0:4])
    h = bytes.fromhex(a[4])
    sig = bytes.fromhex(a[5])
    half = len(sig) // 2
    r, s = int.from_bytes(sig[:half], "big"), int.from_bytes(sig[half:], "big")
    z = int.from_bytes(h, "big") >> max(0, 8 * len(h) - q.bit_length())
    ok = 0 < r < q and 0 < s < q
    if ok:
        w = pow(s, -1, q)
        v = pow(g, z * w % q, p) * pow(y, r * w % q, p) % p % q
        ok = v == r
    print("ok" if ok else "bad")
