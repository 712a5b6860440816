#!/usr/bin/python3
"""Flattens the EC vectors of the shared folder on the prime curves of the curve table into one
line per case (hexadecimal, '-' for an absent field):
  keyver CURVE QX QY PASSED                      ACVP ECDSA keyVer
  sigver CURVE HASH MSG QX QY R S PASSED         ACVP ECDSA sigVer, pyca FIPS 186-3 SigVer.rsp
  detecdsa CURVE HASH MSG QX QY R S              ACVP DetECDSA sigGen with the expected r, s
  kas CURVE D QX QY Z PASSED                     ACVP KAS-ECC-SSC (VAL groups)
  fax CURVE KDFHASH TAGBYTES DCAVS QCAVSX QCAVSY DIUT QIUTX QIUTY OI Z DKM MACDATA NONCE TAG
      PASSED
                                                 pyca ECDH KAS fax files (ZZOnly and KDFConcat)
  ecdh CURVE D QX QY ZX                          pyca brainpool.txt (RFC 7027)
  point CURVE ENCODED X Y                        pyca EC/compressed_points.txt
Argument: the vectors folder."""
import bz2
import json
import os
import re
import sys

ROOT = sys.argv[1]
CURVES = {"P-256": "secp256r1", "P-384": "secp384r1", "P-521": "secp521r1",
          "SECP256R1": "secp256r1", "SECP384R1": "secp384r1", "SECP521R1": "secp521r1",
          "SECP256K1": "secp256k1", "brainpoolP256r1": "brainpoolp256r1",
          "brainpoolP384r1": "brainpoolp384r1", "brainpoolP512r1": "brainpoolp512r1"}
HASHES = {"SHA2-224": "sha224", "SHA2-256": "sha256", "SHA2-384": "sha384", "SHA2-512": "sha512",
          "SHA2-512/224": "sha512/224", "SHA2-512/256": "sha512/256", "SHA3-224": "sha3_224",
          "SHA3-256": "sha3_256", "SHA3-384": "sha3_384", "SHA3-512": "sha3_512",
          "SHA-1": "sha1", "SHA-224": "sha224", "SHA-256": "sha256", "SHA-384": "sha384",
          "SHA-512": "sha512", "SHA1": "sha1", "SHA224": "sha224", "SHA256": "sha256",
          "SHA384": "sha384", "SHA512": "sha512"}


def h(text):
    """Lower-case hexadecimal of whole bytes (the RSP files drop a leading zero digit)."""
    if not text:
        return "-"
    return ("0" + text if len(text) % 2 else text).lower()


def acvp(name):
    def load(kind):
        with bz2.open(os.path.join(ROOT, "acvp", kind, name + ".bz2")) as f:
            return json.load(f)[1:]
    expected = {}
    for vector_set in load("expected"):
        for group in vector_set["testGroups"]:
            for test in group["tests"]:
                expected[(vector_set["vsId"], test["tcId"])] = (group, test)
    for vector_set in load("vectors"):
        for group in vector_set["testGroups"]:
            for test in group["tests"]:
                yield vector_set, group, test, expected[(vector_set["vsId"], test["tcId"])]


def acvp_lines():
    for vs, group, test, (egroup, etest) in acvp("ECDSA"):
        curve = CURVES.get(group["curve"])
        if not curve:
            continue
        passed = "1" if etest["testPassed"] else "0"
        if vs["mode"] == "keyVer":
            print("keyver", curve, h(test["qx"]), h(test["qy"]), passed)
        elif vs["mode"] == "sigVer":
            print("sigver", curve, HASHES[group["hashAlg"]], h(test["message"]), h(test["qx"]),
                  h(test["qy"]), h(test["r"]), h(test["s"]), passed)
    for vs, group, test, (egroup, etest) in acvp("DetECDSA"):
        curve = CURVES.get(group["curve"])
        if curve and group["hashAlg"] in ("SHA2-224", "SHA2-256", "SHA2-384", "SHA2-512"):
            print("detecdsa", curve, HASHES[group["hashAlg"]], h(test["message"]),
                  h(egroup["qx"]), h(egroup["qy"]), h(etest["r"]), h(etest["s"]))
    for vs, group, test, (egroup, etest) in acvp("KAS-ECC-SSC"):
        curve = CURVES.get(group["domainParameterGenerationMode"])
        if not curve or group["testType"] != "VAL":
            continue
        kind = "ephemeral" if "ephemeralPrivateIut" in test else "static"
        print("kas", curve, h(test[kind + "PrivateIut"]), h(test[kind + "PublicServerX"]),
              h(test[kind + "PublicServerY"]), h(test["z"]), "1" if etest["testPassed"] else "0")


