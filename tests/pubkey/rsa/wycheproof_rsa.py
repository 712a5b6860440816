# Prints the RSA cases of the Wycheproof files as lines of hexadecimal fields for the engine
# tests; the message digest is computed here, the engine receives the hash.
import glob
import hashlib
import json
import os
import sys

root = sys.argv[1]
pattern = sys.argv[2] if len(sys.argv) > 2 else "rsa_*_test.json"
# An optional key-size range "low-high" in bits.
low, high = (int(x) for x in (sys.argv[3] if len(sys.argv) > 3 else "0-100000").split("-"))
NAMES = {"SHA-1": "sha1", "SHA-224": "sha224", "SHA-256": "sha256", "SHA-384": "sha384",
         "SHA-512": "sha512", "SHA-512/224": "sha512_224", "SHA-512/256": "sha512_256"}
PKCS1_HASHES = {"SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"}


def digest(name, msg):
    return hashlib.new(NAMES[name], bytes.fromhex(msg)).hexdigest()


def h(x):
    return x if x else "-"


def private(k, three):
    parts = [k["modulus"], k["publicExponent"], k["privateExponent"]]
    if three or "prime1" not in k:
        parts += ["-"] * 5
    else:
        parts += [k["prime1"], k["prime2"], k["exponent1"], k["exponent2"], k["coefficient"]]
    return " ".join(parts)


for path in sorted(glob.glob(os.path.join(root, pattern))):
    base = os.path.basename(path)
    data = json.load(open(path))
    for g in data["testGroups"]:
        kind = g["type"]
        if not low <= int(g.get("keySize", 0)) <= high:
            continue
        for t in g["tests"]:
            flags = ",".join(t["flags"]) or "-"
            tail = f"{t['result']} {t['tcId']} {flags} {base}"
            if kind == "RsassaPkcs1Verify" and g["sha"] in PKCS1_HASHES:
                k = g["publicKey"]
                print("V", g["sha"].replace("-", ""), k["modulus"], k["publicExponent"],
                      digest(g["sha"], t["msg"]), h(t["sig"]), tail)
            elif kind == "RsassaPkcs1Generate" and g["sha"] in PKCS1_HASHES:
                print("G", g["sha"].replace("-", ""), private(g["privateKey"], False),
                      digest(g["sha"], t["msg"]), h(t["sig"]), tail)
            elif (kind == "RsassaPssVerify" and g.get("mgf") == "MGF1"
                  and g["sha"] == g["mgfSha"] and g["sha"] in NAMES):
                k = g["publicKey"]
                print("P", g["sha"], g["sLen"], k["modulus"], k["publicExponent"],
                      digest(g["sha"], t["msg"]), h(t["sig"]), tail)
            elif kind == "RsaesOaepDecrypt" and g["sha"] in NAMES and g["mgfSha"] in NAMES:
                three = "three_primes" in base
                print("O", g["sha"], g["mgfSha"], private(g["privateKey"], three), h(t["ct"]),
                      h(t["msg"]), h(t["label"]), tail)
            elif kind == "RsaesPkcs1Decrypt":
                print("D", private(g["privateKey"], False), h(t["ct"]), h(t["msg"]), tail)
