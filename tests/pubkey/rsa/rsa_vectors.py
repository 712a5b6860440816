# Prints the RSA cases of the ACVP sigVer groups and of the pyca vector files (CAVP SigVer15,
# SigGen15, SigGenPSS, SigVerPSS and the PKCS #1 v2.1 OAEP and PSS examples) as lines of
# hexadecimal fields for the engine tests. The message digest is computed here; the engine
# receives the hash. Lines:
#   V hash saltLength n e digest signature result     (verify; saltLength -1 for PKCS#1 v1.5)
#   G hash n e d digest signature                     (PKCS#1 v1.5 sign, byte for byte)
#   S hash n e d p q dp dq qi digest salt signature   (PSS sign with the salt supplied; "-" for
#                                                      parts a key lacks)
#   O n e d p q dp dq qi message seed ciphertext      (OAEP SHA-1 encrypt with the seed, decrypt)
# where result is P (valid) or F; each line ends with its source and case number.
import bz2
import hashlib
import json
import os
import re
import sys

root = sys.argv[1]
ACVP_HASHES = {"SHA2-224": "SHA224", "SHA2-256": "SHA256", "SHA2-384": "SHA384",
               "SHA2-512": "SHA512"}


def digest(name, msg):
    return hashlib.new(name.lower(), bytes.fromhex(msg)).hexdigest()


def acvp():
    vectors = json.loads(bz2.open(os.path.join(root, "acvp/vectors/RSA.bz2")).read())
    expected = json.loads(bz2.open(os.path.join(root, "acvp/expected/RSA.bz2")).read())
    verdicts = {}
    for block in expected[1:]:
        for g in block["testGroups"]:
            for t in g["tests"]:
                verdicts[(g["tgId"], t["tcId"])] = t["testPassed"]
    for block in vectors[1:]:
        if block["mode"] != "sigVer":
            continue
        for g in block["testGroups"]:
            if g["hashAlg"] not in ACVP_HASHES:
                continue
            name = ACVP_HASHES[g["hashAlg"]]
            salt = g.get("saltLen", "-1") if g["sigType"] == "pss" else "-1"
            if g["sigType"] not in ("pss", "pkcs1v1.5"):
                continue
            for t in g["tests"]:
                result = "P" if str(verdicts[(g["tgId"], t["tcId"])]) == "True" else "F"
                print("V", name, salt, g["n"], g["e"], digest(name, t["message"]),
                      t["signature"], result, "acvp", t["tcId"])


def rsp(path, last):
    """The records of a CAVP response file, each ending at the field last: dictionaries of the
    fields in force there (n, e and the hash carry over to the records that follow)."""
    fields, count = {}, 0
    for line in open(path):
        m = re.match(r"^(\w+) = (.*)$", line.strip())
        if not m:
            continue
        fields[m.group(1)] = m.group(2)
        if m.group(1) == last:
            count += 1
            yield dict(fields), count


def pyca_cavp():
    base = os.path.join(root, "pyca-vectors/asymmetric/RSA/FIPS_186-2")
    for name, pss in (("SigVer15_186-3.rsp", False), ("SigVerPSS_186-3.rsp", True)):
        for f, i in rsp(os.path.join(base, name), "Result"):
            salt = str(len(f["SaltVal"]) // 2 if f["SaltVal"] != "00" else 0) if pss else "-1"
            print("V", f["SHAAlg"], salt, f["n"], f["e"], digest(f["SHAAlg"], f["Msg"]), f["S"],
                  f["Result"][0], name, i)
    # The generation responses without d are valid signatures to verify.
    for name, salt in (("SigGen15_186-3.rsp", "-1"), ("SigGenPSS_186-3.rsp", "0")):
        for f, i in rsp(os.path.join(base, name), "S"):
            print("V", f["SHAAlg"], salt, f["n"], f["e"], digest(f["SHAAlg"], f["Msg"]), f["S"],
                  "P", name, i)
    for f, i in rsp(os.path.join(base, "SigGen15_186-2.txt"), "S"):
        print("G", f["SHAAlg"], f["n"], f["e"], f["d"], digest(f["SHAAlg"], f["Msg"]), f["S"],
              "SigGen15_186-2.txt", i)
    for f, i in rsp(os.path.join(base, "SigGenPSS_186-2.txt"), "S"):
        print("S", f["SHAAlg"], f["n"], f["e"], f["d"], " ".join(["-"] * 5),
              digest(f["SHAAlg"], f["Msg"]), f["SaltVal"], f["S"], "SigGenPSS_186-2.txt", i)


def examples(name):
    """The sections of a PKCS #1 v2.1 example file: (title, hex) in file order."""
    title, hex_ = None, []
    for line in open(os.path.join(root, "pyca-vectors/asymmetric/RSA/pkcs-1v2-1d2-vec", name)):
        line = line.rstrip()
        if line.startswith("# ") and line.endswith(":"):
            if title:
                yield title, "".join(hex_)
            title, hex_ = line[2:-1].strip(), []
        elif line.startswith("# ") and "Example" in line:
            if title:
                yield title, "".join(hex_)
            title, hex_ = None, []
            yield "Example", line[2:].strip()
        elif title and re.fullmatch(r"([0-9a-f]{2} ?)+", line.strip()):
            hex_.append(line.replace(" ", ""))
    if title:
        yield title, "".join(hex_)


def pkcs1_examples():
    order = ["Modulus", "Public exponent", "Exponent", "Prime 1", "Prime 2", "Prime exponent 1",
             "Prime exponent 2", "Coefficient"]
    for name, kind in (("pss-vect.txt", "S"), ("oaep-vect.txt", "O")):
        key, private, pending, case = {}, False, {}, ""
        for title, value in examples(name):
            if title == "Example":
                if value.endswith("key pair"):
                    key, private = {}, False
                case = value.replace(" ", "_")
                continue
            if title == "Public exponent":
                private = True
            if title in order:
                if private or title == "Modulus":
                    key[title] = value
                continue
            pending[title] = value
            if kind == "S" and "Signature" in pending:
                print("S SHA1", " ".join(key[t] for t in order),
                      digest("SHA1", pending["Message to be signed"]), pending["Salt"],
                      pending["Signature"], name, case)
                pending = {}
            elif kind == "O" and "Encryption" in pending:
                print("O", " ".join(key[t] for t in order), pending["Message"], pending["Seed"],
                      pending["Encryption"], name, case)
                pending = {}


acvp()
pyca_cavp()
pkcs1_examples()