def records(path):
    """The key = value records of a NIST response file, each with the section it is in."""
    section, record = "", {}
    for line in open(path):
        line = line.strip()
        if line.startswith("[") and "=" not in line:
            if record:
                yield section, record
                record = {}
            section = line[1:-1]
        elif "=" in line:
            key, value = (part.strip() for part in line.split("=", 1))
            if key in record:
                yield section, record
                record = {}
            record[key] = value
        elif not line and record:
            yield section, record
            record = {}
    if record:
        yield section, record


def pyca_lines():
    base = os.path.join(ROOT, "pyca-vectors", "asymmetric")
    for section, r in records(os.path.join(base, "ECDSA", "FIPS_186-3", "SigVer.rsp")):
        curve_name, _, hash_name = section.partition(",")
        curve = CURVES.get(curve_name)
        if curve and "Msg" in r:
            print("sigver", curve, HASHES[hash_name], h(r["Msg"]), h(r["Qx"]), h(r["Qy"]),
                  h(r["R"]), h(r["S"]), "1" if r["Result"].startswith("P") else "0")
    for name in sorted(os.listdir(os.path.join(base, "ECDH"))):
        if not name.endswith(".fax"):
            continue
        path = os.path.join(base, "ECDH", name)
        sets, current = {}, None
        for line in open(path):
            m = re.match(r"\[(E[A-Z])\]", line.strip())
            if m:
                current = sets.setdefault(m.group(1), {})
            m = re.match(r"\[Curve selected:\s*(\S+)\]", line.strip())
            if m and current is not None:
                current["curve"] = m.group(1)
            m = re.match(r"\[HMAC Tag length\(in bits\):\s*(\d+)\]", line.strip())
            if m and current is not None:
                current["tag"] = int(m.group(1)) // 8
        for section, r in records(path):
            m = re.match(r"(E[A-Z]) - (SHA\d+)", section)
            if not m or "dsIUT" not in r:
                continue
            info = sets[m.group(1)]
            curve = CURVES.get(info["curve"])
            if not curve:
                continue
            kdf = HASHES[m.group(2)] if "DKM" in r else "-"
            print("fax", curve, kdf, info.get("tag", 0), h(r["dsCAVS"]), h(r["QsCAVSx"]),
                  h(r["QsCAVSy"]), h(r["dsIUT"]), h(r["QsIUTx"]), h(r["QsIUTy"]), h(r.get("OI")),
                  h(r["Z"]), h(r.get("DKM")), h(r.get("MacData")), h(r.get("Nonce")), h(r.get("CAVSTag")),
                  "1" if r["Result"].startswith("P") else "0")
    for section, r in records(os.path.join(base, "ECDH", "brainpool.txt")):
        curve = CURVES.get(r.get("curve"))
        if curve:
            print("ecdh", curve, h(r["dA"]), h(r["x_qB"]), h(r["y_qB"]), h(r["x_Z"]))
            print("ecdh", curve, h(r["dB"]), h(r["x_qA"]), h(r["y_qA"]), h(r["x_Z"]))
    for section, r in records(os.path.join(base, "EC", "compressed_points.txt")):
        curve = CURVES.get(r.get("CURVE"))
        if curve:
            print("point", curve, h(r["POINT"]), h(r["X"]), h(r["Y"]))


acvp_lines()
pyca_lines()
