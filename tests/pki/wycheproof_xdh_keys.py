"""Prints the Wycheproof XDH key-encoding cases of one file (x25519_asn, x448_pem, x25519_jwk,
...), one line each: result, private, public and shared as hex (PEM and JWK texts as the hex of
their bytes)."""
import json
import sys

data = json.load(open(sys.argv[1]))
for group in data["testGroups"]:
    for test in group["tests"]:
        fields = []
        for name in ("private", "public"):
            value = test[name]
            if isinstance(value, dict):  # a JSON Web Key
                fields.append(json.dumps(value).encode().hex())
            else:
                fields.append(value.encode().hex() if "-----" in value else value)
        print(test["result"], fields[0], fields[1], test["shared"] or "-")
