# Prints the ML-KEM cases of the public vector collections as lines for the ML-KEM tests:
#   G set seed ek dk code        key generation from d || z
#   E set ek m c K code          encapsulation with a fixed message
#   T set seed ek c K code       key generation, then decapsulation
#   D set dk c K code            decapsulation
# "-" stands for an empty field; code is the expected result.
import bz2
import glob
import gzip
import json
import os
import sys

root = sys.argv[1]
SIZES = {512: (800, 1632, 768), 768: (1184, 2400, 1088), 1024: (1568, 3168, 1568)}


def h(x):
    return x if x else "-"


def set_of(name):
    return int(name.replace("ML-KEM-", ""))


def wycheproof():
    wp = os.path.join(root, "wycheproof", "testvectors_v1")
    for path in sorted(glob.glob(os.path.join(wp, "mlkem_*_test.json"))):
        data = json.load(open(path))
        for g in data["testGroups"]:
            s = set_of(g["parameterSet"])
            ek_size, dk_size, ct_size = SIZES[s]
            for t in g["tests"]:
                valid = t["result"] == "valid"
                kind = g["type"]
                if kind == "MLKEMKeyGen":
                    print("G", s, t["seed"], t["ek"], t["dk"], 0)
                elif kind == "MLKEMEncapsTest":
                    code = 0 if valid else (1603 if len(t["ek"]) // 2 != ek_size else 1606)
                    print("E", s, h(t["ek"]), t["m"], h(t["c"]), h(t["K"]), code)
                elif kind == "MLKEMTest":
                    code = 0
                    if not valid:
                        code = 1602 if len(t["seed"]) // 2 != 64 else 1605
                    print("T", s, h(t["seed"]), h(t.get("ek", "")), h(t["c"]), h(t.get("K", "")),
                          code)
                elif kind == "MLKEMDecapsValidationTest":
                    flags = t["flags"]
                    code = 0
                    if "IncorrectCiphertextLength" in flags:
                        code = 1605
                    elif "IncorrectDecapsulationKeyLength" in flags:
                        code = 1604
                    elif "InvalidDecapsulationKey" in flags:
                        code = 1607
                    print("D", s, t["dk"], t["c"], h(t.get("K", "")), code)


def acvp():
    vectors = json.loads(bz2.open(os.path.join(root, "acvp", "vectors", "ML-KEM.bz2")).read())
    expected = json.loads(bz2.open(os.path.join(root, "acvp", "expected", "ML-KEM.bz2")).read())
    answers = {}
    for vs in expected[1:]:
        for g in vs["testGroups"]:
            for t in g["tests"]:
                answers[(vs["vsId"], t["tcId"])] = t
    for vs in vectors[1:]:
        for g in vs["testGroups"]:
            s = set_of(g["parameterSet"])
            for t in g["tests"]:
                a = answers[(vs["vsId"], t["tcId"])]
                if vs["mode"] == "keyGen":
                    print("G", s, t["d"] + t["z"], a["ek"], a["dk"], 0)
                elif g["function"] == "encapsulation":
                    print("E", s, t["ek"], t["m"], a["c"], a["k"], 0)
                else:
                    print("D", s, t["dk"], t["c"], a["k"], 0)


def cctv_blocks(path):
    opener = gzip.open if path.endswith(".gz") else open
    block = {}
    for line in opener(path, "rt"):
        line = line.strip()
        if not line:
            if block:
                yield block
            block = {}
            continue
        if " = " in line:
            key, value = line.split(" = ", 1)
            block[key] = value
        else:
            yield {"modulus": line}
    if block:
        yield block


def cctv():
    base = os.path.join(root, "cctv", "ML-KEM")
    for path in sorted(glob.glob(os.path.join(base, "*", "ML-KEM-*.txt*"))):
        s = int(os.path.basename(path).split("-")[2].split(".")[0])
        for b in cctv_blocks(path):
            if "modulus" in b:
                print("E", s, b["modulus"], "42" * 32, "-", "-", 1606)
                continue
            # These keys come from the draft's key generation, whose G(d) lacked the byte k:
            # only their encapsulations and decapsulations follow the final standard.
            if "ek" in b and "m" in b and "c" in b and "K" in b:
                print("E", s, b["ek"], b["m"], b["c"], b["K"], 0)
            if "dk" in b and "c" in b and "K" in b:
                print("D", s, b["dk"], b["c"], b["K"], 0)


{"wycheproof": wycheproof, "acvp": acvp, "cctv": cctv}[sys.argv[2]]()
