#!/usr/bin/python3
"""Prints the Wycheproof PBES2 cases of HMAC-SHA1/SHA256 with AES-128/256, one per line:
hash cipher password-hex salt-hex iterations iv-hex msg-hex ct-hex result"""
import json
import os
import sys

for sha, hash_name in (("sha1", "HMAC-SHA1"), ("sha256", "HMAC-SHA256")):
    for bits in (128, 256):
        path = os.path.join(sys.argv[1], "pbes2_hmac%s_aes_%d_test.json" % (sha, bits))
        for group in json.load(open(path))["testGroups"]:
            for t in group["tests"]:
                if "00" in [t["password"][i:i + 2] for i in range(0, len(t["password"]), 2)]:
                    continue  # passwords are zero-terminated texts
                print(hash_name, "AES-%d-CBC" % bits, t["password"] or "-", t["salt"], t["iterationCount"],
                      t["iv"], t["msg"] or "-", t["ct"], t["result"])
