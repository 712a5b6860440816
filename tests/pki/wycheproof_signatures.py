#!/usr/bin/python3
"""Prints the Wycheproof signature cases that X.509 can name, one per line:
spki-hex algorithm-oid pss-hash-oid pss-mgf1-hash-oid salt msg-hex sig-hex result file tcId"""
import glob
import json
import os
import sys

HASH_OIDS = {"SHA-1": "1.3.14.3.2.26", "SHA-224": "2.16.840.1.101.3.4.2.4",
             "SHA-256": "2.16.840.1.101.3.4.2.1", "SHA-384": "2.16.840.1.101.3.4.2.2",
             "SHA-512": "2.16.840.1.101.3.4.2.3"}
RSA = {"SHA-1": "1.2.840.113549.1.1.5", "SHA-224": "1.2.840.113549.1.1.14",
       "SHA-256": "1.2.840.113549.1.1.11", "SHA-384": "1.2.840.113549.1.1.12",
       "SHA-512": "1.2.840.113549.1.1.13"}
ECDSA = {"SHA-224": "1.2.840.10045.4.3.1", "SHA-256": "1.2.840.10045.4.3.2",
         "SHA-384": "1.2.840.10045.4.3.3", "SHA-512": "1.2.840.10045.4.3.4"}
DSA = {"SHA-1": "1.2.840.10040.4.3", "SHA-224": "2.16.840.1.101.3.4.3.1",
       "SHA-256": "2.16.840.1.101.3.4.3.2"}

def oid_for(name, group):
    sha = group.get("sha")
    if name.startswith("rsa_signature_"):
        return RSA.get(sha), "- -", "0"
    if name.startswith("rsa_pss_"):
        mgf_sha = group.get("mgfSha")
        if sha not in HASH_OIDS or mgf_sha not in HASH_OIDS or group.get("mgf") != "MGF1":
            return None, None, None
        return ("1.2.840.113549.1.1.10", HASH_OIDS[sha] + " " + HASH_OIDS[mgf_sha],
                str(group["sLen"]))
    if name.startswith("ecdsa_"):
        return ECDSA.get(sha), "- -", "0"
    if name.startswith("dsa_"):
        return DSA.get(sha), "- -", "0"
    if name.startswith("ed25519"):
        return "1.3.101.112", "- -", "0"
    if name.startswith("ed448"):
        return "1.3.101.113", "- -", "0"
    return None, None, None

root = sys.argv[1]
for pattern in sys.argv[2:]:
    for path in sorted(glob.glob(os.path.join(root, pattern))):
        name = os.path.basename(path)
        if "p1363" in name or "webcrypto" in name:
            continue
        for group in json.load(open(path))["testGroups"]:
            oid, hash_oid, salt = oid_for(name, group)
            if not oid or "publicKeyDer" not in group:
                continue
            for t in group["tests"]:
                print(group["publicKeyDer"], oid, hash_oid, salt, t["msg"] or "-", t["sig"] or "-",
                      t["result"], name, t["tcId"])
