#!/usr/bin/python3
# Reference Digest response (RFC 7616 section 3.4.1) for the Digest builder's tests.
# Arguments: algorithm user realm password method uri nonce nc cnonce qop body-hex
import hashlib
import sys

algorithm, user, realm, password, method, uri, nonce, nc, cnonce, qop, body = sys.argv[1:12]
name = "sha256" if algorithm.upper().startswith("SHA-256") else "md5"


def h(text):
    return hashlib.new(name, text.encode("latin-1")).hexdigest()


a1 = f"{user}:{realm}:{password}"
if algorithm.lower().endswith("-sess"):
    a1 = f"{h(a1)}:{nonce}:{cnonce}"
a2 = f"{method}:{uri}"
if qop == "auth-int":
    a2 += ":" + hashlib.new(name, bytes.fromhex(body)).hexdigest()
if qop in ("auth", "auth-int"):
    print(h(f"{h(a1)}:{nonce}:{nc}:{cnonce}:{qop}:{h(a2)}"))
else:
    print(h(f"{h(a1)}:{nonce}:{h(a2)}"))
